#pragma once

#include <cstdint>

class CImNav;
class CImNav16;
class CImage;
class CImage16;

// An approximate Gaussian blur of 16-bit values, in place on a locked area: the two 16-bit halves of
// 32-bit working words (one half or both, each on its own) or the pixels of a 16-bit image. Separable:
// every row first, then every column. Each line goes through n + 1 three-tap passes at halving strides
// (a fractional pass at stride 2^n, then full 1-2-1 passes down to stride 1), so the cost grows with
// log2 of the radius. Large areas are cut into at most 8 bands per phase that run on the application's
// thread pool; the result never depends on the bands, the worker count or the threading switch.
// Every operation returns 1 when the blur was done or had nothing to do, 0 when it could not run (an
// unlocked navigator, or no memory for the line buffers; nothing is changed then).
// Threads: any thread, any number at once on different areas: each call keeps its band records on its
// own stack and its line buffers in a block owned by the calling thread. The area must not be touched
// by anyone else until the call returns.
// Ownership: the navigators and images belong to the caller; nothing is kept between calls apart from
// the calling thread's line-buffer block, which only grows and is freed when the thread ends.

// Which 16-bit half of each 32-bit word BlurNav blurs.
enum class WordHalf : int32_t { Low = 0, High = 1 };

// Locks the whole image through a CImNav; 0 when it cannot be locked; otherwise BlurNav.
uint32_t BlurImage(CImage* image, float radius, WordHalf half);
// Blurs the chosen half of every word; the other half keeps its bits. A radius below 1e-6 gives 1 before
// the navigator is tested.
uint32_t BlurNav(CImNav* nav, float radius, WordHalf half);
// Blurs both halves of every word, each independently with the same arithmetic.
uint32_t BlurNavBothHalves(CImNav* nav, float radius);
// 0 for a null image or one without pixels; otherwise locks it through a CImNav16 and runs BlurNav16.
uint32_t BlurImage16(CImage16* image, float radius);
// Blurs the 16-bit pixels; an unlocked navigator gives 0 before the radius is looked at.
uint32_t BlurNav16(CImNav16* nav, float radius);

// The blur's derived levels for a radius, for tests and benchmarks: radiusLevels L = log2(radius) + 1
// (radii below 1 first become radius / 2 + 1/2), startStride s = 2^n for n = trunc(L) (0 when n is 32
// or more, or L is not a number), fraction f = (L - n) x 65536 truncated.
struct BlurLevels {
    float radiusLevels { 0.0f };
    int32_t startStride { 0 };
    uint32_t fraction { 0 };
};
BlurLevels BlurLevelsForRadius(float radius);
