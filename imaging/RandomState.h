#pragma once

#include <cstdint>

// A two-word multiply-with-carry pseudo-random generator. Every user keeps its own state and steps it
// in place; results are bit-exact and reproducible from the two words, so tests and scripted runs set a
// fixed state and only start-up seeds from the clock (SeedRandomState).
// Threads: no lock; one thread at a time may step a given state, which its owner sees to.
// Owned by whoever embeds it. It is plain data with no constructor, so a process-wide state at namespace
// scope is zero-initialised before any code runs.
struct RandomState {
    uint32_t z; // first word; also the seed word that value noise reads
    uint32_t w; // second word

    // Advances both words and returns z XOR w of the new words.
    uint32_t Next()
    {
        z = 36969u * (z & 0xFFFFu) + (z >> 16) + 214013u;
        w = 18000u * (w & 0xFFFFu) + (w >> 16) + 0x9E3779B9u;
        return z ^ w;
    }

    // The ways users turn one output v into numbers.

    // A byte: v AND 0xFF.
    static uint8_t ToByte(uint32_t v) { return static_cast<uint8_t>(v & 0xFFu); }

    // An integer in 0..n-1 (0 when n is 0): (n * (v AND 0xFFFF)) >> 16. The product is taken in 64 bits so
    // counts above 65537 stay below n instead of wrapping.
    static uint32_t ToBelow(uint32_t v, uint32_t n)
    {
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * (v & 0xFFFFu)) >> 16);
    }

    // A float in [0, 1): ((v XOR (v << 16)) AND 0x0FFFFFFF) * 2^-28 in single precision. Converting the
    // 28-bit integer to float rounds the top few values up to 2^28, which would give exactly 1; those
    // return the largest float below 1 instead.
    static float ToUnitFloat(uint32_t v)
    {
        constexpr float kLargestBelowOne = 0x1.fffffep-1f;
        float f = static_cast<float>((v ^ (v << 16)) & 0x0FFFFFFFu) * 0x1p-28f;
        return f < 1.0f ? f : kLargestBelowOne;
    }

    uint8_t NextByte() { return ToByte(Next()); }
    uint32_t NextBelow(uint32_t n) { return ToBelow(Next(), n); }
    float NextUnitFloat() { return ToUnitFloat(Next()); }
};

// Seeds both words from the wall clock in whole seconds (host::WallClockSeconds). Both words of a seeded
// state are below 65536. A null state is ignored.
void SeedRandomState(RandomState* state);

// The derivation SeedRandomState applies to the clock's value, for callers that already have a time:
// a generator started at {seconds, 0} is stepped twice giving o1 and o2; z = o2 AND 0xFFFF and
// w = o1 AND 0xFFFF. Never reads the clock.
void SeedRandomStateFromTime(RandomState* state, uint32_t seconds);
