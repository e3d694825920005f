#pragma once

#include <array>
#include <cstddef>

#include "store/lines.h"

// What tells a text again without a copy of it being kept: its size and SHA-256.
namespace kelvane {

struct TextDigest {
    std::size_t size = 0;
    std::array<unsigned char, 32> sha256{};

    friend bool operator==(const TextDigest&, const TextDigest&) = default;
};

// The digest of the lines from index first on, joined as a database file holds them: each
// line followed by CR LF. A long text is digested in up to four parts at once, each part on a
// thread of its own; the digest is then the SHA-256 of the parts' sizes and digests, so the
// same lines always give the same digest. The lines must not change meanwhile. Throws
// DigestError.
TextDigest JoinedTextDigest(const Lines& lines, std::size_t first = 0);

// True when the lines from first on, joined, are the text of digest. The sizes are compared
// first, so a text of another size costs no digest.
bool JoinedTextIs(const Lines& lines, std::size_t first, const TextDigest& digest);

}  // namespace kelvane
