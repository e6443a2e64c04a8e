// Deterministic random numbers for the generator. The same seed must give the same
// capture on every machine and with every library version, so nothing here comes
// from <random>: its distributions are free to differ between implementations.
#pragma once

#include <cstdint>

struct Prng {
    std::uint64_t state;  // advanced by a fixed odd step on every draw
};

// splitmix64: every seed, 0 included, gives a sequence of full period 2^64.
inline std::uint64_t prng_next(Prng& rng) {
    std::uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// 0 to n - 1 for n of 1 or more. Multiply-and-shift of the high 32 bits instead of a
// modulo: no division in the per-word path, and a bias below 2^-32 for our small n.
inline std::uint32_t prng_below(Prng& rng, std::uint32_t n) {
    return static_cast<std::uint32_t>(((prng_next(rng) >> 32) * n) >> 32);
}

// low to high, both included (high not below low).
inline std::uint32_t prng_range(Prng& rng, std::uint32_t low, std::uint32_t high) {
    return low + prng_below(rng, high - low + 1);
}

// True in about per_10000 cases out of 10,000.
inline bool prng_chance(Prng& rng, std::uint32_t per_10000) {
    return prng_below(rng, 10000) < per_10000;
}
