#pragma once

#include <imaging/SimdForms.h>

#include <cstdint>
#include <memory>

class CImNav8;

// A reflection map's texels paired down its columns for the lit rows' lookups: entry x + y w holds
// texel (x, y) in its low byte and (x, y + 1) in its high byte, so that one 32-bit read gives the four
// texels of a bilinear lookup. A band builds it once for all its rows, from a map nobody writes
// meanwhile; where the AVX-512 extras are not chosen, or the map is smaller than 2 x 2 or too large to
// pay for its pairing, none is built and the rows read the map itself.
// Threads: built and read by one band's thread. Owned by the band's pass.
class ReliefMapPairs {
public:
    // Pairs the texels of map (null or empty: none) for lit rows of at most `pixels` pixels, where they
    // outnumber the entries. kResultOutOfMemory where the entries cannot be held, else kResultOK.
    int32_t Build(const CImNav8* map, int64_t pixels);
    bool Built() const { return m_entries != nullptr; }
    const uint16_t* Entries() const { return m_entries.get(); }
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

private:
    std::unique_ptr<uint16_t[]> m_entries;
    int32_t m_width { 0 }, m_height { 0 };
};

// The height rows a lit row reads: paint and paper, the rows above, here and below (at the canvas's
// first and last rows the missing row is the row itself).
struct ReliefHeightRows {
    const int32_t *paintAbove, *paperAbove, *paintHere, *paperHere, *paintBelow, *paperBelow;
};

// What one lit row is shaded from: its height rows, the row's width, the canvas width cw, the
// curvature kx of the columns, the row's term gyBase = ky (y - ch/2), the reflection map (null or
// empty: none) and its paired texels (null or not built: the map is read itself).
struct ReliefRowFrame {
    ReliefHeightRows heights;
    int32_t width, cw;
    double kx, gyBase;
    const CImNav8* map;
    const ReliefMapPairs* pairs;
};

// Shades columns sx..ex of a lit row in place. Per pixel: dx = H(x - 1) - H(x + 1) (one-sided at the
// row's ends, 0 for a row of one), dy = H above - H below with H = paint + paper; gx = dx - kx (x - cw/2),
// gy = dy - gyBase; the unit normal of (gx, gy) (ReliefNormals), its specular and diffuse terms under the
// pixel's light word (ReliefShadeTerms), the map value under the normal (ReliefMapValue) and the
// shading (CPX3Renderer::ShadeWithMapValue with map weight (word & 0xFF) + 1).
// Where the forms are AVX2, the AVX-512 extras are chosen and the map, if any, has its texels paired,
// sixteen pixels of the inner columns go through every step in registers (the steps' own lane
// arithmetic, so the same bits); else, and for the rest, the steps run a chunk of pixels at a time, each
// in its own form.
// Threads: reads the frame's rows and map, writes only dest's columns; any thread. Nothing is owned.
void ShadeReliefRow(
    SimdForms forms, const ReliefRowFrame& frame, uint32_t* dest, const uint32_t* light, int32_t sx, int32_t ex);
