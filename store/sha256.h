#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

// SHA-256 through OpenSSL. Each step says whether the digest library did it, so that every
// caller raises the failure its own way (an exception, or an error code where it may not
// throw).
namespace kelvane {

using Sha256Digest = std::array<unsigned char, 32>;

// A digest over bytes given piece by piece: Start, Add as often as needed, Final.
class Sha256 {
public:
    Sha256();

    // Starts (or starts again) a digest.
    bool Start();
    bool Add(const void* bytes, std::size_t size);
    std::optional<Sha256Digest> Final();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

std::optional<Sha256Digest> Sha256Of(std::string_view bytes);

}  // namespace kelvane
