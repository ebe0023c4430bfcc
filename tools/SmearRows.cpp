#include <tools/SmearRows.h>

#include <imaging/SimdForms.h>
#include <tools/BrushMath.h>

#include <algorithm>

using brushmath::Nearest;

namespace smearrows {

namespace {

    // The forms in use, read once when the library is loaded (the choice is made once per process):
    // every row asks, and a plain flag is cheaper to read than a function's own static.
#if defined(PX_SMEAR_ROWS_AVX2)
    const bool kUsesAVX2 = ChosenSimdForms() == SimdForms::AVX2;
#else
    const bool kUsesAVX2 = false;
#endif
#if defined(PX_SMEAR_ROWS_AVX512)
    const bool kUsesAVX512 = kUsesAVX2 && ChosenAVX512Extras();
#else
    const bool kUsesAVX512 = false;
#endif

    inline bool UsesAVX2()
    {
        return kUsesAVX2;
    }

    inline bool UsesAVX512()
    {
        return kUsesAVX512;
    }

    // The cells from which a row fills the widest deposit form's batches of table reads alone, so gains
    // nothing from being taken with other rows.
    constexpr int32_t kStreamCells = 8 * 32;

    // The cells of a row of count that the thirty-two-cell form takes: a last group of a few cells
    // costs that form a whole group, more than the baseline takes for them, so they are left to it.
    inline int32_t WideCells(int32_t count)
    {
        constexpr int32_t kFewCells = 2;
        return count > 32 && count % 32 <= kFewCells ? count - count % 32 : count;
    }

    // q of column x.
    inline float SquaredDistance(int32_t x, const SDepositRow& row)
    {
        return row.columnTerms[x - row.termsLeft] + row.qyy;
    }

} // namespace

namespace {

    // The weight of falloff entry f at strength K: nearest(256 s), s = min(1, K f), or -1 when s is not
    // above 0.
    inline int32_t WeightOf(float deposit, float f)
    {
        const float s = std::min(1.0f, deposit * f);
        if (!(s > 0))
            return -1;
        return Nearest(256.0f * s);
    }

} // namespace

int32_t DepositWeight(float q, const SDepositRow& row)
{
    return WeightOf(row.deposit, row.falloff[std::clamp(Nearest(q * 9999.0f), 0, 9999)]);
}

bool ReadsWeightTables()
{
    return UsesAVX512();
}

int32_t DepositGroupCells()
{
    return UsesAVX512() ? 32 : UsesAVX2() ? 16 : 1;
}

void DepositWeightTable(float deposit, const float* falloff, int16_t* table)
{
    for (int32_t i = 0; i < kWeightEntries - 1; ++i)
        table[i] = static_cast<int16_t>(WeightOf(deposit, falloff[i]));
    table[kWeightEntries - 1] = 0;
}

void PickUpRowBaseline(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker)
{
    const PaintCell empty {};
    for (int32_t i = 0; i < count; ++i) {
        const PaintCell& from = source ? source[i] : empty;
        if (patch[i] == marker)
            patch[i] = from;
        else
            PaintCellLerp256(&patch[i], &from, weight);
    }
}

void DepositRowBaseline(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed)
{
    for (int32_t i = 0; i < count; ++i) {
        const float q = SquaredDistance(x0 + i, row);
        if (q >= 1.0f)
            continue;
        const int32_t w = DepositWeight(q, row);
        if (w < 0 || patch[i] == row.marker)
            continue;
        PaintCellLerp256(&cells[i], &patch[i], static_cast<uint32_t>(w));
        mixed->left = std::min(mixed->left, x0 + i);
        mixed->right = std::max(mixed->right, x0 + i);
    }
}

bool RowTouchesDisc(int32_t x0, int32_t count, const SDepositRow& row)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!(SquaredDistance(x0 + i, row) >= 1.0f))
            return true;
    }
    return false;
}

void DiscColumns(int32_t x0, int32_t count, int32_t centre, const SDepositRow& row, int32_t* first, int32_t* end)
{
    // Left of the centre (columns x0 ... last) the columns inside are a run ending at last, right of it
    // a run starting at next. Each run's far end is walked to from the guess, which for the rows of one
    // dab in turn lies within a few columns of it.
#if defined(PX_SMEAR_ROWS_AVX512)
    if (UsesAVX512() && DiscColumnsAVX512(x0, count, row, first, end))
        return;
#endif
    auto inside = [&row](int32_t x) { return !(SquaredDistance(x, row) >= 1.0f); };
    const int32_t last = std::min(centre, x0 + count - 1), next = std::max(centre + 1, x0);
    int32_t left = x0 + count, right = x0;
    if (last >= x0 && inside(last)) {
        int32_t x = std::clamp(*first, x0, last);
        if (inside(x)) {
            while (x > x0 && inside(x - 1))
                --x;
        } else {
            while (!inside(x))
                ++x;
        }
        left = x;
        right = last + 1;
    }
    if (next < x0 + count && inside(next)) {
        int32_t x = std::clamp(*end - 1, next, x0 + count - 1);
        if (inside(x)) {
            while (x < x0 + count - 1 && inside(x + 1))
                ++x;
        } else {
            while (!inside(x))
                --x;
        }
        left = std::min(left, next);
        right = x + 1;
    }
    if (right <= left)
        left = right = x0;
    *first = left;
    *end = right;
}

void PickUpRow(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker)
{
    // The widest form first: where AVX-512 runs, thirty-two cells in 16-bit lanes, or sixteen in
    // 32-bit lanes for a shorter row (faster there than the 16-bit AVX2 form); else sixteen in 16-bit
    // lanes; eight for a shorter row.
    int32_t done = 0;
#if defined(PX_SMEAR_ROWS_AVX512)
    if (UsesAVX512())
        done = PickUpRowWordsAVX512(patch, source, WideCells(count), weight, marker);
    if (done == 0 && UsesAVX512())
        done = PickUpRowAVX512(patch, source, count, weight, marker);
#endif
#if defined(PX_SMEAR_ROWS_AVX2)
    if (done == 0 && UsesAVX2() && !UsesAVX512())
        done = PickUpRowWordsAVX2(patch, source, count, weight, marker);
    if (done == 0 && UsesAVX2())
        done = PickUpRowAVX2(patch, source, count, weight, marker);
#endif
    PickUpRowBaseline(patch + done, source ? source + done : nullptr, count - done, weight, marker);
}

void PickUpTails::Row(PaintCell* patch, const PaintCell* source, int32_t count)
{
    const int32_t tail = UsesAVX512() ? count - WideCells(count) : 0;
    PickUpRow(patch, source, count - tail, m_weight, m_marker);
    if (tail != 0)
        SetAside(patch, source, count - tail, count);
}

void PickUpTails::SetAside(PaintCell* patch, const PaintCell* source, int32_t from, int32_t count)
{
    if (m_count + (count - from) > kCells)
        Flush();
    for (int32_t i = from; i < count; ++i, ++m_count) {
        m_patch[m_count] = patch[i];
        m_source[m_count] = source ? source[i] : PaintCell {};
        m_cells[m_count] = patch + i;
    }
    if (m_count == kCells)
        Flush();
}

void PickUpTails::Rows(const SPickUpPiece* pieces, int32_t count)
{
#if defined(PX_SMEAR_ROWS_AVX512)
    // Where the widest form runs: the cells it takes of each run of pieces it takes (Row) go to it
    // together; a shorter piece goes through PickUpRow in its turn (the pieces are taken in order, as a
    // row's cells lie), and the last few cells past the groups are set aside.
    if (UsesAVX512()) {
        constexpr int32_t kPieces = 16;
        SPickUpPiece wide[kPieces];
        int32_t n = 0;
        for (int32_t k = 0; k < count; ++k) {
            const SPickUpPiece& piece = pieces[k];
            const int32_t cells = WideCells(piece.count);
            if (cells >= 32) {
                if (n == kPieces) {
                    PickUpPiecesWordsAVX512(wide, n, m_weight, m_marker);
                    n = 0;
                }
                wide[n++] = { piece.patch, piece.source, cells };
            } else {
                PickUpPiecesWordsAVX512(wide, n, m_weight, m_marker);
                n = 0;
                PickUpRow(piece.patch, piece.source, cells, m_weight, m_marker);
            }
            if (cells < piece.count)
                SetAside(piece.patch, piece.source, cells, piece.count);
        }
        PickUpPiecesWordsAVX512(wide, n, m_weight, m_marker);
        return;
    }
#endif
    for (int32_t k = 0; k < count; ++k)
        Row(pieces[k].patch, pieces[k].source, pieces[k].count);
}

void PickUpTails::Flush()
{
    PickUpRow(m_patch, m_source, m_count, m_weight, m_marker);
    for (int32_t i = 0; i < m_count; ++i)
        *m_cells[i] = m_patch[i];
    m_count = 0;
}

void DepositRow(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed)
{
    // The widest form first: where AVX-512 runs, thirty-two cells in 16-bit lanes, or sixteen in
    // 32-bit lanes for a shorter row (faster there than the 16-bit AVX2 form); else sixteen in 16-bit
    // lanes; eight for a shorter row.
    int32_t done = 0;
#if defined(PX_SMEAR_ROWS_AVX512)
    if (UsesAVX512())
        done = DepositRowWordsAVX512(cells, patch, x0, WideCells(count), row, mixed);
    if (done == 0 && UsesAVX512())
        done = DepositRowAVX512(cells, patch, x0, count, row, mixed);
#endif
#if defined(PX_SMEAR_ROWS_AVX2)
    if (done == 0 && UsesAVX2() && !UsesAVX512())
        done = DepositRowWordsAVX2(cells, patch, x0, count, row, mixed);
    if (done == 0 && UsesAVX2())
        done = DepositRowAVX2(cells, patch, x0, count, row, mixed);
#endif
    DepositRowBaseline(cells + done, patch + done, x0 + done, count - done, row, mixed);
}

namespace {

    // The last few cells of each piece past what the widest form took of it (WideCells), by the
    // baseline; row's qyy is set to each piece's.
    void DepositTails(const SDepositPiece* pieces, int32_t count, SDepositRow& row)
    {
        for (int32_t k = 0; k < count; ++k) {
            const SDepositPiece& piece = pieces[k];
            const int32_t cells = WideCells(piece.count);
            if (cells == piece.count)
                continue;
            row.qyy = piece.qyy;
            DepositRowBaseline(
                piece.cells + cells, piece.patch + cells, piece.x0 + cells, piece.count - cells, row, piece.mixed);
        }
    }

} // namespace

void DepositRows(const SDepositPiece* pieces, int32_t count, const SDepositRow& row)
{
    SDepositRow own = row;
#if defined(PX_SMEAR_ROWS_AVX512)
    // Where the widest form runs: the cells it would take (DepositRow) of each run of pieces short enough
    // to gain from company go to it together, the last few cells it leaves after them; any other piece
    // goes through DepositRow in its turn (the pieces are taken in order, as the rows lie).
    if (UsesAVX512()) {
        constexpr int32_t kPieces = 16;
        SDepositPiece wide[kPieces];
        int32_t n = 0;
        int32_t first = 0; // the first piece of the run in wide
        for (int32_t k = 0; k < count; ++k) {
            const SDepositPiece& piece = pieces[k];
            const int32_t cells = WideCells(piece.count);
            const bool streamed = cells >= 32 && cells < kStreamCells;
            if (n == kPieces || (!streamed && n > 0)) {
                DepositPiecesWordsAVX512(wide, n, row);
                DepositTails(pieces + first, k - first, own);
                n = 0;
            }
            if (streamed) {
                if (n == 0)
                    first = k;
                wide[n] = piece;
                wide[n++].count = cells;
                continue;
            }
            own.qyy = piece.qyy;
            DepositRow(piece.cells, piece.patch, piece.x0, piece.count, own, piece.mixed);
        }
        if (n > 0) {
            DepositPiecesWordsAVX512(wide, n, row);
            DepositTails(pieces + first, count - first, own);
        }
        return;
    }
#endif
    for (int32_t k = 0; k < count; ++k) {
        own.qyy = pieces[k].qyy;
        DepositRow(pieces[k].cells, pieces[k].patch, pieces[k].x0, pieces[k].count, own, pieces[k].mixed);
    }
}

} // namespace smearrows
