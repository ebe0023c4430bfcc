#pragma once

// The paper grain's samples along canvas rows: a cursor that gives them one after another, and the
// cache of the rows a stroke's dabs scanned, so that the next dab, which covers most of the same
// disc, reads them instead of sampling them again.

#include <imaging/CImNav8.h>
#include <imaging/SimdForms.h>

#include <cstdint>
#include <memory>

// A truncated-mix cursor's place along its row (see GrainRowCursorOf): its two texel rows of w bytes, the
// grain step, the row fraction fy (0..255), the column's 16-bit fraction and its texel tx (0..w-1).
namespace grainrows {

struct Place {
    const uint8_t* row0;
    const uint8_t* row1;
    int32_t w;
    int32_t step;
    int32_t fy;
    int32_t fraction;
    int32_t tx;
};

// The wide form takes steps of at most two texels a cell, and at most kWideRun cells a call.
constexpr int32_t kWideStep = 2 << 16;
constexpr int32_t kWideRun = 256;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_GRAIN_ROWS_AVX2 1
// The truncated mix's values of the leading whole groups of eight of the count cells from place on (at
// most kWideRun cells) into out; answers how many cells that is. Call only where ProcessorRunsAVX2, with
// 0 <= step <= kWideStep.
int32_t TruncatedAVX2(const Place& place, int32_t* out, int32_t count);
int32_t TruncatedAVX2(const Place& place, uint8_t* out, int32_t count);
#endif

} // namespace grainrows

// How two grain samples a and b mix by the fraction f (0..255): kTruncated a + ((b - a) f + 127) / 256
// (the quotient truncated toward 0), as SampleGrain mixes; kMagnitude a moved toward b by
// (|b - a| f + 127) >> 8, as the gloop pen's coverage mixes.
enum class GrainMix { kTruncated, kMagnitude };

// SampleGrain's values along one row, x rising by 1 from a start: the row's texel rows and fraction
// are taken once and the column steps on by the grain step, wrapping without a division while it
// moves less than the image's width. Gives exactly SampleGrain's value at every x (with kMagnitude,
// the same bilinear sample mixed the other way).
template<GrainMix kMix> class GrainRowCursorOf {
public:
    GrainRowCursorOf(const CImNav8* grain, int32_t step, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY)
        : m_w(grain->Width())
        , m_step(step)
    {
        const int32_t h = grain->Height();
        const int64_t py = static_cast<int64_t>(y + offsetY) * step;
        const int32_t ty0 = Wrap(py >> 16, h);
        const int32_t ty1 = ty0 + 1 < h ? ty0 + 1 : 0;
        m_fy = static_cast<int32_t>((py >> 8) & 255);
        m_row0 = grain->PixelRow(ty0);
        m_row1 = grain->PixelRow(ty1);
        m_px = static_cast<int64_t>(x + offsetX) * step;
        m_texel = m_px >> 16;
        m_tx = Wrap(m_texel, m_w);
    }
    // The value at the current x; then x moves on by one.
    int32_t Next()
    {
        const int32_t tx1 = m_tx + 1 < m_w ? m_tx + 1 : 0;
        const int32_t fx = static_cast<int32_t>((m_px >> 8) & 255);
        const int32_t top = Mix(m_row0[m_tx], m_row0[tx1], fx);
        const int32_t bottom = Mix(m_row1[m_tx], m_row1[tx1], fx);
        m_px += m_step;
        const int64_t texel = m_px >> 16;
        const int64_t moved = texel - m_texel;
        m_texel = texel;
        if (moved >= 0 && moved < m_w) {
            m_tx += static_cast<int32_t>(moved);
            if (m_tx >= m_w)
                m_tx -= m_w;
        } else {
            m_tx = Wrap(texel, m_w);
        }
        return Mix(top, bottom, m_fy);
    }

    // The next count values into out[0..count) (int32_t or uint8_t), as count calls of Next give them.
    template<typename T> void Take(T* out, int32_t count)
    {
        int32_t done = 0;
#if defined(PX_GRAIN_ROWS_AVX2)
        if constexpr (kMix == GrainMix::kTruncated) {
            if (count >= 8 && m_step >= 0 && m_step <= grainrows::kWideStep && ChosenSimdForms() == SimdForms::AVX2) {
                while (count - done >= 8) {
                    const grainrows::Place place { m_row0, m_row1, m_w, m_step, m_fy,
                        static_cast<int32_t>(m_px & 0xFFFF), m_tx };
                    const int32_t wide = grainrows::TruncatedAVX2(place, out + done, count - done);
                    // Every field follows from the position: the texel, and the column as it wraps.
                    m_px += static_cast<int64_t>(wide) * m_step;
                    m_texel = m_px >> 16;
                    m_tx = Wrap(m_texel, m_w);
                    done += wide;
                }
            }
        }
#endif
        for (; done < count; ++done)
            out[done] = static_cast<T>(Next());
    }

private:
    static int32_t Wrap(int64_t v, int32_t side)
    {
        return static_cast<int32_t>(((v % side) + side) % side);
    }
    static int32_t Mix(int32_t a, int32_t b, int32_t f)
    {
        if constexpr (kMix == GrainMix::kTruncated)
            return a + ((b - a) * f + 127) / 256;
        else
            return b > a ? a + (((b - a) * f + 127) >> 8) : a - (((a - b) * f + 127) >> 8);
    }

    int32_t m_w;
    int32_t m_step;
    int32_t m_fy { 0 };
    const uint8_t* m_row0 { nullptr };
    const uint8_t* m_row1 { nullptr };
    int64_t m_px { 0 };
    int64_t m_texel { 0 };
    int32_t m_tx { 0 };
};
using GrainRowCursor = GrainRowCursorOf<GrainMix::kTruncated>;

// The grain samples (before the strength) of the canvas rows the dabs of one stroke scanned, one byte a
// cell: a ring of rows, row y in slot y mod the ring's size, each slot holding one span of columns.
// Threads: the dab's calling thread calls Prepare; then the jobs of that dab call Row at once, each for
// rows of its own (a dab's rows fit the ring, so no two of them share a slot). Owned by its tool.
class CGrainRowCache {
public:
    explicit CGrainRowCache(GrainMix mix = GrainMix::kTruncated)
        : m_mix(mix)
    {
    }
    // Gets ready for a dab over rows rows of a canvas width cells wide sampling grain with step and
    // offsets: the rows kept stay when the sampling is the same as the last dab's and forget is 0.
    // False when the ring for so many rows would be too large or cannot be allocated: Row must not be
    // called then.
    [[nodiscard]] bool Prepare(const CImNav8* grain, int32_t step, int32_t offsetX, int32_t offsetY, int32_t width,
        int32_t rows, int32_t forget);
    // The samples of canvas row y, indexed by the cell's x, sampled where [left, right) is not held yet;
    // a held span that grows grows past [left, right) that way by its width or by 64 columns, the
    // more (within [0, width)), for the next dabs. Every row may be read from 8 bytes before column 0 to 8 bytes
    // past the canvas width (those bytes are the row's own).
    const uint8_t* Row(int32_t y, int32_t left, int32_t right)
    {
        // Most rows of a stroke's dab are held whole already: only the others are sampled.
        const Span& span = m_spans[static_cast<size_t>(y & m_ringMask)];
        if (span.y == y && left >= span.left && right <= span.right)
            return SlotRow(y);
        return FillRow(y, left, right);
    }
    // The samples of canvas row y, indexed by the cell's x, where the columns [left, right) (left below
    // right) are held already; null where they are not. Reads only: jobs may call it at once.
    const uint8_t* Held(int32_t y, int32_t left, int32_t right) const;
    // Forgets every row (the grain's pixels may change between strokes) and the lead rows.
    void Forget();

    // The canvas rows where the last dab's soft grain range reached its least and its greatest value (-1:
    // none), for the next dab to measure first, as its disc covers nearly the same grain. Prepare makes
    // the rows a dab noted the next dab's leads (none after it forgets). The jobs of a dab may call
    // LeadRows at once, and NoteLeads at once under one lock of their own.
    struct Leads {
        int32_t least { -1 };
        int32_t most { -1 };
    };
    Leads LeadRows() const { return m_leads; }
    // Notes that the grain at canvas row leastRow reached least and at mostRow most, each where it lies
    // beyond what the dab noted before (a row of -1 notes nothing).
    void NoteLeads(int32_t least, int32_t leastRow, int32_t most, int32_t mostRow);

private:
    struct Span {
        int32_t y { -1 };
        int32_t left { 0 };
        int32_t right { 0 };
    };
    void Fill(uint8_t* row, int32_t y, int32_t left, int32_t right) const;
    // Row where [left, right) is not held whole yet.
    const uint8_t* FillRow(int32_t y, int32_t left, int32_t right);
    // Where row y's samples lie in the ring, indexed by the cell's x.
    uint8_t* SlotRow(int32_t y) const
    {
        return m_samples.get() + static_cast<size_t>(y & m_ringMask) * (static_cast<size_t>(m_width) + kSlotPad)
            + kReadBefore;
    }
    // Bytes before and after each row of the ring: a row's samples are read up to eight bytes at a time from
    // as far as eight columns before its first cell, and the bytes read beside its samples are its own (no
    // other job writes them while it is read).
    static constexpr size_t kReadBefore = 8;
    static constexpr size_t kReadPast = 8;
    static constexpr size_t kSlotPad = kReadBefore + kReadPast;

    GrainMix m_mix;
    const CImNav8* m_grain { nullptr };
    int32_t m_step { 0 };
    int32_t m_offsetX { 0 };
    int32_t m_offsetY { 0 };
    int32_t m_width { 0 };
    int32_t m_ringMask { 0 };
    std::unique_ptr<uint8_t[]> m_samples;
    std::unique_ptr<Span[]> m_spans;
    Leads m_leads;
    Leads m_noted;
    int32_t m_notedLeast { INT32_MAX };
    int32_t m_notedMost { INT32_MIN };
};
