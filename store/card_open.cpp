#include "store/card_open.h"

#include <atomic>
#include <cstddef>
#include <future>

#include "store/card_parts.h"
#include "store/card_text.h"
#include "store/wipe.h"

namespace kelvane {
namespace {

// Below this many lines a thread for the digest costs more than it saves.
constexpr std::size_t kDigestAsideLines = 65536;

std::exception_ptr ErrorOf(auto parse) {
    try {
        parse();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

OpenedCards ParseCardsDigested(Lines&& dbLines, Cards& karts) {
    OpenedCards opened;
    if (dbLines.size() < kDigestAsideLines) {
        // Digested first: the parse gives the lines up as it reads.
        try {
            opened.cardText = JoinedTextDigest(dbLines);
        } catch (...) {
            Wipe(dbLines);
            throw;
        }
        opened.parseError = ErrorOf([&] { ParseCards(std::move(dbLines), karts); });
        return opened;
    }
    // The parse gives up the lines it has read only once the digest is done with them.
    std::atomic<bool> digested{false};
    std::future<TextDigest> digest = std::async(std::launch::async, [&] {
        const TextDigest text = JoinedTextDigest(dbLines);
        digested.store(true, std::memory_order_release);
        return text;
    });
    opened.parseError =
        ErrorOf([&] { ParseCardsInParts(dbLines, karts, CardPartsFor(dbLines.size()), digested); });
    try {
        opened.cardText = digest.get();
    } catch (...) {
        // As when the digest comes first: no cards without it.
        Wipe(dbLines);
        Wipe(karts);
        karts.clear();
        throw;
    }
    Wipe(dbLines);
    return opened;
}

}  // namespace kelvane
