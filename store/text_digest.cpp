/*
 * Computes the size and SHA-256 by which a list of lines is recognised again. The lines are split
 * by count into one to four contiguous parts; the calling thread digests the first and a thread
 * started with std::async each of the others, all reading the same list. The part results are then
 * hashed in order, size before digest, into one outer SHA-256. A single part goes through that
 * outer hash too, so the result is not the plain SHA-256 of the joined text.
 */
#include "store/text_digest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "base/wipe_memory.h"
#include "store/errors.h"
#include "store/sha256.h"

namespace kelvane {
namespace {

// Lines are gathered into a buffer of this size before they are digested: one update per
// line would cost more than the digest itself.
constexpr std::size_t kBufferSize = 65536;
// A text of 100 000 cards has about two million lines: four parts, digested at once.
constexpr std::size_t kLinesPerPart = 131072;
// Together with kLinesPerPart this shapes the digest itself: changing either splits long texts
// elsewhere and gives them another digest.
constexpr std::size_t kMaxParts = 4;

void Check(bool done) {
    if (!done)
        throw DigestError("Не удалось вычислить SHA-256 текста");
}

Sha256Digest Checked(const std::optional<Sha256Digest>& digest) {
    Check(digest.has_value());
    return *digest;
}

// Must count as DigestOfPart does, two bytes for each line end, or JoinedTextIs would refuse equal
// texts.
std::size_t JoinedSizeFrom(const Lines& lines, std::size_t first) {
    std::size_t size = 0;
    for (std::size_t i = first; i < lines.size(); ++i)
        size += lines[i].size() + 2;
    return size;
}

// The buffer holds deciphered text: it is overwritten before it goes.
class PlaintextBuffer {
public:
    ~PlaintextBuffer() { WipeMemory(bytes_.data(), bytes_.size()); }
    char* data() { return bytes_.data(); }

private:
    std::array<char, kBufferSize> bytes_;
};

// The digest of lines [first, end).
TextDigest DigestOfPart(const Lines& lines, std::size_t first, std::size_t end) {
    Sha256 sha;
    Check(sha.Start());
    PlaintextBuffer buffer;
    std::size_t filled = 0;
    TextDigest digest;
    auto flush = [&] {
        Check(sha.Add(buffer.data(), filled));
        filled = 0;
    };
    for (std::size_t i = first; i < end; ++i) {
        const LineRef line = lines[i];
        digest.size += line.size() + 2;
        // With 65530 bytes held, a line of 4 still fits (65536 in all); a line of 5 flushes first.
        if (filled + line.size() + 2 > kBufferSize)
            flush();
        // The test above has then flushed too, so the bytes held go in before this line.
        if (line.size() + 2 > kBufferSize) {
            Check(sha.Add(line.data(), line.size()));
            Check(sha.Add("\r\n", 2));
            continue;
        }
        std::memcpy(buffer.data() + filled, line.data(), line.size());
        filled += line.size();
        buffer.data()[filled++] = '\r';
        buffer.data()[filled++] = '\n';
    }
    flush();
    digest.sha256 = Checked(sha.Final());
    return digest;
}

}  // namespace

TextDigest JoinedTextDigest(const Lines& lines, std::size_t first) {
    const std::size_t count = lines.size() > first ? lines.size() - first : 0;
    // Rounded up, then clamped: 131073 lines make 2 parts, 2 000 000 make 4, and none still make
    // one empty part.
    const std::size_t parts =
        std::clamp<std::size_t>((count + kLinesPerPart - 1) / kLinesPerPart, 1, kMaxParts);
    std::vector<std::future<TextDigest>> others;
    auto bound = [&](std::size_t part) { return first + count * part / parts; };
    for (std::size_t part = 1; part < parts; ++part) {
        others.push_back(std::async(std::launch::async, DigestOfPart, std::cref(lines), bound(part),
                                    bound(part + 1)));
    }
    std::vector<TextDigest> digests = {DigestOfPart(lines, bound(0), bound(1))};
    // Collected in part order, whichever thread ends first; get() rethrows a part's DigestError
    // here.
    for (std::future<TextDigest>& other : others)
        digests.push_back(other.get());

    TextDigest whole;
    Sha256 sha;
    Check(sha.Start());
    for (const TextDigest& digest : digests) {
        whole.size += digest.size;
        const std::uint64_t size = digest.size;
        Check(sha.Add(&size, sizeof size));
        Check(sha.Add(digest.sha256.data(), digest.sha256.size()));
    }
    whole.sha256 = Checked(sha.Final());
    return whole;
}

bool JoinedTextIs(const Lines& lines, std::size_t first, const TextDigest& digest) {
    return JoinedSizeFrom(lines, first) == digest.size && JoinedTextDigest(lines, first) == digest;
}

}  // namespace kelvane
