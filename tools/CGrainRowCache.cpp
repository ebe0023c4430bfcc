#include <tools/CGrainRowCache.h>

#include <algorithm>
#include <climits>
#include <new>

namespace {

// The ring grows to at most this many bytes; a dab that needs more samples its rows each time.
constexpr int64_t kMaxRingBytes = int64_t { 32 } << 20;
// A held span that grows grows by at least this many columns.
constexpr int32_t kAhead = 64;

} // namespace

bool CGrainRowCache::Prepare(
    const CImNav8* grain, int32_t step, int32_t offsetX, int32_t offsetY, int32_t width, int32_t rows, int32_t forget)
{
    if (!grain || width <= 0 || rows <= 0)
        return false;
    int32_t ring = 64;
    while (ring < rows)
        ring *= 2;
    if (static_cast<int64_t>(ring) * (width + static_cast<int64_t>(kSlotPad)) > kMaxRingBytes)
        return false;
    const bool same = grain == m_grain && step == m_step && offsetX == m_offsetX && offsetY == m_offsetY
        && width == m_width && ring - 1 <= m_ringMask;
    if (same && !forget) {
        m_leads = m_noted;
        m_noted = {};
        m_notedLeast = INT32_MAX;
        m_notedMost = INT32_MIN;
        return true;
    }
    if (!same) {
        if (ring - 1 > m_ringMask || width != m_width) {
            m_samples.reset(
                new (std::nothrow) uint8_t[static_cast<size_t>(ring) * (static_cast<size_t>(width) + kSlotPad)]());
            m_spans.reset(new (std::nothrow) Span[static_cast<size_t>(ring)]);
            if (!m_samples || !m_spans) {
                m_samples.reset();
                m_spans.reset();
                m_grain = nullptr;
                m_ringMask = 0;
                return false;
            }
            m_ringMask = ring - 1;
        }
        m_grain = grain;
        m_step = step;
        m_offsetX = offsetX;
        m_offsetY = offsetY;
        m_width = width;
    }
    Forget();
    return true;
}

void CGrainRowCache::Forget()
{
    if (m_spans)
        std::fill(m_spans.get(), m_spans.get() + m_ringMask + 1, Span {});
    m_leads = m_noted = {};
    m_notedLeast = INT32_MAX;
    m_notedMost = INT32_MIN;
}

void CGrainRowCache::NoteLeads(int32_t least, int32_t leastRow, int32_t most, int32_t mostRow)
{
    if (leastRow >= 0 && least < m_notedLeast) {
        m_notedLeast = least;
        m_noted.least = leastRow;
    }
    if (mostRow >= 0 && most > m_notedMost) {
        m_notedMost = most;
        m_noted.most = mostRow;
    }
}

const uint8_t* CGrainRowCache::FillRow(int32_t y, int32_t left, int32_t right)
{
    Span& span = m_spans[static_cast<size_t>(y & m_ringMask)];
    uint8_t* row = SlotRow(y);
    if (span.y != y || right < span.left || left > span.right) {
        Fill(row, y, left, right);
        span = { y, left, right };
    } else {
        // The held span touches or overlaps [left, right): only what lies beside it is sampled, and a side
        // that grows takes a disc's width more (at least kAhead columns, within the canvas). A stroke's
        // next dabs moving that way then find their columns held, and a run of samples pays its set-up
        // once for several dabs instead of once a dab for the few columns each dab adds.
        const int32_t ahead = std::max(kAhead, right - left);
        if (left < span.left) {
            const int32_t from = std::min(left, std::max(span.left - ahead, 0));
            Fill(row, y, from, span.left);
            span.left = from;
        }
        if (right > span.right) {
            const int32_t to = std::max(right, std::min(span.right + ahead, m_width));
            Fill(row, y, span.right, to);
            span.right = to;
        }
    }
    return row;
}

const uint8_t* CGrainRowCache::Held(int32_t y, int32_t left, int32_t right) const
{
    if (!m_spans)
        return nullptr;
    const Span& span = m_spans[static_cast<size_t>(y & m_ringMask)];
    if (span.y != y || left < span.left || right > span.right)
        return nullptr;
    return SlotRow(y);
}

void CGrainRowCache::Fill(uint8_t* row, int32_t y, int32_t left, int32_t right) const
{
    if (left >= right)
        return;
    auto fill = [&](auto cursor) { cursor.Take(row + left, right - left); };
    if (m_mix == GrainMix::kTruncated)
        fill(GrainRowCursor(m_grain, m_step, left, y, m_offsetX, m_offsetY));
    else
        fill(GrainRowCursorOf<GrainMix::kMagnitude>(m_grain, m_step, left, y, m_offsetX, m_offsetY));
}
