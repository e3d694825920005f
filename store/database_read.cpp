#include "store/database_read.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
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

constexpr std::size_t kPieceBytes = kStreamPieceBytes;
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

// DecipherInPlace + SplitLines of a file's bytes given a piece at a time, without a
// deciphered copy of the whole text: each piece's complete lines are split off at once.
class DecipheredSplitter {
public:
    explicit DecipheredSplitter(const Keys& keys) : keys_(keys) {}

    // The next bytes of the file; every piece but the last a multiple of kPieceAlignment long.
    void Add(std::string_view piece) {
        const std::size_t size = piece.size() / 8 * 8;
        // A CR that ended the text so far is settled by the first byte of this piece.
        const std::size_t from = pending_.size() > 0 ? pending_.size() - 1 : 0;
        DecipherPiece(piece.substr(0, size), keys_, pending_.Extend(size));
        const std::size_t cut = SettledBreakEnd(pending_.Text(), from);
        if (cut > 0) {
            lines_.AppendSplitText(pending_.Text().substr(0, cut));
            pending_.DropFront(cut);
        }
    }

    // The lines of all the pieces; the zero bytes at the end are padding.
    Lines Finish() {
        const std::string_view rest = pending_.Text();
        const std::size_t end = rest.find_last_not_of('\0');
        lines_.AppendSplitText(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
        return std::move(lines_);
    }

private:
    const Keys& keys_;
    Lines lines_;
    PendingText pending_;
};

Lines DecipheredLinesOf(std::string_view fileBytes, const Keys& keys) {
    DecipheredSplitter splitter(keys);
    for (std::size_t at = 0; at < fileBytes.size(); at += kPieceBytes)
        splitter.Add(fileBytes.substr(at, kPieceBytes));
    return splitter.Finish();
}

// The SHA-256 of pieces handed over in order, taken on a thread of its own while the hander
// goes on; a piece's slot is given out again once the digest has passed it.
class DigestBeside {
public:
    DigestBeside() : slots_(kSlots * kPieceBytes), thread_([this] { Run(); }) {}
    ~DigestBeside() {
        if (thread_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                stopped_ = true;
            }
            handed_cv_.notify_one();
            thread_.join();
        }
    }
    DigestBeside(const DigestBeside&) = delete;
    DigestBeside& operator=(const DigestBeside&) = delete;

    // Room for the next piece, kPieceBytes long.
    char* NextSlot() {
        std::unique_lock lock(mutex_);
        freed_cv_.wait(lock, [this] { return handed_ - digested_ < kSlots; });
        return slots_.data() + (handed_ % kSlots) * kPieceBytes;
    }

    // The slot NextSlot gave holds the next size bytes.
    void Hand(std::size_t size) {
        {
            const std::lock_guard lock(mutex_);
            sizes_[handed_ % kSlots] = size;
            ++handed_;
        }
        handed_cv_.notify_one();
    }

    // After the last piece: the digest of them all, or nothing when it could not be made.
    std::optional<Sha256Digest> Finish() {
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        handed_cv_.notify_one();
        thread_.join();
        return digest_;
    }

private:
    static constexpr std::size_t kSlots = 8;

    void Run() {
        Sha256 sha256;
        bool made = sha256.Start();
        for (std::size_t n = 0;; ++n) {
            std::unique_lock lock(mutex_);
            handed_cv_.wait(lock, [&] { return handed_ > n || finished_ || stopped_; });
            if (stopped_)
                return;
            if (handed_ <= n)
                break;
            const char* bytes = slots_.data() + (n % kSlots) * kPieceBytes;
            const std::size_t size = sizes_[n % kSlots];
            lock.unlock();
            made = made && sha256.Add(bytes, size);
            lock.lock();
            digested_ = n + 1;
            lock.unlock();
            freed_cv_.notify_one();
        }
        if (made)
            digest_ = sha256.Final();
    }

    std::vector<char> slots_;
    std::array<std::size_t, kSlots> sizes_{};
    std::mutex mutex_;
    std::condition_variable handed_cv_;
    std::condition_variable freed_cv_;
    std::size_t handed_ = 0;
    std::size_t digested_ = 0;
    bool finished_ = false;
    bool stopped_ = false;
    std::optional<Sha256Digest> digest_;
    std::thread thread_;  // last: it starts once the rest is there
};

Lines DecipheredInPlace(std::string& bytes, const Keys& keys) {
    WipeOnExit wipePlaintext(bytes);
    DecipherInPlace(bytes, keys);
    return SplitLines(bytes);
}

}  // namespace

Lines StreamedLines(const std::string& dbPath, FileReader& reader, std::string_view first,
                    const Keys& keys, const FileIdentity& before, FileIdentity& identity) {
    DecipheredSplitter splitter(keys);
    DigestBeside digest;
    char* slot = digest.NextSlot();
    std::copy(first.begin(), first.end(), slot);
    digest.Hand(first.size());
    splitter.Add({slot, first.size()});
    // A short piece is the file's end: a file that grows after it is not read on.
    for (std::size_t got = first.size(); got == kPieceBytes;) {
        slot = digest.NextSlot();
        got = reader.Read(slot, kPieceBytes);
        digest.Hand(got);
        splitter.Add({slot, got});
    }
    const std::optional<Sha256Digest> sha256 = digest.Finish();
    if (!sha256)
        throw IoError("Не удалось вычислить SHA-256 файла");
    identity = IdentityOfRead(dbPath, before, static_cast<std::size_t>(reader.Done()), *sha256);
    return splitter.Finish();
}

Lines ReadDecipheredLines(const std::string& dbPath, const Keys& keys, FileIdentity* identity) {
    const FileIdentity before = identity ? StatusOf(dbPath) : FileIdentity{};
    std::string bytes = ReadWholeFile(dbPath, kMaxDatabaseBytes);
    return DecipheredLinesOfRead(dbPath, bytes, keys, before, identity);
}

Lines DecipheredLinesOfRead(const std::string& dbPath, std::string& bytes, const Keys& keys,
                            const FileIdentity& before, FileIdentity* identity) {
    if (!identity)
        return DecipheredInPlace(bytes, keys);
    if (bytes.size() < kStreamedFileBytes) {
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
