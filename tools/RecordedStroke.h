#pragma once

#include <tools/CStrokePoint.h>

#include <cstdint>

// The samples a clean-line tool records while it draws (the pencil's clean line, the ink pen) and the
// smoothing that both apply to them before they draw the stroke again when the finger lifts.
// Threads: stateless; the thread that drives the stroke calls them.

// One recorded sample: the first eight words of the head's stroke point (not the corner word).
struct SRecordedSample {
    float x { 0 };
    float y { 0 };
    float pressure { 1.0f };
    float tilt { 1.0f };
    float rotation { 0 };
    int32_t breakFlag { 0 };
    float barrelTwist { 0 };
    float fingerWheel { 1.0f };
};
static_assert(sizeof(SRecordedSample) == 32, "a recorded sample is eight 32-bit words");

// The sample of a stroke point, and the stroke point of a sample (its corner word 0).
SRecordedSample RecordedOf(const CStrokePoint& point);
CStrokePoint PointOf(const SRecordedSample& sample);

// Smooths count samples in place over several scales, for a strength a (the tools scale their Line
// Smoothing setting into it). Nothing happens for fewer than three samples or a below 0.9 (NaN too).
// L = log2(a) + 1, m = trunc(L) (held to 0..30), P = 2^m halved while P > count; w = (L - m) / 4 when
// 2^m <= count, else 1 / 4. A first pass at stride P moves x and y only: own (1 - 2w) + w (before +
// after); then passes at strides P / 2 .. 1 filter x, y, pressure, tilt and finger wheel by [1 2 1] / 4,
// OR the break flags of the three, and hand rotation and barrel twist on from the element before.
// Every pass walks the chains j, j + stride, ... with the values as they were before the pass; the
// first and the last sample as they were at the start stand before and after every chain.
void SmoothRecordedSamples(SRecordedSample* samples, int32_t count, float a);
