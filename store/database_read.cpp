#include "store/database_read.h"

#include <algorithm>
#include <cstddef>
#include <future>
#include <optional>
#include <string_view>
#include <vector>

#include "base/wipe_memory.h"
#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_identity.h"
#include "store/file_io.h"
#include "store/sha256.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// Below this size the digest is taken in line: beside the work it saves little there, and the
// memory the read then takes weighs more against a small file.
constexpr std::size_t kDigestAsideBytes = std::size_t{1} << 23;
// Deciphered a piece at a time into a buffer that stays in the processor's cache.
constexpr std::size_t kPieceBytes = std::size_t{1} << 18;
static_assert(kPieceBytes % kPieceAlignment == 0);

// Deciphered bytes not yet split into lines; overwritten before any of its memory goes.
class PendingText {
public:
    PendingText() : bytes_(2 * kPieceBytes) {}
    ~PendingText() { WipeMemory(bytes_.data(), bytes_.size()); }
    PendingText(const PendingText&) = delete;
    PendingText& operator=(const PendingText&) = delete;

    std::size_t size() const { return size_; }
    std::string_view Text() const { return {bytes_.data(), size_}; }

    // Room for count more bytes at the end; a long line makes the buffer grow.
    char* Extend(std::size_t count) {
        if (size_ + count > bytes_.size()) {
            std::vector<char> grown(std::max(2 * bytes_.size(), size_ + count));
            std::copy_n(bytes_.data(), size_, grown.data());
            WipeMemory(bytes_.data(), bytes_.size());
            bytes_.swap(grown);
        }
        char* room = bytes_.data() + size_;
        size_ += count;
        return room;
    }
    void Shrink(std::size_t count) { size_ -= count; }

    // Drops the first count bytes.
    void DropFront(std::size_t count) {
        std::copy(bytes_.data() + count, bytes_.data() + size_, bytes_.data());
        WipeMemory(bytes_.data() + size_ - count, count);
        size_ -= count;
    }

private:
    std::vector<char> bytes_;
    std::size_t size_ = 0;
};

// The end of the last line break in text at or after from whose kind is settled: an LF, or a
// CR with a byte after it; 0 when there is none.
std::size_t SettledBreakEnd(std::string_view text, std::size_t from) {
    for (std::size_t i = text.size(); i > from; --i) {
        const char c = text[i - 1];
        if (c == '\n' || (c == '\r' && i < text.size()))
            return i;
    }
    return 0;
}

// DecipherInPlace + SplitLines of fileBytes without a deciphered copy of the whole file: the
// bytes are deciphered a piece at a time, each piece's complete lines split off at once.
Lines DecipheredLinesOf(std::string_view fileBytes, const Keys& keys) {
    const std::size_t whole = fileBytes.size() / 8 * 8;
    Lines lines;
    PendingText pending;
    for (std::size_t at = 0; at < whole; at += kPieceBytes) {
        const std::size_t size = std::min(kPieceBytes, whole - at);
        // A CR that ended the text so far is settled by the first byte of this piece.
        const std::size_t from = pending.size() > 0 ? pending.size() - 1 : 0;
        DecipherPiece(fileBytes.substr(at, size), keys, pending.Extend(size));
        const std::size_t cut = SettledBreakEnd(pending.Text(), from);
        if (cut > 0) {
            lines.AppendSplitText(pending.Text().substr(0, cut));
            pending.DropFront(cut);
        }
    }
    // The zero bytes at the end are padding; they follow the last line break.
    const std::string_view rest = pending.Text();
    const std::size_t end = rest.find_last_not_of('\0');
    lines.AppendSplitText(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
    return lines;
}

Lines DecipheredInPlace(std::string& bytes, const Keys& keys) {
    WipeOnExit wipePlaintext(bytes);
    DecipherInPlace(bytes, keys);
    return SplitLines(bytes);
}

}  // namespace

Lines ReadDecipheredLines(const std::string& dbPath, const Keys& keys, FileIdentity* identity) {
    const FileIdentity before = identity ? StatusOf(dbPath) : FileIdentity{};
    std::string bytes = ReadWholeFile(dbPath, kMaxDatabaseBytes);
    return DecipheredLinesOfRead(dbPath, bytes, keys, before, identity);
}

Lines DecipheredLinesOfRead(const std::string& dbPath, std::string& bytes, const Keys& keys,
                            const FileIdentity& before, FileIdentity* identity) {
    if (!identity)
        return DecipheredInPlace(bytes, keys);
    if (bytes.size() < kDigestAsideBytes) {
        *identity = IdentityOfRead(dbPath, before, bytes);
        return DecipheredInPlace(bytes, keys);
    }
    // The bytes stay as read for the digest, taken meanwhile on another thread.
    std::future<std::optional<Sha256Digest>> digest =
        std::async(std::launch::async, Sha256Of, std::string_view(bytes));
    Lines lines = DecipheredLinesOf(bytes, keys);
    const std::optional<Sha256Digest> sha256 = digest.get();
    if (!sha256) {
        Wipe(lines);
        throw IoError("Не удалось вычислить SHA-256 файла");
    }
    *identity = IdentityOfRead(dbPath, before, bytes.size(), *sha256);
    return lines;
}

}  // namespace kelvane
