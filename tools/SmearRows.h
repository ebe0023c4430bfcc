#pragma once

#include <canvas/PaintCell.h>

#include <climits>
#include <cstdint>

// The smear's two row loops over plain cell pointers (a stretch of one tile row and the patch row
// beside it): the pick-up of the cells behind the knife into the patch, and the deposit of the patch
// into the layer inside the dab's disc. Each has a baseline form, two AVX2 forms (eight cells a step in
// 32-bit lanes, sixteen in 16-bit lanes; the same bits) and an extra AVX-512 form (sixteen); the forms
// in use are chosen once per process (ChosenSimdForms, ChosenAVX512Extras).
// Threads: pure functions of their arguments; any thread, on cells the caller owns.
namespace smearrows {

// What a deposit row reads besides its cells: the squared horizontal distance terms qx x qx of the
// position's columns, qx = (x - centre) / h (columnTerms[x - termsLeft] for column x; the same for every
// row of a position, so worked out once), the row's squared vertical term qy x qy, the strength
// factor K, the falloff table (10,000 entries by squared distance x 9999) and the empty marker.
struct SDepositRow {
    const float* columnTerms;
    int32_t termsLeft;
    float qyy;
    float deposit;
    const float* falloff;
    PaintCell marker;
    // The weights of K and the falloff by table index (DepositWeightTable), or null; the widest form
    // looks its weights up there when given (the others work them out, the same values).
    const int16_t* weights;
};

// The table of deposit weights by falloff index for strength K: entry i is DepositWeight of a cell
// whose index is i (-1 where nothing is mixed), for i < kWeightEntries - 1; the last entry is 0
// padding, so that a 32-bit read at any index stays inside the table.
constexpr int32_t kWeightEntries = 10001;
void DepositWeightTable(float deposit, const float* falloff, int16_t* table);
// Whether the deposit form in use reads SDepositRow::weights (elsewhere a table would go unread).
bool ReadsWeightTables();
// The cells the widest deposit form in use takes a step (1 for the baseline): a shorter row goes to
// narrower forms that take fewer a step.
int32_t DepositGroupCells();

// The columns a row changed: left and right widen to every column mixed.
struct SMixedColumns {
    int32_t left { INT32_MAX };
    int32_t right { -1 };

    // Widened to hold the columns lanes[0][k] ... lanes[1][k] of eight lanes (a lane that mixed nothing
    // holds INT32_MAX and -1): how the wide forms hand back what their lanes found.
    void TakeLanes(const int32_t (&lanes)[2][8])
    {
        for (int32_t k = 0; k < 8; ++k) {
            left = lanes[0][k] < left ? lanes[0][k] : left;
            right = lanes[1][k] > right ? lanes[1][k] : right;
        }
    }
};

// patch[i] takes source[i] for i < count: a patch cell holding the marker is replaced, any other moves
// toward the source by weight / 256 (PaintCellLerp256). A null source stands for empty cells.
void PickUpRow(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker);

// Pick-up rows (PickUpRow) whose last few cells past the groups of thirty-two, which the widest form
// leaves to the one-cell form, are set aside and picked up thirty-two at a time from several rows: a
// cell's pick-up reads only it and its source cell, so gathering cells from several rows changes
// nothing they become. Cells set aside are picked up when thirty-two wait and by Flush, which must run
// before the patch is read; the rows are picked up at one weight and marker.
// One row of several picked up in one call (PickUpTails::Rows): patch[i] takes source[i] for i < count.
struct SPickUpPiece {
    PaintCell* patch;
    const PaintCell* source;
    int32_t count;
};

class PickUpTails {
public:
    PickUpTails(uint32_t weight, PaintCell marker)
        : m_weight(weight)
        , m_marker(marker)
    {
    }
    void Row(PaintCell* patch, const PaintCell* source, int32_t count);
    // Row of each piece (their patch cells must not overlap); the widest form takes the pieces' groups
    // in one call, so that a row costs no call of its own.
    void Rows(const SPickUpPiece* pieces, int32_t count);
    void Flush();

private:
    // Sets cells from ... count - 1 of a row aside.
    void SetAside(PaintCell* patch, const PaintCell* source, int32_t from, int32_t count);

    static constexpr int32_t kCells = 32;
    uint32_t m_weight;
    PaintCell m_marker;
    int32_t m_count { 0 };
    PaintCell m_patch[kCells];
    PaintCell m_source[kCells];
    PaintCell* m_cells[kCells];
};

// Lays patch[i] into cells[i] for i < count, the cells being map columns x0 ... x0 + count - 1 of the
// row: a cell inside the disc (q = qx x qx + qy x qy below 1) under a carried cell (not the
// marker) moves toward it by nearest(256 s), s = min(1, K F(nearest(q x 9999))) when s > 0. Every cell
// mixed joins *mixed. Without locking: the locked layer's rule is the caller's (DepositCellsLocked).
void DepositRow(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed);

// One row of several laid in one call (DepositRows): its cells, the patch cells laid into them (cells[i]
// and patch[i] at column x0 + i), its cell count, its squared vertical term qy x qy and the record its
// mixed columns join.
struct SDepositPiece {
    PaintCell* cells;
    const PaintCell* patch;
    int32_t x0;
    int32_t count;
    float qyy;
    SMixedColumns* mixed;
};

// DepositRow of each piece in turn, row's qyy taken from the piece; the pieces' cells must not
// overlap. The widest form takes the groups of pieces of fewer than eight groups in one stream, so that
// a short row does not wait on its own table reads alone and the rows cost one call.
void DepositRows(const SDepositPiece* pieces, int32_t count, const SDepositRow& row);
// The groups of thirty-two cells whose table reads the widest form issues together.
constexpr int32_t kDepositBatchGroups = 8;

// Whether some column of x0 ... x0 + count - 1 lies inside the disc (a missing tile is made for it).
bool RowTouchesDisc(int32_t x0, int32_t count, const SDepositRow& row);
// The columns of x0 ... x0 + count - 1 from the first inside the disc to the last: [*first, *end), empty
// (first == end) when none is inside. A deposit over them lays what one over the whole row lays, the
// columns left out being outside. centre is the last column whose qx is at most 0 (x0 - 1 when there
// is none): qx rises with x, so the terms of the columns up to it do not rise and those after it do
// not fall, and the columns inside on each side are one run. *first and *end hold a guess on entry
// (another row's run, or any columns): the search starts there, so a near guess makes it short.
void DiscColumns(int32_t x0, int32_t count, int32_t centre, const SDepositRow& row, int32_t* first, int32_t* end);

// The baseline forms, and the AVX2 forms (callable only where the processor runs AVX2), for the tests
// that compare them.
void PickUpRowBaseline(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker);
void DepositRowBaseline(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_SMEAR_ROWS_AVX2 1
// Return the cells done: all of them, or none for a row of fewer than 8 (left to the baseline).
int32_t PickUpRowAVX2(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker);
int32_t DepositRowAVX2(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed);
// The AVX2 forms in 16-bit lanes (sixteen cells a step, the same bits): the cells done, all of them, or
// none for a row of fewer than 16 (left to the forms above).
int32_t PickUpRowWordsAVX2(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker);
int32_t DepositRowWordsAVX2(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed);
// The extra AVX-512 forms (sixteen cells a step, the same bits), run beside the AVX2 forms where
// ChosenAVX512Extras (callable only where the processor runs AVX-512): the cells done, all of them, or
// none for a row of fewer than 16 (left to the AVX2 form).
#define PX_SMEAR_ROWS_AVX512 1
// Thirty-two cells a step in 16-bit lanes (AVX-512 word lanes): none for a row of fewer than 32.
int32_t PickUpRowWordsAVX512(
    PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker);
// PickUpRowWordsAVX512 of each piece, every piece of at least 32 cells.
void PickUpPiecesWordsAVX512(const SPickUpPiece* pieces, int32_t count, uint32_t weight, PaintCell marker);
int32_t DepositRowWordsAVX512(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed);
// DepositRowWordsAVX512 of each piece, every piece of 32 ... kPieceCells cells (the caller leaves the
// others to DepositRow); row's qyy is the piece's.
constexpr int32_t kPieceCells = 32768;
void DepositPiecesWordsAVX512(const SDepositPiece* pieces, int32_t count, const SDepositRow& row);
int32_t PickUpRowAVX512(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight, PaintCell marker);
// DiscColumns by sixteen columns at a time around the guesses, for a row of at least sixteen columns
// whose run meets both windows: whether it found the run (else the walk finds it).
bool DiscColumnsAVX512(int32_t x0, int32_t count, const SDepositRow& row, int32_t* first, int32_t* end);
int32_t DepositRowAVX512(
    PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, const SDepositRow& row, SMixedColumns* mixed);
#endif

// The weight of a cell at squared distance q (below 1): nearest(256 s) with s as above, or -1 when s is
// not above 0 (the cell is left alone).
int32_t DepositWeight(float q, const SDepositRow& row);

} // namespace smearrows
