#include "store/text_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstring>
#include <memory>

#include "store/errors.h"

namespace kelvane {
namespace {

// Lines are gathered into a buffer of this size before they are digested: one update per
// line would cost more than the digest itself.
constexpr std::size_t kBufferSize = 65536;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

void Check(int result) {
    if (result != 1)
        throw DigestError("Не удалось вычислить SHA-256 текста");
}

std::size_t JoinedSizeFrom(const Lines& lines, std::size_t first) {
    std::size_t size = 0;
    for (std::size_t i = first; i < lines.size(); ++i)
        size += lines[i].size() + 2;
    return size;
}

// The buffer holds deciphered text: it is overwritten before it goes.
class PlaintextBuffer {
public:
    ~PlaintextBuffer() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }
    char* data() { return bytes_.data(); }

private:
    std::array<char, kBufferSize> bytes_;
};

}  // namespace

TextDigest JoinedTextDigest(const Lines& lines, std::size_t first) {
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context)
        Check(0);
    Check(EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr));
    PlaintextBuffer buffer;
    std::size_t filled = 0;
    TextDigest digest;
    auto flush = [&] {
        Check(EVP_DigestUpdate(context.get(), buffer.data(), filled));
        filled = 0;
    };
    for (std::size_t i = first; i < lines.size(); ++i) {
        const LineRef line = lines[i];
        digest.size += line.size() + 2;
        if (filled + line.size() + 2 > kBufferSize)
            flush();
        if (line.size() + 2 > kBufferSize) {
            Check(EVP_DigestUpdate(context.get(), line.data(), line.size()));
            Check(EVP_DigestUpdate(context.get(), "\r\n", 2));
            continue;
        }
        std::memcpy(buffer.data() + filled, line.data(), line.size());
        filled += line.size();
        buffer.data()[filled++] = '\r';
        buffer.data()[filled++] = '\n';
    }
    flush();
    unsigned int size = 0;
    Check(EVP_DigestFinal_ex(context.get(), digest.sha256.data(), &size));
    if (size != digest.sha256.size())
        Check(0);
    return digest;
}

bool JoinedTextIs(const Lines& lines, std::size_t first, const TextDigest& digest) {
    return JoinedSizeFrom(lines, first) == digest.size && JoinedTextDigest(lines, first) == digest;
}

}  // namespace kelvane
