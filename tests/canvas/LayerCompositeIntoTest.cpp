// Flattening a run of the stack into one paint layer: golden cells on small stacks (two layers, groups
// with and without pass-through, a backdrop), every blend mode against the per-pixel rule, the relief
// quantities through the three bump-blend modes, and the result codes, locks and the target's
// properties.

#include "LayerTestSupport.h"

#include <canvas/CLayer.h>
#include <canvas/LayerBlendPair.h>
#include <canvas/LayerCompositeStep.h>

#include <foundation/CPixel.h>
#include <foundation/GammaTables.h>
#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using layertest::AllCells;
using layertest::LayerFixture;
using layertest::PaintCellAt;

constexpr int32_t kW = 3;
constexpr int32_t kH = 2;

// A stack built bottom-up; group words are set as the layer manager would set them.
class Stack {
public:
    CLayer* Paint(int32_t mode = 0, float opacity = 1.0f)
    {
        auto layer = std::make_unique<CLayer>();
        EXPECT_EQ(layer->SetSize(kW, kH), 0);
        layer->SetBlendMode(mode);
        layer->SetOpacity(opacity);
        CLayer* raw = layer.get();
        Push(std::move(layer));
        return raw;
    }
    // Fills every cell of the layer.
    CLayer* Filled(uint32_t colour, int32_t mode = 0, float opacity = 1.0f)
    {
        CLayer* layer = Paint(mode, opacity);
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                PaintCellAt(*layer, x, y, PaintCell { colour, 0, 0, 0 });
        return layer;
    }
    CLayerBase* Marker(int32_t type, int32_t mode = 0, float opacity = 1.0f)
    {
        auto marker = std::make_unique<CLayerBase>();
        marker->SetType(type);
        EXPECT_EQ(kResultOK, marker->SetSize(kW, kH));
        marker->SetBlendMode(mode);
        marker->SetOpacity(opacity);
        CLayerBase* raw = marker.get();
        Push(std::move(marker));
        return raw;
    }
    // Sets the parent group start of the entries from..to.
    void SetParent(int32_t from, int32_t to, int32_t parent)
    {
        for (int32_t i = from; i <= to; ++i) {
            LayerGroupState state;
            m_layers[static_cast<size_t>(i)]->GetGroupState(&state);
            state.nParent = parent;
            m_layers[static_cast<size_t>(i)]->SetGroupState(&state);
        }
    }
    CLayerBase* const* Array() { return m_pointers.data(); }
    int32_t Count() const { return static_cast<int32_t>(m_pointers.size()); }

private:
    void Push(std::unique_ptr<CLayerBase> layer)
    {
        m_pointers.push_back(layer.get());
        m_layers.push_back(std::move(layer));
    }
    std::vector<std::unique_ptr<CLayerBase>> m_layers;
    std::vector<CLayerBase*> m_pointers;
};

uint32_t CellColour(CLayer& layer, int32_t x, int32_t y)
{
    return AllCells(layer)[static_cast<size_t>(y * kW + x)].colour;
}

// The merge's per-pixel rule for a run of content layers without groups, written from the rule:
// q = a (p >> 8); source = (q >> 24) << 24 | rgb; tmp = B over A; out = mode (tmp, source) in the copy
// variant; B = out over B.
uint32_t ReferenceRun(uint32_t backdrop, const std::vector<std::pair<uint32_t, int32_t>>& layers,
    const std::vector<int32_t>& weights, int32_t x, int32_t y, int32_t firstIndex)
{
    const GammaTables* tables = &GetGammaTables();
    uint32_t b = 0;
    for (size_t k = 0; k < layers.size(); ++k) {
        const uint32_t p = layers[k].first;
        const uint64_t q = static_cast<uint64_t>(weights[k]) * (p >> 8);
        if (q < (1u << 24))
            continue;
        const uint32_t source = static_cast<uint32_t>(q >> 24) << 24 | (p & 0xFFFFFFu);
        uint32_t tmp = backdrop;
        CPixel::BlendOverGamma(tmp, b, tables);
        LayerBlendPair pair;
        InitLayerBlendPair(&pair);
        SelectLayerBlendProc(&pair, layers[k].second, kLayerOverCopy);
        uint32_t out = 0;
        LayerBlendPixel(
            &pair, &out, &tmp, &source, tables, DissolvePosition(kW, y, firstIndex + static_cast<int32_t>(k), x));
        CPixel::BlendOverGamma(b, out, tables);
    }
    return b;
}

using CompositeInto = LayerFixture;

TEST_F(CompositeInto, ResultCodesAndRefusals)
{
    Stack stack;
    CLayer* bottom = stack.Filled(0xFF0000FF);
    CLayer* top = stack.Filled(0xFFFF0000);
    const auto before = AllCells(*bottom);

    struct Case {
        const char* what;
        int32_t count, from, to;
        int32_t paintLock, lockAll;
        int32_t expected;
        int32_t lockNotices;
    };
    const Case cases[] = {
        { "one layer: nothing", 1, 0, 1, 0, 0, 0, 0 },
        { "from = to: nothing", 2, 1, 1, 0, 0, 0, 0 },
        { "both beyond the top: nothing", 2, 7, 9, 0, 0, 0, 0 },
        { "paint lock refuses", 2, 0, 1, 1, 0, 0, 1 },
        { "lock all refuses", 2, 0, 1, 0, 1, 0, 1 },
    };
    for (const Case& c : cases) {
        m_ui.ids.clear();
        bottom->SetPaintLocked(c.paintLock);
        bottom->SetLockAll(c.lockAll);
        EXPECT_EQ(CompositeLayerInto(bottom, stack.Array(), c.count, c.from, c.to, nullptr), c.expected) << c.what;
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), c.lockNotices) << c.what;
        EXPECT_EQ(AllCells(*bottom), before) << c.what << ": the target is untouched";
    }
    bottom->SetPaintLocked(0);
    bottom->SetLockAll(0);

    EXPECT_EQ(CompositeLayerInto(nullptr, stack.Array(), 2, 0, 1, nullptr), kResultBadArgument);
    CLayer empty;
    EXPECT_EQ(CompositeLayerInto(&empty, stack.Array(), 2, 0, 1, nullptr), 5) << "a target of width 0";

    // A missing top entry, and a top whose enclosing group start lies below it: 1, nothing written.
    CLayerBase* withHole[] = { bottom, nullptr };
    EXPECT_EQ(CompositeLayerInto(bottom, withHole, 2, 0, 1, nullptr), kResultFailure);
    stack.SetParent(1, 1, 0);
    EXPECT_EQ(CompositeLayerInto(bottom, stack.Array(), 2, 0, 1, nullptr), kResultFailure);
    EXPECT_EQ(AllCells(*bottom), before);
    stack.SetParent(1, 1, -1);
    (void)top;
}

TEST_F(CompositeInto, MergeDownGoldenAndSameMode)
{
    struct Case {
        const char* what;
        int32_t bottomMode, topMode;
        float topOpacity;
        uint32_t expected;
        int32_t resultMode;
    };
    const Case cases[] = {
        { "opaque red over blue", 0, 0, 1.0f, 0xFFFF0000, 0 },
        // Weight 128: red at alpha 127 mixed into blue in linear light (1.7): 0xA9 red, 0xAA blue.
        { "half red over blue", 0, 0, 0.5f, 0xFFA900AA, 0 },
        { "hidden weight: blue stays", 0, 0, 0.0f, 0xFF0000FF, 0 },
        // Same mode on both: the mode stays and no backdrop is used; multiply of red on blue is black.
        { "multiply on multiply", 7, 7, 1.0f, 0xFF000000, 7 },
        { "screen on screen", 8, 8, 1.0f, 0xFFFF00FF, 8 },
        // Different modes: mode 0 on the result.
        { "multiply on normal", 0, 7, 1.0f, 0xFF000000, 0 },
    };
    for (const Case& c : cases) {
        Stack stack;
        CLayer* bottom = stack.Filled(0xFF0000FF, c.bottomMode);
        stack.Filled(0xFFFF0000, c.topMode, c.topOpacity);
        bottom->SetName(vCString(u"Lower"));
        bottom->SetOpacity(1.0f);
        vCProgress progress(kH, vCString(), vCProgress::kModeSilent);
        ASSERT_EQ(CompositeLayerInto(bottom, stack.Array(), stack.Count(), 0, 1, &progress), 0) << c.what;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                EXPECT_EQ(CellColour(*bottom, x, y), c.expected) << c.what << " at " << x << "," << y;
        EXPECT_EQ(bottom->GetBlendMode(), c.resultMode) << c.what;
        EXPECT_EQ(bottom->GetName().ToUTF8(), "Lower") << c.what;
        EXPECT_EQ(progress.GetCurrent(), kH) << c.what << ": one step per row";
    }
}

TEST_F(CompositeInto, EveryModeAgainstThePixelRule)
{
    // A half-covered backdrop, then two layers: the lower in normal mode, the upper in each mode. With
    // different modes the run composites over the backdrop row; with the same mode (normal on normal)
    // it does not.
    const uint32_t backdrop = 0xC040A060, lower = 0x90D02040, upper = 0xB03070E0;
    for (int32_t mode = 0; mode < kLayerBlendModeCount; ++mode) {
        Stack stack;
        stack.Filled(backdrop);
        stack.Filled(lower, 0, 0.8f);
        stack.Filled(upper, mode, 0.6f);
        CLayer target;
        ASSERT_EQ(target.SetSize(kW, kH), 0);
        ASSERT_EQ(CompositeLayerInto(&target, stack.Array(), stack.Count(), 1, 2, nullptr), 0) << mode;
        const bool sameMode = mode == 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                const uint32_t expected = ReferenceRun(sameMode ? 0u : backdrop, { { lower, 0 }, { upper, mode } },
                    { LayerWeight(0.8f, 1.0f), LayerWeight(0.6f, 1.0f) }, x, y, 1);
                EXPECT_EQ(CellColour(target, x, y), expected) << "mode " << mode << " at " << x << "," << y;
            }
        }
        EXPECT_EQ(target.GetBlendMode(), 0) << mode;
    }
}

TEST_F(CompositeInto, GroupsNormalAndPassThrough)
{
    // Stack: 0 group end, 1 blue, 2 red, 3 group start (opacity 0.5). A normal group composites red over
    // blue first and then lays the group at half strength; a pass-through group lays each member at
    // half strength.
    struct Case {
        const char* what;
        int32_t groupMode;
        int32_t visible;
        int32_t resultMode;
        uint32_t expected;
    };
    const GammaTables* tables = &GetGammaTables();
    uint32_t passThrough = 0x7F0000FF;
    CPixel::BlendOverGamma(passThrough, 0x7FFF0000, tables);
    const Case cases[] = {
        { "normal group", 0, 1, 0, 0x7FFF0000 },
        { "screen group keeps its mode", 8, 1, 8, 0x7FFF0000 },
        { "pass-through group gives mode 0", kBlendPassThrough, 1, 0, passThrough },
        { "hidden group: nothing", 0, 0, 0, 0 },
        { "hidden pass-through group: nothing", kBlendPassThrough, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        Stack stack;
        stack.Marker(kLayerTypeGroupEnd);
        stack.Filled(0xFF0000FF);
        stack.Filled(0xFFFF0000);
        CLayerBase* start = stack.Marker(kLayerTypeGroupOpen, c.groupMode, 0.5f);
        start->SetName(vCString(u"Group"));
        start->SetVisible(c.visible);
        stack.SetParent(0, 2, 3);
        CLayer target;
        ASSERT_EQ(target.SetSize(kW, kH), 0);
        ASSERT_EQ(CompositeLayerInto(&target, stack.Array(), stack.Count(), 0, 3, nullptr), 0) << c.what;
        EXPECT_EQ(CellColour(target, 1, 1), c.expected) << c.what;
        EXPECT_EQ(target.GetBlendMode(), c.resultMode) << c.what;
        EXPECT_EQ(target.GetName().ToUTF8(), "Group") << c.what;
        EXPECT_EQ(target.GetOpacity(), 1.0f) << c.what;
        EXPECT_EQ(target.IsVisible(), 1) << c.what;
    }
}

TEST_F(CompositeInto, BackdropInsideAPassThroughGroup)
{
    // 0 green outside, 1 pass-through end, 2 half blue, 3 red multiply, 4 pass-through start. Merging 3
    // into 2 (different modes) composites against a backdrop that starts at the group's end marker, so
    // the green outside the group is not part of it.
    auto run = [](uint32_t outside) {
        Stack stack;
        stack.Filled(outside);
        stack.Marker(kLayerTypeGroupEnd);
        CLayer* lower = stack.Filled(0x800000FF);
        stack.Filled(0xFFFF8080, 7);
        stack.Marker(kLayerTypeGroupOpen, kBlendPassThrough);
        stack.SetParent(1, 3, 4);
        EXPECT_EQ(CompositeLayerInto(lower, stack.Array(), stack.Count(), 2, 3, nullptr), kResultOK);
        return CellColour(*lower, 0, 0);
    };
    EXPECT_EQ(run(0xFF00FF00), run(0xFFFFFF00)) << "nothing below the group's end reaches the merge";

    // Without the group the layer below is the backdrop, and it shows in the multiply.
    auto plain = [](uint32_t outside) {
        Stack stack;
        stack.Filled(outside);
        CLayer* lower = stack.Filled(0x800000FF);
        stack.Filled(0xFFFF8080, 7);
        EXPECT_EQ(CompositeLayerInto(lower, stack.Array(), stack.Count(), 1, 2, nullptr), kResultOK);
        return CellColour(*lower, 0, 0);
    };
    EXPECT_NE(plain(0xFF00FF00), plain(0xFFFFFF00));
    EXPECT_EQ(
        plain(0xFF00FF00), ReferenceRun(0xFF00FF00, { { 0x800000FF, 0 }, { 0xFFFF8080, 7 } }, { 256, 256 }, 0, 0, 1));
}

TEST_F(CompositeInto, ReliefThroughTheBumpBlendModes)
{
    // Bottom: thickness 100, sheen 0x40, flag 1, metal 10, full weight. Top: thickness 50, sheen 0xC0,
    // flag 0, metal 200, at opacity 0.25 (a = 64): t8 = 63, f = 63, the incoming thickness
    // (50 x 63) >> 8 = 12, and (f a) >> 8 = 15 < 128 keeps the flag.
    struct Case {
        const char* what;
        int32_t bump;
        float opacity;
        PaintCell expected;
    };
    const Case cases[] = {
        { "max", 0, 0.25f, PaintCell { 0, 100, 0x5F, 57 } },
        { "mix", 1, 0.25f, PaintCell { 0, 78, 0x5F, 57 } },
        { "add", 2, 0.25f, PaintCell { 0, 112, 0x5F, 57 } },
        // Full weight: f = 256, the flag and sheen follow the top.
        { "max, full", 0, 1.0f, PaintCell { 0, 100, 0xC0, 200 } },
        { "mix, full", 1, 1.0f, PaintCell { 0, 50, 0xC0, 200 } },
        { "add, full", 2, 1.0f, PaintCell { 0, 150, 0xC0, 200 } },
    };
    for (const Case& c : cases) {
        Stack stack;
        CLayer* bottom = stack.Paint();
        CLayer* top = stack.Paint(0, c.opacity);
        top->SetBumpBlend(c.bump);
        PaintCellAt(*bottom, 0, 0, PaintCell { 0xFF000000, 100, 0x41, 10 });
        PaintCellAt(*top, 0, 0, PaintCell { 0xFF000000, 50, 0xC0, 200 });
        ASSERT_EQ(CompositeLayerInto(bottom, stack.Array(), stack.Count(), 0, 1, nullptr), 0) << c.what;
        PaintCell got = AllCells(*bottom)[0];
        EXPECT_EQ(got.thickness, c.expected.thickness) << c.what;
        EXPECT_EQ(got.sheen, c.expected.sheen) << c.what;
        EXPECT_EQ(got.metal, c.expected.metal) << c.what;
        EXPECT_EQ(got.colour, 0xFF000000u) << c.what;
    }
}

TEST_F(CompositeInto, TargetTakesPaperAndNameAndTheRunIsOrderFree)
{
    Stack stack;
    CLayer* bottom = stack.Filled(0xFF0000FF);
    stack.Filled(0x80FF0000);
    bottom->SetName(vCString(u"Bottom"));
    bottom->SetPaperDepth(0.25f);
    bottom->SetPaperScale(0.75f);
    CImage8 grain(4, 4);
    bottom->SetPaperGrain(&grain);

    CLayer a, b;
    ASSERT_EQ(a.SetSize(kW, kH), 0);
    ASSERT_EQ(b.SetSize(kW, kH), 0);
    a.SetBlendMode(5);
    a.SetOpacity(0.3f);
    ASSERT_EQ(CompositeLayerInto(&a, stack.Array(), stack.Count(), 0, 1, nullptr), kResultOK);
    // A from beyond the top counts as the top; the ends may come in either order.
    ASSERT_EQ(CompositeLayerInto(&b, stack.Array(), stack.Count(), 40, 0, nullptr), kResultOK);
    EXPECT_EQ(AllCells(a), AllCells(b));
    EXPECT_EQ(a.GetName().ToUTF8(), "Bottom");
    EXPECT_EQ(a.GetPaperDepth(), 0.25f);
    EXPECT_EQ(a.GetPaperScale(), 0.75f);
    ASSERT_NE(a.GetPaperGrain(), nullptr);
    EXPECT_NE(a.GetPaperGrain(), bottom->GetPaperGrain()) << "the grain is copied";
    EXPECT_EQ(a.GetBlendMode(), 0);
    EXPECT_EQ(a.GetOpacity(), 1.0f);
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgBeginChange), 2);
}

} // namespace
