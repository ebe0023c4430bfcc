// A stretch of deposits laid eight cells at a time against PaintCellDeposit laying each cell: every
// pair of cell and deposit alphas (nothing, the copies, the mix over an opaque cell and the partial mix
// with its quotients), every pair of channel values, sheens and metals at the alphas of each case, equal
// colours over opaque cells, both wet flags, and every stretch length with the cells past it untouched.

#include <tools/CellDepositRows.h>

#include <imaging/SimdForms.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t Next(uint32_t* state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

// The cells and deposits of one stretch.
struct Stretch {
    explicit Stretch(size_t n)
        : cells(n)
        , colour(n)
        , sheen(n)
        , metal(n)
    {
    }
    std::vector<PaintCell> cells;
    std::vector<uint32_t> colour;
    std::vector<uint8_t> sheen, metal;
    depositrows::RowIn In() const { return { colour.data(), sheen.data(), metal.data() }; }
    // The cells as PaintCellDeposit leaves them, one at a time.
    std::vector<PaintCell> OneByOne(int32_t count) const
    {
        std::vector<PaintCell> out = cells;
        for (int32_t i = 0; i < count; ++i)
            PaintCellDeposit(&out[static_cast<size_t>(i)], colour[static_cast<size_t>(i)],
                sheen[static_cast<size_t>(i)], metal[static_cast<size_t>(i)], &GetGammaTables());
        return out;
    }
};

// Cell i: its alpha and the deposit's from the caller, everything else drawn; one cell in eight takes
// the cell's own colour (an opaque cell keeps it), and deposit sheens keep their low bit at random
// (PaintCellDeposit drops it).
template<typename Alphas> Stretch MakeStretch(size_t n, uint32_t seed, const Alphas& alphas)
{
    Stretch s(n);
    uint32_t r = seed;
    for (size_t i = 0; i < n; ++i) {
        const auto [cellAlpha, depositAlpha] = alphas(i);
        PaintCell& cell = s.cells[i];
        cell.colour = (Next(&r) & 0x00FFFFFFu) | (cellAlpha << 24);
        cell.thickness = static_cast<uint16_t>(Next(&r));
        cell.sheen = static_cast<uint8_t>(Next(&r));
        cell.metal = static_cast<uint8_t>(Next(&r));
        const uint32_t rgb = Next(&r) % 8 == 0 ? cell.colour & 0x00FFFFFFu : Next(&r) & 0x00FFFFFFu;
        s.colour[i] = rgb | (depositAlpha << 24);
        s.sheen[i] = static_cast<uint8_t>(Next(&r));
        s.metal[i] = static_cast<uint8_t>(Next(&r));
    }
    return s;
}

void ExpectCells(const std::vector<PaintCell>& got, const std::vector<PaintCell>& expected, const Stretch& s)
{
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "cell " << i << ": " << std::hex << s.cells[i].colour << " sheen "
                                       << int { s.cells[i].sheen } << " metal " << int { s.cells[i].metal } << " under "
                                       << s.colour[i] << " sheen " << int { s.sheen[i] } << " metal "
                                       << int { s.metal[i] } << " gives " << got[i].colour << " / "
                                       << expected[i].colour;
}

} // namespace

TEST(CellDepositRows, WideFormLaysEveryPairOfAlphasAsTheOneCellDeposit)
{
#if defined(PX_CELL_DEPOSIT_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    // Sixteen cells (two groups) for every cell alpha and deposit alpha.
    constexpr size_t kCells = 256 * 256 * 16;
    const Stretch s = MakeStretch(kCells, 0xDE9051u, [](size_t i) {
        return std::pair<uint32_t, uint32_t> { static_cast<uint32_t>(i / 16 % 256), static_cast<uint32_t>(i / 4096) };
    });
    Stretch wide = s;
    EXPECT_EQ(static_cast<int32_t>(kCells),
        depositrows::RowAVX2(wide.cells.data(), s.In(), static_cast<int32_t>(kCells), &GetGammaTables()));
    ExpectCells(wide.cells, s.OneByOne(static_cast<int32_t>(kCells)), s);
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(CellDepositRows, WideFormMixesEveryPairOfChannelValues)
{
    // Cell value v and deposit value d in every channel, the sheen byte and the metal (the partial mix's
    // quotients come nearest to their integers over these), at alphas of the opaque and the partial mix.
#if defined(PX_CELL_DEPOSIT_AVX2)
    if (!ProcessorRunsAVX2())
        GTEST_SKIP() << "no AVX2 on this processor";
    struct Alphas {
        uint32_t cell, deposit;
    };
    const Alphas cases[] = { { 255, 1 }, { 255, 128 }, { 255, 254 }, { 1, 1 }, { 1, 254 }, { 100, 77 }, { 254, 1 },
        { 254, 254 }, { 17, 200 } };
    constexpr size_t kCells = 256 * 256;
    for (const Alphas& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cell << " under " << c.deposit);
        Stretch s(kCells);
        for (size_t i = 0; i < kCells; ++i) {
            const uint32_t v = static_cast<uint32_t>(i % 256), d = static_cast<uint32_t>(i / 256);
            s.cells[i] = { (c.cell << 24) | (v << 16) | (d << 8) | v, static_cast<uint16_t>(i), static_cast<uint8_t>(v),
                static_cast<uint8_t>(v) };
            s.colour[i] = (c.deposit << 24) | (d << 16) | (v << 8) | d;
            s.sheen[i] = static_cast<uint8_t>(d);
            s.metal[i] = static_cast<uint8_t>(d);
        }
        Stretch wide = s;
        depositrows::RowAVX2(wide.cells.data(), s.In(), static_cast<int32_t>(kCells), &GetGammaTables());
        ExpectCells(wide.cells, s.OneByOne(static_cast<int32_t>(kCells)), s);
    }
#else
    GTEST_SKIP() << "no AVX2 form on this target";
#endif
}

TEST(CellDepositRows, ChosenFormLaysEveryStretchLengthAndNothingPastIt)
{
    for (int32_t count = 0; count <= 28; ++count) {
        SCOPED_TRACE(count);
        const Stretch s = MakeStretch(static_cast<size_t>(count) + 8, 31u + static_cast<uint32_t>(count), [](size_t i) {
            return std::pair<uint32_t, uint32_t> { (i * 97) % 256, (i * 61 + 5) % 256 };
        });
        Stretch chosen = s;
        depositrows::Row(chosen.cells.data(), s.In(), count, &GetGammaTables());
        ExpectCells(chosen.cells, s.OneByOne(count), s);
    }
}
