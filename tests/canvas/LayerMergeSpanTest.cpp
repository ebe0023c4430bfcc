// The tile-by-tile merge against the row-by-row, pixel-by-pixel merge it replaced, kept here as the
// reference (both plan the run with the same shared planning): random stacks of painted layers in every blend mode,
// opacity, bump-blend mode and visibility, with missing tiles, normal and pass-through groups and backdrops, over sizes
// that end inside a tile, must give the same cells to the bit for every run of the stack.

#include "LayerTestSupport.h"

#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>
#include <canvas/LayerMergePlan.h>

#include <foundation/CMemBlock.h>
#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace reference {

using layermerge::IsGroupStart;
using layermerge::MergePlan;
using layermerge::PlanMerge;
using layermerge::ValidParent;

// The working state of one merge: the three rows, the row pointers that group markers redirect, and one
// cell cursor per layer of the run (made on first use).
class RunCompositor {
public:
    RunCompositor(CLayerBase* const* layers, int32_t count, int32_t width)
        : m_layers(layers)
        , m_count(count)
        , m_width(width)
        , m_tables(&GetGammaTables())
        , m_navs(static_cast<size_t>(count))
    {
    }

    // 0 or 5.
    int32_t Allocate()
    {
        const uint32_t n = static_cast<uint32_t>(m_width);
        if (!m_backdrop.SetSize(n, 1) || !m_merged.SetSize(n, 1) || !m_cells.SetSize(n, 1))
            return kResultOutOfMemory;
        return kResultOK;
    }

    // Composites row y of entries base..hi; the merged cells are left in Cells().
    void CompositeRow(int32_t y, int32_t base, int32_t lo, int32_t hi)
    {
        const size_t bytes = static_cast<size_t>(m_width) * sizeof(uint32_t);
        std::memset(m_backdrop.GetData(), 0, bytes);
        std::memset(m_merged.GetData(), 0, bytes);
        std::memset(static_cast<void*>(m_cells.GetData()), 0, static_cast<size_t>(m_width) * sizeof(PaintCell));
        m_a = m_backdrop.GetData();
        m_b = m_merged.GetData();
        m_open.clear();
        float m = 1.0f;
        for (int32_t i = base; i <= hi; ++i) {
            CLayerBase* layer = m_layers[i];
            if (!layer)
                continue;
            if (i < lo)
                Backdrop(i, y, &m);
            else if (layer->IsContentLayer())
                MergeContent(i, y, m);
            else if (layer->GetType() == kLayerTypeGroupEnd)
                OpenGroup(layer, &m);
            else if (IsGroupStart(layer))
                CloseGroup(i, y, &m);
        }
        PaintCell* cells = m_cells.GetData();
        for (int32_t x = 0; x < m_width; ++x)
            cells[x].colour = m_b[x];
    }

    const PaintCell* Cells() const { return m_cells.GetData(); }

private:
    // A group start's pass over the row: its mode's blend pair and its weight.
    struct Pass {
        LayerBlendPair pair;
        uint32_t weight;
    };
    // A group opened by its end marker in this row: the start's index, and whether the end lay in the
    // backdrop (then the group redirected the backdrop row, not the merged one).
    struct OpenGroupEntry {
        int32_t start;
        bool inBackdrop;
    };

    // An entry below the run composites into the backdrop row as the compositor would.
    void Backdrop(int32_t index, int32_t y, float* m)
    {
        CLayerBase* layer = m_layers[index];
        if (layer->IsContentLayer()) {
            if (CLayer* content = dynamic_cast<CLayer*>(layer))
                content->CompositeOnto(index, 0, m_width, y, m_a, *m);
            return;
        }
        uint32_t* before = m_a;
        layer->CompositeGroupMarkerRow(0, m_layers, m_count, index, 0, m_width, y, &m_a, m);
        if (layer->GetType() == kLayerTypeGroupEnd) {
            CLayerBase* start = ValidParent(m_layers, m_count, layer);
            if (start && (start->GetBlendMode() == kBlendPassThrough || m_a != before))
                m_open.push_back({ layer->GetParentGroup(), true });
        } else if (!m_open.empty() && m_open.back().start == index) {
            m_open.pop_back();
        }
    }

    // One pixel of a layer (or a group's row) at weight a / 256 into the merged row:
    //   q = a (p >> 8) in 8.24, skipped below alpha 1; source = min(q >> 24, 255) << 24 | (p & 0xFFFFFF);
    //   tmp = B[x] over A[x] (linear light); out = blend(tmp, source); B[x] = out over B[x].
    void FoldPixel(const Pass& pass, int32_t index, int32_t y, int32_t x, uint32_t p)
    {
        const uint32_t* a = m_a;
        const uint64_t q = static_cast<uint64_t>(pass.weight) * (p >> 8);
        if (q < (uint64_t { 1 } << 24))
            return;
        const uint64_t alpha = std::min<uint64_t>(q >> 24, 255);
        const uint32_t source = (static_cast<uint32_t>(alpha) << 24) | (p & CPixel::kColourMask);
        uint32_t tmp = a[x];
        CPixel::BlendOverGamma(tmp, m_b[x], m_tables);
        uint32_t out = 0;
        LayerBlendPixel(&pass.pair, &out, &tmp, &source, m_tables, DissolvePosition(m_width, y, index, x));
        CPixel::BlendOverGamma(m_b[x], out, m_tables);
    }

    CPaintCellNav* NavFor(int32_t index, CLayer* layer)
    {
        std::unique_ptr<CPaintCellNav>& nav = m_navs[static_cast<size_t>(index)];
        if (!nav)
            nav.reset(new (std::nothrow) CPaintCellNav(layer->GetCellMap(), nullptr));
        return nav.get();
    }

    // A content layer of the run: its colours through its blend mode (copy variant) into the merged row,
    // then its thickness, sheen, metal and wet flag into the merged cells through its bump-blend mode.
    void MergeContent(int32_t index, int32_t y, float m)
    {
        CLayer* layer = dynamic_cast<CLayer*>(m_layers[index]);
        if (!layer)
            return;
        const int32_t weight = LayerWeight(layer->GetOpacity(), m);
        if (weight <= 0 || !layer->IsVisible() || y >= layer->GetHeight())
            return;
        CPaintCellNav* nav = NavFor(index, layer);
        if (!nav)
            return;
        const int32_t columns = std::min(m_width, layer->GetWidth());
        Pass pass { {}, static_cast<uint32_t>(weight) };
        InitLayerBlendPair(&pass.pair);
        SelectLayerBlendProc(&pass.pair, layer->GetBlendMode(), kLayerOverCopy);
        SelectBumpCombineProc(&pass.pair, layer->GetBumpBlend());
        const uint32_t ua = pass.weight;
        PaintCell* merged = m_cells.GetData();
        // One walk does both passes, which touch different rows: the colour into B (FoldPixel), and the
        // relief into C: t = a x alpha, t8 = t >> 8, f = (t8 x 257 + (t >> 9)) >> 8 (0..256 at a = 256);
        // the flag follows the cell where (f a) >> 8 reaches 128; thickness = combine(C, (cell thickness
        // f) >> 8, t8); sheen (bits 1-7) and metal move toward the cell's by f, rounded.
        nav->Position(0, y);
        for (int32_t x = 0; x < columns; ++x) {
            const PaintCell* cell = nav->NextCell(1);
            if (!cell)
                continue;
            FoldPixel(pass, index, y, x, cell->colour);
            PaintCell& c = merged[x];
            const uint32_t t = ua * cell->Alpha();
            const uint32_t t8 = t >> 8;
            const uint32_t f = (t8 * 257u + (t >> 9)) >> 8;
            const uint32_t flag = ((f * ua) >> 8) < 128 ? c.Flag() : cell->Flag();
            const int32_t incoming = static_cast<int32_t>(((cell->thickness * f) >> 8) & 0xFFFFu);
            c.thickness = static_cast<uint16_t>(pass.pair.combine(c.thickness, incoming, static_cast<int32_t>(t8)));
            c.sheen = static_cast<uint8_t>((CellMove8(c.Sheen(), cell->Sheen(), f) & PaintCell::kSheenMask) | flag);
            c.metal = static_cast<uint8_t>(CellMove8(c.metal, cell->metal, f));
        }
    }

    // A group end: a pass-through group scales the weights of its content; any other group's content
    // composites into the group start's own row until the start closes it.
    void OpenGroup(CLayerBase* end, float* m)
    {
        CLayerBase* start = ValidParent(m_layers, m_count, end);
        if (!start)
            return;
        if (start->GetBlendMode() == kBlendPassThrough) {
            start->SetSavedOpacity(*m);
            *m *= start->GetOpacity();
            if (!start->IsVisible())
                *m = 0.0f;
        } else {
            uint32_t* row = start->GetBandRow(0);
            if (!row)
                return;
            start->SetBandLink(m_b, 0);
            std::memset(row, 0, static_cast<size_t>(m_width) * sizeof(uint32_t));
            m_b = row;
        }
        m_open.push_back({ end->GetParentGroup(), false });
    }

    // A group start whose end opened it in this row: a pass-through group restores the weight; any
    // other folds its row into the row outside it through its own mode. A group opened below the run
    // only gives the backdrop row back; a start whose end was not met changes nothing.
    void CloseGroup(int32_t index, int32_t y, float* m)
    {
        if (m_open.empty() || m_open.back().start != index)
            return;
        const bool inBackdrop = m_open.back().inBackdrop;
        m_open.pop_back();
        CLayerBase* start = m_layers[index];
        if (start->GetBlendMode() == kBlendPassThrough) {
            *m = start->GetSavedOpacity();
            return;
        }
        if (inBackdrop) {
            if (uint32_t* outer = start->GetBandLink(0))
                m_a = outer;
            return;
        }
        const uint32_t* row = m_b;
        m_b = start->GetBandLink(0);
        const int32_t weight = LayerWeight(start->GetOpacity(), *m);
        if (weight <= 0 || !start->IsVisible())
            return;
        Pass pass { {}, static_cast<uint32_t>(weight) };
        InitLayerBlendPair(&pass.pair);
        SelectLayerBlendProc(&pass.pair, start->GetBlendMode(), kLayerOverGamma);
        for (int32_t x = 0; x < m_width; ++x)
            FoldPixel(pass, index, y, x, row[x]);
    }

    CLayerBase* const* m_layers;
    int32_t m_count;
    int32_t m_width;
    const GammaTables* m_tables;
    CMemBlockT<uint32_t> m_backdrop;
    CMemBlockT<uint32_t> m_merged;
    CMemBlockT<PaintCell> m_cells;
    // The rows that layers composite into now: backdrop (A) and merged (B), redirected by groups.
    uint32_t* m_a { nullptr };
    uint32_t* m_b { nullptr };
    // The group starts opened by their end markers in this row, innermost last.
    std::vector<OpenGroupEntry> m_open;
    std::vector<std::unique_ptr<CPaintCellNav>> m_navs;
};

// The whole merge of the run lo..hi into target's cells, row by row (the target's properties are not
// set: only the cells are compared).
int32_t Composite(CLayer* target, CLayerBase* const* layers, int32_t count, int32_t lo, int32_t hi)
{
    MergePlan plan;
    if (int32_t result = PlanMerge(layers, count, lo, hi, &plan))
        return result;
    const int32_t width = target->GetWidth();
    RunCompositor run(layers, count, width);
    if (int32_t result = run.Allocate())
        return result;
    CPaintCellNav out(target->GetCellMap(), nullptr);
    for (int32_t y = 0; y < target->GetHeight(); ++y) {
        run.CompositeRow(y, plan.base, lo, hi);
        const PaintCell* cells = run.Cells();
        out.Position(0, y);
        for (int32_t x = 0; x < width; ++x)
            out.WriteCell(&cells[x]);
    }
    return kResultOK;
}

} // namespace reference

namespace {

using layertest::AllCells;
using layertest::LayerFixture;

struct Random {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// The stack shapes, bottom-up: P a paint layer, E a group end, S a group start (n normal, p pass-through).
enum class Shape { Flat, NormalGroup, PassThroughGroup, Nested };

// A random stack of one shape; the same seed builds the same stack.
class RandomStack {
public:
    RandomStack(Shape shape, uint32_t seed, int32_t width, int32_t height)
        : m_random { seed }
        , m_firstMode(seed * 6)
        , m_width(width)
        , m_height(height)
    {
        switch (shape) {
        case Shape::Flat: // P P P P P P
            for (int32_t i = 0; i < 6; ++i)
                Paint();
            break;
        case Shape::NormalGroup: // P E P P Sn P
        case Shape::PassThroughGroup: // P E P P Sp P
            Paint();
            Marker(kLayerTypeGroupEnd, 0);
            Paint();
            Paint();
            Marker(kLayerTypeGroupOpen, shape == Shape::NormalGroup ? GroupMode() : kBlendPassThrough);
            Paint();
            SetParent(1, 3, 4);
            break;
        case Shape::Nested: // E(outer p) P E(inner n) P P S(inner) P S(outer) P
            Marker(kLayerTypeGroupEnd, 0);
            Paint();
            Marker(kLayerTypeGroupEnd, 0);
            Paint();
            Paint();
            Marker(kLayerTypeGroupClosed, GroupMode());
            Paint();
            Marker(kLayerTypeGroupOpen, kBlendPassThrough);
            Paint();
            SetParent(0, 6, 7);
            SetParent(2, 4, 5);
            break;
        }
    }

    CLayerBase* const* Array() { return m_pointers.data(); }
    int32_t Count() const { return static_cast<int32_t>(m_pointers.size()); }
    CLayerBase* At(int32_t i) { return m_pointers[static_cast<size_t>(i)]; }

private:
    int32_t GroupMode()
    {
        const int32_t mode = static_cast<int32_t>(m_random.Below(kLayerBlendModeCount));
        return mode == kBlendPassThrough ? 0 : mode;
    }

    float Opacity()
    {
        static const float kOpacities[] = { 1.0f, 1.0f, 0.5f, 0.8125f, 0.3f, 0.0f };
        return kOpacities[m_random.Below(6)];
    }

    // A paint layer in a random mode, opacity, bump blend and visibility; a quarter of its tiles stay
    // missing, and its cells have any colour, alpha (0 included), thickness, sheen and metal.
    void Paint()
    {
        auto layer = std::make_unique<CLayer>();
        EXPECT_EQ(layer->SetSize(m_width, m_height), 0);
        // The modes follow on from the seed, so that the cases together cover every mode.
        layer->SetBlendMode(static_cast<int32_t>((m_firstMode + m_painted++) % kLayerBlendModeCount));
        layer->SetOpacity(Opacity());
        layer->SetBumpBlend(static_cast<int32_t>(m_random.Below(3)));
        layer->SetVisible(m_random.Below(8) != 0 ? 1 : 0);
        const uint32_t missing = m_random.Next();
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 0; y < m_height; ++y) {
            for (int32_t x = 0; x < m_width; ++x) {
                const int32_t tile = (y >> 7) * 3 + (x >> 7);
                if ((missing >> (tile % 16) & 3) == 0)
                    continue;
                const uint32_t alphaPick = m_random.Below(8);
                const uint32_t alpha = alphaPick == 0 ? 0 : alphaPick == 1 ? 255 : m_random.Below(256);
                const PaintCell cell { (alpha << 24) | (m_random.Next() & 0xFFFFFFu),
                    static_cast<uint16_t>(m_random.Next()), static_cast<uint8_t>(m_random.Next()),
                    static_cast<uint8_t>(m_random.Next()) };
                nav.WriteCellAt(x, y, &cell);
            }
        }
        Push(std::move(layer));
    }

    void Marker(int32_t type, int32_t mode)
    {
        auto marker = std::make_unique<CLayerBase>();
        marker->SetType(type);
        EXPECT_EQ(marker->SetSize(m_width, m_height), 0);
        marker->SetBlendMode(mode);
        marker->SetOpacity(Opacity());
        marker->SetVisible(m_random.Below(8) != 0 ? 1 : 0);
        Push(std::move(marker));
    }

    void SetParent(int32_t from, int32_t to, int32_t parent)
    {
        for (int32_t i = from; i <= to; ++i) {
            LayerGroupState state;
            At(i)->GetGroupState(&state);
            state.nParent = parent;
            At(i)->SetGroupState(&state);
        }
    }

    void Push(std::unique_ptr<CLayerBase> layer)
    {
        m_pointers.push_back(layer.get());
        m_layers.push_back(std::move(layer));
    }

    Random m_random;
    uint32_t m_firstMode;
    uint32_t m_painted { 0 };
    int32_t m_width;
    int32_t m_height;
    std::vector<std::unique_ptr<CLayerBase>> m_layers;
    std::vector<CLayerBase*> m_pointers;
};

// The index of the first differing cell, or -1.
int64_t FirstDifference(const std::vector<PaintCell>& a, const std::vector<PaintCell>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return static_cast<int64_t>(i);
    }
    return -1;
}

using MergeSpans = LayerFixture;

// Every run of every shape into a new layer (the paint layers of the cases take every mode): sizes that end one cell
// into a tile, end exactly on a tile, and are narrower than one tile.
TEST_F(MergeSpans, EveryRunMatchesTheRowByRowMerge)
{
    struct Case {
        Shape shape;
        int32_t width;
        int32_t height;
        uint32_t seed;
    };
    const Case cases[] = {
        { Shape::Flat, 129, 130, 1 },
        { Shape::NormalGroup, 129, 130, 2 },
        { Shape::PassThroughGroup, 129, 130, 3 },
        { Shape::Nested, 129, 130, 4 },
        { Shape::Nested, 256, 20, 5 },
        { Shape::NormalGroup, 40, 257, 6 },
    };
    for (const Case& c : cases) {
        RandomStack stack(c.shape, c.seed, c.width, c.height);
        for (int32_t lo = 0; lo < stack.Count(); ++lo) {
            for (int32_t hi = lo + 1; hi < stack.Count(); ++hi) {
                const std::string what
                    = "seed " + std::to_string(c.seed) + " run " + std::to_string(lo) + ".." + std::to_string(hi);
                CLayer expected;
                CLayer actual;
                ASSERT_EQ(expected.SetSize(c.width, c.height), 0);
                ASSERT_EQ(actual.SetSize(c.width, c.height), 0);
                const int32_t want = reference::Composite(&expected, stack.Array(), stack.Count(), lo, hi);
                ASSERT_EQ(CompositeLayerInto(&actual, stack.Array(), stack.Count(), lo, hi, nullptr), want) << what;
                EXPECT_EQ(FirstDifference(AllCells(expected), AllCells(actual)), -1) << what;
            }
        }
    }
}

// Merge down and merge all write into a layer of the run itself: each span is read whole before it is
// written, so the result is the same as into a separate layer.
TEST_F(MergeSpans, TargetInsideTheRunMatches)
{
    struct Case {
        Shape shape;
        int32_t lo;
        int32_t hi;
    };
    const Case cases[] = {
        { Shape::Flat, 2, 3 },
        { Shape::Flat, 0, 5 },
        { Shape::NormalGroup, 0, 5 },
        { Shape::Nested, 1, 8 },
    };
    for (const Case& c : cases) {
        RandomStack expectedStack(c.shape, 11, 200, 140);
        RandomStack actualStack(c.shape, 11, 200, 140);
        auto* expected = dynamic_cast<CLayer*>(expectedStack.At(c.lo));
        auto* actual = dynamic_cast<CLayer*>(actualStack.At(c.lo));
        ASSERT_TRUE(expected && actual);
        ASSERT_EQ(reference::Composite(expected, expectedStack.Array(), expectedStack.Count(), c.lo, c.hi), kResultOK);
        ASSERT_EQ(CompositeLayerInto(actual, actualStack.Array(), actualStack.Count(), c.lo, c.hi, nullptr), kResultOK);
        EXPECT_EQ(FirstDifference(AllCells(*expected), AllCells(*actual)), -1) << c.lo << ".." << c.hi;
    }
}

} // namespace
