#pragma once

// splitmix64: the same numbers on every platform, unlike the standard distributions, for the
// seeded pictures of the tests, the accuracy table and the benchmarks.

#include <cstdint>

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 ... n - 1.
    int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }
    // lo ... hi.
    int32_t Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }
    // True once in n times.
    bool OneIn(int32_t n) { return Below(n) == 0; }
    // Uniform in [lo, hi).
    double Uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(Next() >> 11) * 0x1.0p-53; }

private:
    uint64_t state_;
};
