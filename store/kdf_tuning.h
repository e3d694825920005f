#pragma once

#include "store/modern_format.h"

// The Argon2id cost a new modern key gets: as much as keeps one derivation near half a second
// on this computer, never less than kMinimumKdf.
namespace kelvane {

inline constexpr double kKdfTargetSeconds = 0.5;

// Times one derivation at kMinimumKdf and scales the memory (up to 256 MiB), then the passes,
// to reach the target. Throws StoreError when the derivation fails.
KdfParams TunedKdfParams();

// For the tests: while it lives, TunedKdfParams returns params without timing anything.
class ScopedKdfParams {
public:
    explicit ScopedKdfParams(const KdfParams& params);
    ~ScopedKdfParams();
    ScopedKdfParams(const ScopedKdfParams&) = delete;
    ScopedKdfParams& operator=(const ScopedKdfParams&) = delete;

private:
    const KdfParams* previous_;
    KdfParams params_;
};

}  // namespace kelvane
