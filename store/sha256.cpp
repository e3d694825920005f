/*
 * Wraps OpenSSL's digest calls so that a failure comes back as false or nullopt. Sha256 needs
 * Start before Add and Final, while Sha256Of hashes one whole buffer.
 */
#include "store/sha256.h"

#include <openssl/evp.h>

namespace kelvane {

void Sha256::ContextFree::operator()(EVP_MD_CTX* context) const {
    EVP_MD_CTX_free(context);
}

// The allocation may give null; the constructor does not report it, but each later step tests
// context_ and fails.
Sha256::Sha256() : context_(EVP_MD_CTX_new()) {}

bool Sha256::Start() {
    return context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

bool Sha256::Add(const void* bytes, std::size_t size) {
    return context_ && EVP_DigestUpdate(context_.get(), bytes, size) == 1;
}

std::optional<Sha256Digest> Sha256::Final() {
    Sha256Digest digest{};
    unsigned int size = 0;
    // A digest counts only when the library wrote exactly 32 bytes.
    if (!context_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1 ||
        size != digest.size())
        return std::nullopt;
    return digest;
}

std::optional<Sha256Digest> Sha256Of(std::string_view bytes) {
    Sha256Digest digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size())
        return std::nullopt;
    return digest;
}

}  // namespace kelvane
