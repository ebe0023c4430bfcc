// The smear's row loops: the AVX2 and AVX-512 forms give the baseline's cells bit for bit (every weight over a
// table of cell pairs that reaches each branch of the cell mix, and deposit rows over a table of dab
// positions, radii and strengths, also over their columns inside the disc alone), and the row forms
// give what the per-cell loops they replaced gave, also with the pick-up's last cells of several rows
// taken together.

#include <imaging/SimdForms.h>
#include <tools/CToolBase.h>
#include <tools/SmearRows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace smearrows;

const PaintCell kMarker { 0x003476EFu, 0xFFFF, 0x4F, 0x21 };

// Cells that reach every branch of PaintCellLerp256: bare (with and without a colour word), partly
// and fully covered, the same colour at other alphas, wet flags, extreme thickness, sheen and metal.
std::vector<PaintCell> CellKinds()
{
    return { { 0, 0, 0, 0 }, { 0x00FF8040u, 7, 0x81, 3 }, { 0xFFD02818u, 600, 0x81, 0 },
        { 0x80D02818u, 65535, 0xFE, 255 }, { 0x01D02818u, 0, 0x01, 1 }, { 0xFF1830C0u, 40, 0x40, 64 },
        { 0x8030A040u, 0, 0x20, 0 }, { 0xFFFFFFFFu, 65535, 0xFF, 255 }, { 0x7F000000u, 1, 0x00, 128 }, kMarker };
}

// The pick-up's and the deposit's pure per-cell forms, as the smear ran them cell by cell.
void PickUpPerCell(PaintCell* patch, const PaintCell* source, int32_t count, uint32_t weight)
{
    for (int32_t i = 0; i < count; ++i) {
        const PaintCell from = source ? source[i] : PaintCell {};
        if (patch[i] == kMarker)
            patch[i] = from;
        else
            PaintCellLerp256(&patch[i], &from, weight);
    }
}

int32_t NearestOf(float x)
{
    return static_cast<int32_t>(std::lround(x)); // halves away from zero, like the tool's rounding
}

// The dab's centre and radius as the tool had them, the rest from row.
void DepositPerCell(PaintCell* cells, const PaintCell* patch, int32_t x0, int32_t count, float centreX, float h,
    const SDepositRow& row, SMixedColumns* mixed)
{
    for (int32_t x = x0; x < x0 + count; ++x) {
        const float qx = (static_cast<float>(x) - centreX) / h;
        const float q = qx * qx + row.qyy;
        if (q >= 1.0f)
            continue;
        const float s = std::min(1.0f, row.deposit * row.falloff[std::clamp(NearestOf(q * 9999.0f), 0, 9999)]);
        const PaintCell& carried = patch[x - x0];
        if (!(s > 0) || carried == kMarker)
            continue;
        PaintCellLerp256(&cells[x - x0], &carried, static_cast<uint32_t>(NearestOf(256.0f * s)));
        mixed->left = std::min(mixed->left, x);
        mixed->right = std::max(mixed->right, x);
    }
}

// Every ordered pair of cell kinds, repeated so that each kind meets each other in every lane.
void PairRows(std::vector<PaintCell>* a, std::vector<PaintCell>* b)
{
    const std::vector<PaintCell> kinds = CellKinds();
    for (const PaintCell& x : kinds)
        for (const PaintCell& y : kinds)
            for (int32_t lane = 0; lane < 3; ++lane) {
                a->push_back(x);
                b->push_back(y);
            }
}

struct DepositCase {
    float centreX, h, qy, deposit;
    int32_t x0, count;
};

std::vector<PaintCell> RandomCells(std::mt19937& random, int32_t count)
{
    const std::vector<PaintCell> kinds = CellKinds();
    std::vector<PaintCell> cells(static_cast<size_t>(count));
    for (PaintCell& c : cells) {
        if (random() % 3 == 0) {
            c = kinds[random() % kinds.size()];
        } else {
            const uint32_t r = static_cast<uint32_t>(random());
            c = { r, static_cast<uint16_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()) };
        }
    }
    return cells;
}

using PickUpForm = int32_t (*)(PaintCell*, const PaintCell*, int32_t, uint32_t, PaintCell);
using DepositForm = int32_t (*)(PaintCell*, const PaintCell*, int32_t, int32_t, const SDepositRow&, SMixedColumns*);

// The wide forms that take groups of cells with a masked last group, the least row each takes, for
// the processor running the tests.
struct GroupForm {
    const char* name;
    PickUpForm pickUp;
    DepositForm deposit;
    int32_t least;
};

std::vector<GroupForm> GroupForms()
{
    std::vector<GroupForm> forms;
#if defined(PX_SMEAR_ROWS_AVX2)
    if (ProcessorRunsAVX2())
        forms.push_back({ "AVX2 words", &PickUpRowWordsAVX2, &DepositRowWordsAVX2, 16 });
#endif
#if defined(PX_SMEAR_ROWS_AVX512)
    if (ProcessorRunsAVX512()) {
        forms.push_back({ "AVX-512", &PickUpRowAVX512, &DepositRowAVX512, 16 });
        forms.push_back({ "AVX-512 words", &PickUpRowWordsAVX512, &DepositRowWordsAVX512, 32 });
    }
#endif
    return forms;
}

} // namespace

TEST(SmearRows, PickUpFormsAgreeForEveryWeightAndCellPair)
{
    std::vector<PaintCell> patch, source;
    PairRows(&patch, &source);
    const int32_t count = static_cast<int32_t>(patch.size());
    for (uint32_t w = 0; w <= 256; ++w) {
        for (const bool bare : { false, true }) {
            std::vector<PaintCell> expected = patch, base = patch, wide = patch;
            const PaintCell* from = bare ? nullptr : source.data();
            PickUpPerCell(expected.data(), from, count, w);
            PickUpRowBaseline(base.data(), from, count, w, kMarker);
            ASSERT_TRUE(base == expected) << "weight " << w;
            PickUpRow(wide.data(), from, count, w, kMarker);
            ASSERT_TRUE(wide == expected) << "weight " << w;
#if defined(PX_SMEAR_ROWS_AVX2)
            if (ProcessorRunsAVX2()) {
                std::vector<PaintCell> avx = patch;
                const int32_t done = PickUpRowAVX2(avx.data(), from, count, w, kMarker);
                EXPECT_EQ(done, count >= 8 ? count : 0);
                for (int32_t i = 0; i < done; ++i)
                    ASSERT_TRUE(avx[static_cast<size_t>(i)] == expected[static_cast<size_t>(i)])
                        << "weight " << w << " cell " << i;
            }
#endif
            // Every length from a group up to the whole row, so the last group overlaps the groups
            // before it at every offset; a row shorter than a group is left alone.
            for (const GroupForm& form : GroupForms()) {
                for (int32_t length : { 16, 17, 23, 31, 32, 33, 47, 63, 64, 65, 95, count }) {
                    if (length < form.least)
                        continue;
                    std::vector<PaintCell> avx = patch;
                    ASSERT_EQ(form.pickUp(avx.data(), from, length, w, kMarker), length) << form.name;
                    std::vector<PaintCell> part = patch;
                    PickUpPerCell(part.data(), from, length, w);
                    ASSERT_TRUE(avx == part) << form.name << " weight " << w << " length " << length;
                }
                std::vector<PaintCell> avx = patch;
                EXPECT_EQ(form.pickUp(avx.data(), from, form.least - 1, w, kMarker), 0) << form.name;
                EXPECT_TRUE(avx == patch) << form.name;
            }
        }
    }
}

TEST(SmearRows, GroupFormsMoveEveryChannelPairByEveryWeight)
{
    // Every pair of values 0..255 of each 8-bit channel (alpha 0 on either side, equal colours on the
    // diagonal, thickness at x 257 from 0 to 65,535) at every weight; then every thickness against the
    // extremes and the halves of its range, where the product passes 16 bits.
    auto cell = [](uint32_t v, uint32_t thickness) {
        return PaintCell { CPixel::Pack(v, v, 255 - v, v ^ 0x5Au), static_cast<uint16_t>(thickness),
            static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v) };
    };
    std::vector<PaintCell> carried, taken;
    for (uint32_t x = 0; x < 256; ++x)
        for (uint32_t y = 0; y < 256; ++y) {
            carried.push_back(cell(x, x * 257));
            taken.push_back(cell(y, y * 257));
        }
    std::vector<PaintCell> thick, thin;
    for (uint32_t t = 0; t < 65536; ++t)
        for (uint32_t other : { 0u, 1u, 255u, 256u, 32767u, 32768u, 65534u, 65535u }) {
            thick.push_back(cell(t & 255, t));
            thin.push_back(cell(200, other));
        }
    const std::vector<GroupForm> forms = GroupForms();
    for (uint32_t w = 0; w <= 256; ++w) {
        const bool sweepThickness = w == 1 || w == 127 || w == 128 || w == 255 || w == 256;
        for (const auto& [patch, source] : { std::pair { &carried, &taken }, std::pair { &thick, &thin } }) {
            if (patch == &thick && !sweepThickness)
                continue;
            const int32_t count = static_cast<int32_t>(patch->size());
            std::vector<PaintCell> expected = *patch, wide(patch->size());
            PickUpRowBaseline(expected.data(), source->data(), count, w, kMarker);
            for (const GroupForm& form : forms) {
                std::copy(patch->begin(), patch->end(), wide.begin());
                ASSERT_EQ(form.pickUp(wide.data(), source->data(), count, w, kMarker), count);
                if (wide == expected)
                    continue;
                const size_t first = static_cast<size_t>(
                    std::mismatch(wide.begin(), wide.end(), expected.begin()).first - wide.begin());
                FAIL() << form.name << " weight " << w << " cell " << first;
            }
        }
    }
}

TEST(SmearRows, DepositFormsAgreeOverATableOfDabs)
{
    // Centres on and between columns, radii from the smallest dab up, strengths that saturate, that
    // round some weights to 0 and that deposit nothing; rows through the middle, near the edge and
    // outside the disc; stretches of every length up to a tile and starting anywhere, also wholly on one
    // side of the centre.
    const float* falloff = CToolBase::GetBrushFalloffTable();
    std::vector<DepositCase> cases;
    for (float h : { 1.5f, 4.0f, 32.0f, 33.5f, 128.0f })
        for (float deposit : { 0.0f, 0.0015f, 0.1f, 0.4706f, 3.0f })
            for (float qy : { 0.0f, 0.5f, 0.999f, 1.2f })
                cases.push_back(
                    { 100.3f + h / 7, h, qy, deposit, 100 - static_cast<int32_t>(h), 1 + static_cast<int32_t>(2 * h) });
    cases.push_back({ 64.5f, 32.0f, 0.25f, 0.9f, 0, 128 });
    cases.push_back({ 0.0f, 32.0f, 0.1f, 0.2f, -33, 67 });
    cases.push_back({ 127.0f, 128.0f, 0.0f, 1.0f, 0, 7 });
    cases.push_back({ 20.0f, 32.0f, 0.3f, 0.5f, 30, 40 });
    std::mt19937 random(75u);
    for (const DepositCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " deposit " << c.deposit << " qy " << c.qy);
        std::vector<float> terms(static_cast<size_t>(c.count));
        for (int32_t x = c.x0; x < c.x0 + c.count; ++x) {
            const float qx = (static_cast<float>(x) - c.centreX) / c.h;
            terms[static_cast<size_t>(x - c.x0)] = qx * qx;
        }
        const SDepositRow row { terms.data(), c.x0, c.qy * c.qy, c.deposit, falloff, kMarker, nullptr };
        const std::vector<PaintCell> cells = RandomCells(random, c.count), patch = RandomCells(random, c.count);
        std::vector<PaintCell> expected = cells, wide = cells;
        SMixedColumns expectedMixed, wideMixed;
        DepositPerCell(expected.data(), patch.data(), c.x0, c.count, c.centreX, c.h, row, &expectedMixed);
        DepositRow(wide.data(), patch.data(), c.x0, c.count, row, &wideMixed);
        EXPECT_TRUE(wide == expected);
        EXPECT_EQ(wideMixed.left, expectedMixed.left);
        EXPECT_EQ(wideMixed.right, expectedMixed.right);
        std::vector<PaintCell> base = cells;
        SMixedColumns baseMixed;
        DepositRowBaseline(base.data(), patch.data(), c.x0, c.count, row, &baseMixed);
        EXPECT_TRUE(base == expected);
        EXPECT_EQ(baseMixed.left, expectedMixed.left);
        EXPECT_EQ(baseMixed.right, expectedMixed.right);
        // Each wide form on its own (done cells, then the baseline for the rest, as DepositRow runs it).
        using WideForm
            = int32_t (*)(PaintCell*, const PaintCell*, int32_t, int32_t, const SDepositRow&, SMixedColumns*);
        std::vector<WideForm> forms;
#if defined(PX_SMEAR_ROWS_AVX2)
        if (ProcessorRunsAVX2())
            forms.push_back(&DepositRowAVX2);
#endif
        for (const GroupForm& form : GroupForms())
            forms.push_back(form.deposit);
        // Each with its weights worked out and with them looked up in the strength's table.
        std::vector<int16_t> table(kWeightEntries);
        DepositWeightTable(c.deposit, falloff, table.data());
        const SDepositRow tabled { row.columnTerms, row.termsLeft, row.qyy, row.deposit, falloff, kMarker,
            table.data() };
        for (const WideForm form : forms)
            for (const SDepositRow* r : { &row, &tabled }) {
                std::vector<PaintCell> one = cells;
                SMixedColumns oneMixed;
                const int32_t done = form(one.data(), patch.data(), c.x0, c.count, *r, &oneMixed);
                DepositRowBaseline(one.data() + done, patch.data() + done, c.x0 + done, c.count - done, *r, &oneMixed);
                EXPECT_TRUE(one == expected) << (r == &row ? "worked out" : "looked up");
                EXPECT_EQ(oneMixed.left, expectedMixed.left);
                EXPECT_EQ(oneMixed.right, expectedMixed.right);
            }
        // The columns from the first inside the disc to the last, and a deposit over them alone laying
        // the whole row's cells and mixed columns.
        int32_t first = c.x0 + c.count, last = c.x0 - 1, centre = c.x0 - 1;
        for (int32_t x = c.x0; x < c.x0 + c.count; ++x) {
            const float qx = (static_cast<float>(x) - c.centreX) / c.h;
            centre = qx <= 0 ? x : centre;
            if (qx * qx + row.qyy < 1.0f) {
                first = std::min(first, x);
                last = x;
            }
        }
        EXPECT_EQ(RowTouchesDisc(c.x0, c.count, row), last >= first);
        // Found from any guess: the centre, the row's ends, before and past it, a run inside the disc's.
        int32_t from = 0, end = 0;
        const std::pair<int32_t, int32_t> guesses[]
            = { { centre, centre + 1 }, { c.x0, c.x0 + c.count }, { c.x0 - 50, c.x0 - 40 },
                  { c.x0 + c.count + 9, c.x0 + c.count + 20 }, { (c.x0 + centre) / 2, centre + 2 } };
        for (const auto& [guessFirst, guessEnd] : guesses) {
            from = guessFirst;
            end = guessEnd;
            DiscColumns(c.x0, c.count, centre, row, &from, &end);
            if (last >= first) {
                EXPECT_EQ(from, first) << "guess " << guessFirst;
                EXPECT_EQ(end, last + 1) << "guess " << guessFirst;
            } else {
                EXPECT_EQ(from, end) << "guess " << guessFirst;
            }
        }
        std::vector<PaintCell> inside = cells;
        SMixedColumns insideMixed;
        DepositRow(inside.data() + (from - c.x0), patch.data() + (from - c.x0), from, end - from, row, &insideMixed);
        EXPECT_TRUE(inside == expected);
        EXPECT_EQ(insideMixed.left, expectedMixed.left);
        EXPECT_EQ(insideMixed.right, expectedMixed.right);
    }
}

TEST(SmearRows, DepositFormsRoundIndicesAndWeightsAtTheirHalvesAsTheBaseline)
{
    // Squared distances whose index q x 9999 is the float just below 0.5 (index 0), 0.5, 1.5, 2.5 and
    // 9998.5 (halves round up), and falloff entries whose weight 256 s is just below 0.5 (0, kept but
    // counted as mixed), 0.5, 1.5 and 2.5, over a falloff whose neighbouring entries differ, so that an
    // index or weight one off changes a cell: every group form, with its weights worked out and looked
    // up, lays the baseline's cells and mixed columns.
    const float halves[] = { 0x1.a378eap-15f, 0x1.a378ecp-15f, 0x1.a378e8p-15f, 0x1.3a9abp-13f, 0x1.062b94p-12f,
        0x1.fff972p-1f, 5.0f / 9999.0f, 6.0f / 9999.0f, 7.0f / 9999.0f, 8.0f / 9999.0f, 0.0f };
    std::vector<float> falloff(10000);
    for (size_t i = 0; i < falloff.size(); ++i)
        falloff[i] = static_cast<float>((i * 37) % 11 + 1) / 12.0f;
    falloff[5] = 0.49999997f / 256.0f;
    falloff[6] = 0.5f / 256.0f;
    falloff[7] = 1.5f / 256.0f;
    falloff[8] = 2.5f / 256.0f;
    constexpr int32_t kCount = 75;
    std::vector<float> terms(kCount);
    for (size_t x = 0; x < terms.size(); ++x)
        terms[x] = halves[(x * 3) % std::size(halves)];
    std::mt19937 random(7504u);
    const std::vector<PaintCell> cells = RandomCells(random, kCount), patch = RandomCells(random, kCount);
    std::vector<int16_t> table(kWeightEntries);
    DepositWeightTable(1.0f, falloff.data(), table.data());
    for (const int16_t* weights : std::array<const int16_t*, 2> { nullptr, table.data() }) {
        const SDepositRow row { terms.data(), 0, 0.0f, 1.0f, falloff.data(), kMarker, weights };
        std::vector<PaintCell> expected = cells;
        SMixedColumns expectedMixed;
        DepositRowBaseline(expected.data(), patch.data(), 0, kCount, row, &expectedMixed);
        for (const GroupForm& form : GroupForms()) {
            std::vector<PaintCell> wide = cells;
            SMixedColumns wideMixed;
            ASSERT_EQ(form.deposit(wide.data(), patch.data(), 0, kCount, row, &wideMixed), kCount);
            EXPECT_TRUE(wide == expected) << form.name << (weights ? " looked up" : " worked out");
            EXPECT_EQ(wideMixed.left, expectedMixed.left) << form.name;
            EXPECT_EQ(wideMixed.right, expectedMixed.right) << form.name;
        }
    }
}

TEST(SmearRows, GroupFormsDepositRowsLongerThanSixteenBitColumns)
{
    // Rows past 32,768 and 65,536 cells (the widest form keeps a row's columns in 16-bit lanes and
    // takes a longer row in stretches), every cell inside the disc, the mixed columns reaching both
    // ends and cells past the stretch edges mixed or not: each group form lays the baseline's cells
    // and mixed columns.
    std::mt19937 random(7505u);
    const float* falloff = CToolBase::GetBrushFalloffTable();
    for (const int32_t count : { 32800, 32801, 65536 + 77 }) {
        SCOPED_TRACE(testing::Message() << "length " << count);
        std::vector<float> terms(static_cast<size_t>(count));
        for (size_t x = 0; x < terms.size(); ++x)
            terms[x] = static_cast<float>(x % 997) / 2000.0f;
        const std::vector<PaintCell> cells = RandomCells(random, count);
        std::vector<PaintCell> patch = RandomCells(random, count);
        // Carried cells at both ends, so that the mixed columns are the row's first and last.
        patch.front() = patch.back() = CellKinds()[2];
        const SDepositRow row { terms.data(), 40, 0.0f, 0.7353f, falloff, kMarker, nullptr };
        std::vector<PaintCell> expected = cells;
        SMixedColumns expectedMixed;
        DepositRowBaseline(expected.data(), patch.data(), 40, count, row, &expectedMixed);
        ASSERT_EQ(expectedMixed.left, 40);
        ASSERT_EQ(expectedMixed.right, 40 + count - 1);
        for (const GroupForm& form : GroupForms()) {
            std::vector<PaintCell> wide = cells;
            SMixedColumns wideMixed;
            ASSERT_EQ(form.deposit(wide.data(), patch.data(), 40, count, row, &wideMixed), count);
            EXPECT_TRUE(wide == expected) << form.name;
            EXPECT_EQ(wideMixed.left, expectedMixed.left) << form.name;
            EXPECT_EQ(wideMixed.right, expectedMixed.right) << form.name;
        }
    }
}

TEST(SmearRows, AWeightTableHoldsTheWeightOfEveryFalloffIndex)
{
    // Strengths that deposit nothing, round every weight to 0, stay below 1 everywhere, reach 1 near
    // the centre, and saturate: every entry is nearest(256 min(1, K F)), or -1 where that is not above 0
    // (the falloff's last entries fall below 0); the padding entry is 0.
    const float* falloff = CToolBase::GetBrushFalloffTable();
    for (const float deposit : { 0.0f, 0.0015f, 0.1f, 0.4706f, 0.7353f, 1.0f, 3.0f }) {
        std::vector<int16_t> table(kWeightEntries, 99);
        DepositWeightTable(deposit, falloff, table.data());
        int32_t negative = 0;
        for (int32_t i = 0; i < kWeightEntries - 1; ++i) {
            const float s = std::min(1.0f, deposit * falloff[i]);
            const int32_t expected = s > 0 ? NearestOf(256.0f * s) : -1;
            ASSERT_EQ(table[static_cast<size_t>(i)], expected) << "strength " << deposit << " index " << i;
            negative += expected < 0 ? 1 : 0;
        }
        EXPECT_EQ(table.back(), 0);
        EXPECT_GT(negative, 0) << deposit;
    }
}

TEST(SmearRows, ChosenFormsGiveThePerCellLoopsOnEveryRowLength)
{
    // The row forms the smear calls split a row between the widest form and the narrower ones (a last
    // few cells past the groups of thirty-two go to the baseline), and the widest deposit takes its
    // groups in batches of eight: every length up to four groups and more, and the lengths around a
    // whole batch, picked up at weights with and without the whole-copy and keep cases and deposited
    // across a disc with the weights worked out and looked up, gives the per-cell loops' cells and mixed
    // columns.
    std::mt19937 random(7502u);
    const float* falloff = CToolBase::GetBrushFalloffTable();
    std::vector<int16_t> table(kWeightEntries);
    DepositWeightTable(0.7353f, falloff, table.data());
    std::vector<int32_t> lengths;
    for (int32_t count = 1; count <= 140; ++count)
        lengths.push_back(count);
    for (int32_t count = 250; count <= 266; ++count)
        lengths.push_back(count);
    for (const int32_t count : lengths) {
        SCOPED_TRACE(testing::Message() << "length " << count);
        const std::vector<PaintCell> patch = RandomCells(random, count), source = RandomCells(random, count);
        for (const uint32_t w : { 0u, 1u, 77u, 255u, 256u }) {
            std::vector<PaintCell> expected = patch, chosen = patch;
            PickUpPerCell(expected.data(), source.data(), count, w);
            PickUpRow(chosen.data(), source.data(), count, w, kMarker);
            ASSERT_TRUE(chosen == expected) << "weight " << w;
        }
        const float centre = 10.5f + static_cast<float>(count) / 2.0f, h = static_cast<float>(count) / 2.0f + 1.0f;
        std::vector<float> terms(static_cast<size_t>(count));
        for (int32_t x = 0; x < count; ++x) {
            const float qx = (static_cast<float>(x + 10) - centre) / h;
            terms[static_cast<size_t>(x)] = qx * qx;
        }
        const SDepositRow row { terms.data(), 10, 0.09f, 0.7353f, falloff, kMarker, nullptr };
        const std::vector<PaintCell> cells = RandomCells(random, count);
        std::vector<PaintCell> expected = cells;
        SMixedColumns expectedMixed;
        DepositPerCell(expected.data(), patch.data(), 10, count, centre, h, row, &expectedMixed);
        for (const int16_t* weights : std::array<const int16_t*, 2> { nullptr, table.data() }) {
            const SDepositRow way { terms.data(), 10, 0.09f, 0.7353f, falloff, kMarker, weights };
            std::vector<PaintCell> chosen = cells;
            SMixedColumns chosenMixed;
            DepositRow(chosen.data(), patch.data(), 10, count, way, &chosenMixed);
            ASSERT_TRUE(chosen == expected) << (weights ? "looked up" : "worked out");
            EXPECT_EQ(chosenMixed.left, expectedMixed.left);
            EXPECT_EQ(chosenMixed.right, expectedMixed.right);
        }
    }
}

TEST(SmearRows, RowsPickedUpWithTheirTailsSetAsideGiveThePerCellLoop)
{
    // A band of rows of lengths around whole groups (the few cells past them set aside and picked up
    // with other rows' at thirty-two, or at the band's end), some rows with no source (empty cells),
    // in the middle of a patch that the pick-up must not touch outside the rows: every cell as the
    // per-cell loop leaves it, at weights that keep, mix and replace.
    const int32_t lengths[] = { 1, 2, 31, 32, 33, 34, 35, 64, 65, 66, 67, 97, 98, 130, 258, 65, 66, 33 };
    constexpr int32_t kStride = 300;
    std::mt19937 random(7503u);
    for (const int32_t rowCount : { 1, 3, 16, 17, 40 }) {
        const std::vector<PaintCell> patch = RandomCells(random, rowCount * kStride),
                                     source = RandomCells(random, rowCount * kStride);
        for (const uint32_t w : { 0u, 77u, 254u }) {
            SCOPED_TRACE(testing::Message() << "rows " << rowCount << " weight " << w);
            std::vector<PaintCell> expected = patch;
            std::vector<SPickUpPiece> pieces;
            for (int32_t y = 0; y < rowCount; ++y) {
                const int32_t count = lengths[static_cast<size_t>(y) % std::size(lengths)];
                const size_t at = static_cast<size_t>(y) * kStride + static_cast<size_t>(y % 5);
                const PaintCell* from = y % 7 == 3 ? nullptr : source.data() + at;
                PickUpPerCell(expected.data() + at, from, count, w);
                pieces.push_back({ nullptr, from, count });
            }
            // Row by row (batch 0), and the rows handed over a few at a time (Rows), fewer and more than
            // the widest form takes in one call.
            for (const size_t batch : { 0, 1, 5, 17, 40 }) {
                std::vector<PaintCell> rows = patch;
                std::vector<SPickUpPiece> band = pieces;
                for (size_t y = 0; y < band.size(); ++y)
                    band[y].patch = rows.data() + y * kStride + y % 5;
                PickUpTails tails(w, kMarker);
                for (size_t y = 0; y < band.size(); y += std::max<size_t>(batch, 1)) {
                    if (batch == 0)
                        tails.Row(band[y].patch, band[y].source, band[y].count);
                    else
                        tails.Rows(band.data() + y, static_cast<int32_t>(std::min(batch, band.size() - y)));
                }
                tails.Flush();
                if (rows == expected)
                    continue;
                const size_t first = static_cast<size_t>(
                    std::mismatch(rows.begin(), rows.end(), expected.begin()).first - rows.begin());
                FAIL() << "batch " << batch << " row " << first / kStride << " column " << first % kStride;
            }
        }
    }
}

TEST(SmearRows, RowsLaidTogetherGiveEachRowLaidAlone)
{
    // A band of deposit rows handed over together (DepositRows) lays what each row laid by DepositRow
    // lays: rows of lengths around whole groups (a batch of table reads then spans rows, and a row's
    // last masked group follows its own groups), rows too short for the widest form, rows crossing
    // the disc's edge or lying outside it, each with its own vertical term and its own mixed record
    // (some already holding columns), weights worked out and looked up, bands of one row to more than
    // one call's worth.
    const int32_t lengths[] = { 66, 1, 33, 64, 17, 32, 130, 34, 65, 2, 31, 97, 35, 258, 67 };
    const float qys[] = { 0.0f, 0.9f, 0.35f, 1.2f, 0.6f, 0.999f, 0.1f };
    constexpr int32_t kStride = 300, kLeft = 10;
    const float* falloff = CToolBase::GetBrushFalloffTable();
    std::vector<int16_t> table(kWeightEntries);
    DepositWeightTable(0.7353f, falloff, table.data());
    const float centre = kLeft + 130.5f, h = 131.0f;
    std::vector<float> terms(kStride);
    for (int32_t x = 0; x < kStride; ++x) {
        const float qx = (static_cast<float>(x + kLeft) - centre) / h;
        terms[static_cast<size_t>(x)] = qx * qx;
    }
    std::mt19937 random(7506u);
    for (const int32_t rowCount : { 1, 7, 16, 17, 40 }) {
        const std::vector<PaintCell> cells = RandomCells(random, rowCount * kStride),
                                     patch = RandomCells(random, rowCount * kStride);
        for (const int16_t* weights : std::array<const int16_t*, 2> { nullptr, table.data() }) {
            SCOPED_TRACE(testing::Message() << "rows " << rowCount << (weights ? " looked up" : " worked out"));
            SDepositRow row { terms.data(), kLeft, 0.0f, 0.7353f, falloff, kMarker, weights };
            std::vector<PaintCell> expected = cells, laid = cells;
            std::vector<SMixedColumns> expectedMixed(static_cast<size_t>(rowCount)), laidMixed;
            std::vector<SDepositPiece> pieces;
            for (int32_t y = 0; y < rowCount; ++y) {
                const size_t k = static_cast<size_t>(y);
                const int32_t count = lengths[k % std::size(lengths)];
                // Rows start at several columns: around the centre and at the box's left.
                const int32_t x0 = kLeft + (count >= 250 ? 0 : static_cast<int32_t>((k * 37) % 40) + 100 - count / 2);
                const float qy = qys[k % std::size(qys)];
                if (y % 4 == 1)
                    expectedMixed[k] = { 150, 151 };
                const size_t at = k * kStride + static_cast<size_t>(x0 - kLeft);
                row.qyy = qy * qy;
                DepositRow(expected.data() + at, patch.data() + at, x0, count, row, &expectedMixed[k]);
                pieces.push_back({ laid.data() + at, patch.data() + at, x0, count, qy * qy, nullptr });
            }
            laidMixed = std::vector<SMixedColumns>(expectedMixed.size());
            for (size_t k = 0; k < laidMixed.size(); ++k) {
                if (k % 4 == 1)
                    laidMixed[k] = { 150, 151 };
                pieces[k].mixed = &laidMixed[k];
            }
            row.qyy = 5.0f; // every piece's own term is read, never the row's
            DepositRows(pieces.data(), rowCount, row);
            EXPECT_TRUE(laid == expected);
            for (size_t k = 0; k < laidMixed.size(); ++k) {
                EXPECT_EQ(laidMixed[k].left, expectedMixed[k].left) << "row " << k;
                EXPECT_EQ(laidMixed[k].right, expectedMixed[k].right) << "row " << k;
            }
        }
    }
}
