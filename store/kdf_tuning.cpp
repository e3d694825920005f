/*
 * Finds the cost of a new key by timing one derivation at the minimum and scaling up from it.
 * Nothing is cached, so each call without an override measures again. A live ScopedKdfParams
 * replaces the measurement through a shared atomic pointer to its own copy.
 */
#include "store/kdf_tuning.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace kelvane {
namespace {

constexpr std::uint64_t kMaximumTunedMemory = 256 * kMiB;

std::atomic<const KdfParams*> fixedParams{nullptr};

double SecondsOfOneDerivation(const KdfParams& kdf) {
    const auto start = std::chrono::steady_clock::now();
    ModernKey key = DeriveModernKey("kelvane tuning", kdf, ModernSalt{});
    Wipe(key);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

KdfParams TunedKdfParams() {
    if (const KdfParams* fixed = fixedParams.load())
        return *fixed;
    const double seconds = SecondsOfOneDerivation(kMinimumKdf);
    // The floor of 1 ms keeps the factor finite: at most 0.5 / 0.001 = 500.
    const double factor = kKdfTargetSeconds / std::max(seconds, 1e-3);
    if (factor <= 1.0)
        return kMinimumKdf;
    // Memory first, for it is what costs an attacker's parallel hardware most; in whole MiB.
    const double memoryFactor =
        std::min(factor, static_cast<double>(kMaximumTunedMemory / kMinimumKdf.memoryBytes));
    KdfParams tuned;
    tuned.memoryBytes = static_cast<std::uint64_t>(std::floor(
                            static_cast<double>(kMinimumKdf.memoryBytes / kMiB) * memoryFactor)) *
                        kMiB;
    // The passes take what memory could not: 0.05 s gives a factor of 10, and if memory may grow
    // only 4 times, the passes grow 2.5 times.
    const double passes = kMinimumKdf.passes * factor / memoryFactor;
    tuned.passes = static_cast<std::uint32_t>(std::clamp(std::lround(passes),
                                                         static_cast<long>(kMinimumKdf.passes),
                                                         static_cast<long>(kMaximumKdfPasses)));
    return tuned;
}

ScopedKdfParams::ScopedKdfParams(const KdfParams& params)
    : previous_(fixedParams.load()), params_(params) {
    fixedParams.store(&params_);
}

ScopedKdfParams::~ScopedKdfParams() {
    // Brings back the outer override, so nested objects must end in reverse order.
    fixedParams.store(previous_);
}

}  // namespace kelvane
