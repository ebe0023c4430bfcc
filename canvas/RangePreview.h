#pragma once

#include <canvas/CPX3Renderer.h>

#include <foundation/vCGeometry.h>
#include <imaging/CImage.h>

#include <cstdint>

class CLayerManager;

// The live preview of a transform of a group or of every layer, flattened: when the transform starts,
// the stack is split into runs of drawn layers from the lowest moving one up, each run wholly moving
// or wholly staying; the paper with the layers below the lowest moving one becomes one opaque base
// image, and each run is composited over transparency into an image of its own (every layer through
// its blend mode and opacity, as the compositor's region path lays it). An update then draws a
// rectangle as the base, with each run laid over it in order by normal over in linear light: a staying
// run as it is, a moving run sampled through the transform. Per pixel that is one sample per run
// instead of one per layer, and no cell lookups.
// Positions are carried along a row in 32.32 fixed point and sampled as the region path samples
// cells (16.16, 8-bit fractions, CPixel::Bilinear), so a run of one layer at full opacity in the
// normal mode shows what the region path shows (to the bit unless a position lies within 2^-32 of a
// rounding edge); several layers of one run differ from it only where their partly covering pixels
// overlap (the over of linear light is not associative to the bit).
// Threads: Build and Render run on the main thread and split their rows into bands on the application's
// pool; the bands read the stack and the images and write disjoint rows. The stack must not change
// between Build and the last Render (the caller clears the preview when it does). Owned by the layer
// stack, for the life of one transform.
class RangePreview {
public:
    // Runs above the base beyond this are not flattened: Build answers 10 and the caller draws the
    // region path instead.
    static constexpr int32_t kMaxRuns = 4;

    RangePreview() = default;
    RangePreview(const RangePreview&) = delete;
    RangePreview& operator=(const RangePreview&) = delete;

    // Flattens the stack for a transform of the layer or group at transformed (-1 every layer) on a
    // canvas of width x height. 0; 5 when an image cannot be made; 10 when the stack splits into more
    // than kMaxRuns runs; 6 for a size below 1. Any failure leaves the preview cleared.
    [[nodiscard]] int32_t Build(CLayerManager* stack, int32_t transformed, int32_t width, int32_t height);
    bool IsBuilt() const { return m_built; }
    // Frees the images.
    void Clear();

    // Draws rect of image (clipped to the image and the flattened size) with the moving runs through
    // state; wholeCells (the compositor's snap answer) moves by whole cells. 0, 5 when the image
    // cannot be locked or scratch memory is short, 24 when the distortion cannot be made, 6 when the
    // preview is not built.
    [[nodiscard]] int32_t Render(
        CImage* image, const CPX3Renderer::STransformState& state, const vCRect& rect, int32_t wholeCells);

    // For tests: the number of runs above the base and whether run i moves.
    int32_t RunCount() const { return m_runCount; }
    bool RunMoves(int32_t i) const { return i >= 0 && i < m_runCount && m_runs[i].moves; }

private:
    // Splits the stack into runs (into m_runs) from the lowest drawn moving layer up, written to
    // *lowestMoving: the number of runs, or -1 for more than kMaxRuns.
    int32_t SplitIntoRuns(const CLayerManager& stack, int32_t transformed, int32_t* lowestMoving);
    // Makes the base and the runCount run images of width x height and composites them: 0 or 5.
    [[nodiscard]] int32_t Flatten(
        CLayerManager* stack, int32_t lowest, int32_t runCount, int32_t width, int32_t height);

    struct Run {
        CImage pixels;
        bool moves { false };
        int32_t first { 0 };
        int32_t last { 0 };
    };
    CImage m_base;
    Run m_runs[kMaxRuns];
    int32_t m_runCount { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    bool m_built { false };
};
