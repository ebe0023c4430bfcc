#pragma once

#include <canvas/PaintCell.h>
#include <foundation/GammaTables.h>

#include <cstdint>

// A stretch of cells side by side each taking a deposit of paint, as PaintCellDeposit lays one: cell i
// takes colour[i] by its alpha, its sheen moving toward sheen[i] and its metal toward metal[i] by the
// same weight; a deposit of alpha 0 leaves the cell as it is. The oil brush and the paint roller lay
// their colour so, a stretch at a time, once every cell's thickness and flag are set.
// The AVX2 form takes eight cells a step with the same integer steps: every case (nothing, a copy, the
// mix over an opaque cell in linear light, the mix of two partial alphas) worked out on every lane and
// the lane's case kept; the tables read by gathers; the quotients of the partial mix by a
// single-precision division corrected by one step to the integer quotient (the dividends stay below
// 2^28 and the divisors at or above the deposit's 16-bit alpha, so the float quotient is never one or
// more away). Row picks it where the processor runs it, the last cells of a stretch (fewer than eight)
// laid as one group whose other lanes are neither read nor written.
// Threads: pure functions of their arguments and the cells they are given; any thread.
namespace depositrows {

struct RowIn {
    const uint32_t* colour;
    const uint8_t* sheen;
    const uint8_t* metal;
};

// Every cell of the stretch as PaintCellDeposit lays it, in the form chosen for the process.
void Row(PaintCell* cells, const RowIn& in, int32_t count, const GammaTables* tables);
// The baseline alone, cell i from index from on.
void RowBaseline(PaintCell* cells, const RowIn& in, int32_t from, int32_t count, const GammaTables* tables);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PX_CELL_DEPOSIT_AVX2 1
// The AVX2 form alone over every cell of the stretch, eight at a time, the last group (fewer than eight)
// masked; returns count. Call only where ProcessorRunsAVX2.
int32_t RowAVX2(PaintCell* cells, const RowIn& in, int32_t count, const GammaTables* tables);
#endif

} // namespace depositrows
