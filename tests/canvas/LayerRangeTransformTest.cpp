// The on-canvas transforms the layer stack runs itself: a group's or every layer's transform (start,
// preview through the real compositor, apply with its undo step, cancel, the text-and-sticker question)
// and the placement of an imported image, driven as the overlay drives its target.

#include "CanvasViewTestSupport.h"
#include "LayerTestSupport.h"

#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerMessages.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/canvas/LayerTransformTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using canvastest::Cell;
using canvastest::PaintRect;
using canvastest::Pixels;
using layertest::AllCells;

// The backbone: answers the distortion question and hands the end of a transform and the selection
// of a layer on to the canvas, as the program's does; logs every message.
class Backbone : public homefixture::MessageLog {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override
    {
        if (id == ResourceIds::kMsgLayerTransformMode && data)
            *reinterpret_cast<int32_t*>(data) = distort;
        if (id == ResourceIds::kMsgCurrentTool && data)
            *reinterpret_cast<CToolBase**>(data) = tool;
        (void)MessageLog::OnMessage(id, sender, data, extra, set);
        if (canvas && id == ResourceIds::kMsgLayerEndTransform)
            return canvas->OnMessage(id, sender, data, extra, set);
        return kResultOK;
    }
    int32_t distort { 0 };
    CCanvas* canvas { nullptr };
    CToolBase* tool { nullptr };
};

// The undo history and the recording as the stack tells them.
class History : public CLayerUndoRecorder {
public:
    int32_t RecordLayerGroupTransform(
        const LayerArray*, int32_t start, const LayerTransformRecord*, vCProgress*) override
    {
        return Keep("group " + std::to_string(start));
    }
    int32_t RecordAllLayersTransform(const LayerArray* layers, const LayerTransformRecord*, vCProgress*) override
    {
        return Keep("all " + std::to_string(layers->GetCount()));
    }
    int32_t RecordLayerImage(CLayerBase*, int32_t index) override { return Keep("image " + std::to_string(index)); }
    int32_t DiscardLastStep() override { return Keep("discard"); }
    int32_t Keep(const std::string& what)
    {
        calls.push_back(what);
        return refuse;
    }
    std::vector<std::string> calls;
    int32_t refuse { kResultOK };
};

class Recording : public CLayerScriptRecorder {
public:
    int32_t IsRecording() override { return 1; }
    int32_t RecordLayerXForm(int32_t index, const LayerTransformRecord*) override
    {
        calls.push_back("xform " + std::to_string(index));
        return kResultOK;
    }
    int32_t CancelLastLayerImport() override
    {
        calls.push_back("cancel import");
        return kResultOK;
    }
    std::vector<std::string> calls;
};

// A paint layer whose cell transform fails, as one that runs out of memory part-way through a range.
class FailingLayer : public CLayer {
public:
    int32_t TransformCells(const LayerTransformRecord&, const vCPoint&) override { return kResultOutOfMemory; }
};

// A 32 x 24 painting with the real compositor, whose canvas host hands out the stand-in overlay.
// The stack from the bottom up (Build's letters): 'p' paint, 'e' group end, 'o' open group start,
// 't' text, 'f' a paint layer whose transform fails.
class RangeTransform : public canvastest::CanvasFixture {
public:
    class Host : public CompositorBackbone, public CCanvasToolHost {
    public:
        int32_t GetToolId(CToolBase*) override { return toolId; }
        int32_t toolId { 0 };
    };
    // The canvas's hosts with the stand-in overlay, or with none.
    void SetOverlay(LayerTransformHost* overlay)
    {
        m_canvas.SetHosts({ .compositor = &m_host, .tools = &m_host, .layerTransforms = overlay });
    }
    void SetUp() override
    {
        CanvasFixture::SetUp();
        m_host.compositor = &m_renderer;
        SetOverlay(&m_overlay);
        m_overlay.canvas = { 32, 24 };
        m_engine.canvas = &m_canvas;
        SetBackboneTarget(&m_engine);
        SetUITarget(&m_ui);
        ASSERT_EQ(m_canvas.Init(), kResultOK);
        ASSERT_EQ(m_canvas.SetCanvasSize(32, 24), kResultOK);
        Stack()->SetUndoRecorder(&m_history);
        Stack()->SetScriptRecorder(&m_recording);
        m_renderer.SetLighting(0);
    }
    void TearDown() override
    {
        // The layers go while the stand-in overlay they may hold is still there.
        Build("");
        Stack()->SetUndoRecorder(nullptr);
        Stack()->SetScriptRecorder(nullptr);
        m_canvas.SetHosts({});
        CanvasFixture::TearDown();
    }
    CLayerManager* Stack() { return m_canvas.GetLayerManager(); }
    CCanvas& Canvas() { return m_canvas; }
    CPX3Renderer& Renderer() { return m_renderer; }
    CLayer* Paint(int32_t i) { return dynamic_cast<CLayer*>(Stack()->GetLayers()[static_cast<uint32_t>(i)]); }
    // Replaces the stack by layers of the kinds, blank.
    void Build(const std::string& kinds)
    {
        LayerArray& layers = Stack()->GetLayers();
        while (layers.GetCount() > 0) {
            delete layers[layers.GetCount() - 1];
            layers.RemoveAt(layers.GetCount() - 1);
        }
        for (size_t i = 0; i < kinds.size(); ++i) {
            const auto index = static_cast<int32_t>(i);
            if (kinds[i] == 'f') {
                auto* layer = new FailingLayer;
                ASSERT_EQ(layer->SetSize(32, 24), 0);
                ASSERT_EQ(layers.InsertAt(index, layer), kResultOK);
                continue;
            }
            const uint32_t type = kinds[i] == 'p' ? 0 : kinds[i] == 'o' ? 1 : kinds[i] == 'e' ? 3 : 4;
            ASSERT_EQ(Stack()->CreateLayer(index, type), kResultOK);
        }
        Stack()->Normalise();
        Composite();
    }
    void Composite()
    {
        ASSERT_EQ(m_renderer.Composite(m_canvas.GetCompositeImage(), &m_canvas, 1, 0, -1, nullptr, 0), kResultOK);
    }
    int32_t Start(int64_t index)
    {
        const auto word = static_cast<PXMsgWord>(index);
        return Stack()->OnMessage(ResourceIds::kMsgLayerStartTransform, 0, word, index < 0 ? word : 0, 1);
    }
    // Starts the range's transform and sends the overlay's record moved by (dx, dy).
    void StartAndMove(int64_t index, float dx, float dy)
    {
        ASSERT_EQ(Start(index), kResultOK);
        ASSERT_EQ(m_overlay.target, Stack());
        m_record = m_overlay.started;
        Notify(0);
        m_record.ptPosition = { dx, dy };
        Notify(3);
    }
    void Notify(int32_t code) { (void)m_overlay.callback(m_overlay.target, 0, 0, &m_record, code); }
    // The painted cells of every layer, for "nothing changed".
    std::vector<std::vector<PaintCell>> Cells()
    {
        std::vector<std::vector<PaintCell>> out;
        for (int32_t i = 0; i < Stack()->GetCount(); ++i)
            out.push_back(Paint(i) ? AllCells(*Paint(i)) : std::vector<PaintCell> {});
        return out;
    }
    // The painted bounds of the layer at i as "left top right bottom".
    std::string Bounds(int32_t i)
    {
        const vCRect r = Paint(i)->GetPaintedBounds(nullptr);
        return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " "
            + std::to_string(r.bottom);
    }

    Host m_host;
    transformtest::FakeHost m_overlay;
    Backbone m_engine;
    homefixture::MessageLog m_ui;
    History m_history;
    Recording m_recording;
    CXFormInfo m_record;
};

// Group from the bottom up: 0 paint (outside), 1 group end, 2 and 3 paint members, 4 group start.
constexpr const char* kGroup = "peppo";

// How far a turned preview of overlapping members may stray from the layer-by-layer path, per channel:
// the flattened image is sampled once where each layer was sampled alone, so at the upper member's
// half-covering edge the linear-light over and the bilinear mix are taken in the other order.
constexpr int32_t kOverlapTolerance = 8;

// What the overlay shows for a range: the union of the painted bounds of its layers that may move,
// with the range's handles; a range with nothing to move, a locked group and a canvas without the
// overlay start nothing.
TEST_F(RangeTransform, TheStartShowsTheRangesPaintedUnion)
{
    struct Case {
        const char* what;
        int64_t index;
        void (*prepare)(RangeTransform&);
        int32_t result;
        int32_t starts;
        int32_t lockedNotices;
        uint32_t flags;
        vCRRect bounds;
    };
    const Case cases[] = {
        { "a group: its members only", 4, [](RangeTransform&) {}, kResultOK, 1, 0, 47, { 4, 3, 12, 9 } },
        { "every layer", -1, [](RangeTransform&) {}, kResultOK, 1, 0, 175, { 1, 1, 12, 9 } },
        { "a position-locked member is left out", 4, [](RangeTransform& t) { t.Paint(3)->SetPositionLocked(1); },
            kResultOK, 1, 0, 47, { 4, 3, 8, 7 } },
        { "nothing to move in the group", 4,
            [](RangeTransform& t) {
                t.Paint(2)->GetCellMap()->Clear();
                t.Paint(3)->GetCellMap()->Clear();
            },
            kResultOK, 0, 0, 0, {} },
        { "a locked group start", 4, [](RangeTransform& t) { t.Stack()->GetLayers()[4]->SetLockAll(1); }, kResultOK, 0,
            1, 0, {} },
        { "no overlay", -1, [](RangeTransform& t) { t.SetOverlay(nullptr); }, kResultBadFormat, 0, 0, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(kGroup);
        PaintRect(*Paint(0), { 1, 1, 3, 2 }, Cell(0xFF102030));
        PaintRect(*Paint(2), { 4, 3, 8, 7 }, Cell(0xFFC02010, 40));
        PaintRect(*Paint(3), { 10, 8, 12, 9 }, Cell(0xFF2040C0, 80));
        m_overlay.starts = 0;
        SetOverlay(&m_overlay);
        m_ui.ids.clear();
        c.prepare(*this);
        EXPECT_EQ(Start(c.index), c.result);
        EXPECT_EQ(m_overlay.starts, c.starts);
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgLayerLockedNotice), c.lockedNotices);
        if (c.starts) {
            EXPECT_EQ(m_overlay.started.nFlags, c.flags);
            EXPECT_EQ(m_overlay.started.rBounds.left, c.bounds.left);
            EXPECT_EQ(m_overlay.started.rBounds.top, c.bounds.top);
            EXPECT_EQ(m_overlay.started.rBounds.right, c.bounds.right);
            EXPECT_EQ(m_overlay.started.rBounds.bottom, c.bounds.bottom);
            EXPECT_EQ(Stack()->GetGroupTransformIndex(), static_cast<int32_t>(c.index));
            Notify(0);
            Notify(10);
        }
        EXPECT_EQ(Stack()->GetGroupTransformIndex(), -2);
    }
}

// Each change of the overlay's record shows the range where the record puts it: after each preview the
// composite equals the painting composited whole with the range drawn through that record, so the
// area the last preview covered is drawn again. The layer outside the group stays; no cell changes.
// The two members lie apart, so each pixel of the flattened range comes from one of them and the
// preview shows the same bits as the layer-by-layer region path.
TEST_F(RangeTransform, APreviewRedrawsWhereTheRangeWasAndWhereItIs)
{
    Build(kGroup);
    PaintRect(*Paint(0), { 20, 2, 24, 6 }, Cell(0xFF102030));
    PaintRect(*Paint(2), { 4, 3, 8, 7 }, Cell(0xFFC02010, 40));
    PaintRect(*Paint(3), { 10, 9, 13, 12 }, Cell(0x802040C0, 80));
    Composite();
    const auto cells = Cells();
    const std::vector<uint32_t> still = Pixels(m_canvas.GetCompositeImage());
    ASSERT_EQ(Start(4), kResultOK);
    m_record = m_overlay.started;
    Notify(0);
    struct Step {
        const char* what;
        float turns, scale;
        vCRPoint position;
    };
    const Step steps[] = {
        { "moved by (9, 6)", 0.0f, 1.0f, { 9, 6 } },
        { "a quarter turn at double size", 0.25f, 2.0f, { 9, 6 } },
        { "moved back a little", 0.0f, 1.0f, { -2, 0 } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        m_record.fRotation = step.turns;
        m_record.ptScale = { step.scale, step.scale };
        m_record.ptPosition = step.position;
        Notify(3);
        const std::vector<uint32_t> shown = Pixels(m_canvas.GetCompositeImage());
        CImage whole(32, 24);
        const vCRect all { 0, 0, 32, 24 };
        ASSERT_EQ(m_renderer.RenderRegion(&whole, Stack(), &all, 4, 0), kResultOK);
        EXPECT_EQ(shown, Pixels(&whole));
        EXPECT_NE(shown, still);
        EXPECT_EQ(shown[2 * 32 + 20], 0xFF102030u) << "the layer outside the group stays";
    }
    EXPECT_EQ(Cells(), cells) << "a preview changes no cell";
    Notify(10);
    EXPECT_EQ(Cells(), cells) << "a cancel changes no cell";
    EXPECT_TRUE(m_history.calls.empty());
    EXPECT_EQ(m_engine.Count(ResourceIds::kMsgPaintingChanged), 0);
}

// Fills r of the layer with cells whose colour changes from cell to cell (alpha kept), so that a sample
// taken from the wrong place shows.
void PaintPattern(CLayer& layer, const vCRect& r, uint32_t alpha, uint32_t salt)
{
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x) {
            const auto ux = static_cast<uint32_t>(x);
            const auto uy = static_cast<uint32_t>(y);
            const PaintCell cell = Cell((alpha << 24) | (((ux * 37 + salt) & 0xFFu) << 16)
                | (((uy * 53 + salt * 3) & 0xFFu) << 8) | ((ux * uy + salt) & 0xFFu));
            nav.WriteCellAt(x, y, &cell);
        }
}

// One overlay record of a preview step: a turn, an even scale, a position, a mirror, or free corners.
struct PreviewStep {
    const char* what;
    float turns;
    float scale;
    vCRPoint position;
    int32_t mirror;
    bool corners;
};

const PreviewStep kPreviewSteps[] = {
    { "a whole-cell move", 0.0f, 1.0f, { 5, -3 }, 0, false },
    { "a quarter turn at double size", 0.25f, 2.0f, { 1, 2 }, 0, false },
    { "a tenth of a turn at 0.7, mirrored", 0.1f, 0.7f, { -2, 1 }, 1, false },
    { "four free corners", 0.0f, 1.0f, { 0, 0 }, 0, true },
    { "moved back", 0.0f, 1.0f, { 0, 0 }, 0, false },
};

// Hands the step's record to the stack as the overlay would and returns the composite it shows.
std::vector<uint32_t> ShowStep(RangeTransform& t, const PreviewStep& step)
{
    t.m_engine.distort = step.corners ? 1 : 0;
    t.m_record.fRotation = step.turns;
    t.m_record.ptScale = { step.scale, step.scale };
    t.m_record.ptPosition = step.position;
    t.m_record.nMirrorH = step.mirror;
    if (step.corners) {
        const vCRRect b = t.m_overlay.started.rBounds;
        t.m_record.aCorners[0] = { b.left - 3, b.top + 1 };
        t.m_record.aCorners[1] = { b.right + 4, b.top - 2 };
        t.m_record.aCorners[2] = { b.right - 1, b.bottom + 3 };
        t.m_record.aCorners[3] = { b.left + 2, b.bottom - 1 };
    }
    t.Notify(3);
    return Pixels(t.Canvas().GetCompositeImage());
}

// The painting composited whole by the region path, layer by layer, with the range at index drawn
// through the compositor's transform state (as the last preview set it).
std::vector<uint32_t> LayerByLayer(RangeTransform& t, int32_t index)
{
    CImage whole(32, 24);
    const vCRect all { 0, 0, 32, 24 };
    EXPECT_EQ(t.Renderer().RenderRegion(&whole, t.Stack(), &all, index, 0), kResultOK);
    return Pixels(&whole);
}

// The preview draws the range flattened: the layers below it as one base, then each run of moving or
// staying layers as one image. With one layer per run at full opacity (a layer below of its own
// opacity, a position-locked member between two moving ones, a half-covering layer above the group)
// it shows, for every kind of record, the same bits as the region path draws layer by layer, with
// the bands on a pool or on one thread. A change of a layer while the transform runs is shown by the
// next preview; a stack that splits into more runs than are kept is drawn layer by layer.
TEST_F(RangeTransform, TheFlattenedPreviewShowsWhatLayerByLayerShows)
{
    CThreadPool pool(4);
    CThreadPool::SetAppPool(&pool);
    const int32_t savedWorkers = g_nWorkerCount.load();
    for (int32_t threads : { 0, 1 }) {
        SCOPED_TRACE(threads);
        g_fThreading = threads;
        g_nWorkerCount = threads ? 4 : 1;
        // 0 below the group, 1 its end, 2 and 4 moving members, 3 a position-locked member, 5 the group
        // start, 6 above it.
        Build("pepppop");
        PaintPattern(*Paint(0), { 0, 0, 32, 24 }, 0xFF, 1);
        Paint(0)->SetOpacity(0.7f);
        PaintPattern(*Paint(2), { 6, 4, 20, 16 }, 0xFF, 2);
        PaintPattern(*Paint(3), { 14, 2, 26, 12 }, 0xFF, 3);
        Paint(3)->SetPositionLocked(1);
        PaintPattern(*Paint(4), { 3, 8, 15, 20 }, 0xA0, 4);
        PaintPattern(*Paint(6), { 0, 14, 32, 18 }, 0x60, 5);
        Composite();
        const auto cells = Cells();
        ASSERT_EQ(Start(5), kResultOK);
        m_record = m_overlay.started;
        Notify(0);
        for (const PreviewStep& step : kPreviewSteps) {
            SCOPED_TRACE(step.what);
            const std::vector<uint32_t> shown = ShowStep(*this, step);
            EXPECT_EQ(shown, LayerByLayer(*this, 5));
        }
        // Layer 2 hidden while the transform runs.
        LayerValueRecord hide;
        hide.nIndex = 2;
        hide.value.f = 0.0f;
        ASSERT_EQ(Stack()->OnMessage(ResourceIds::kMsgLayerVisibility, 0, reinterpret_cast<PXMsgWord>(&hide), 0, 1),
            kResultOK);
        // The preview first: the layer-by-layer picture reads the transform state the preview set (the
        // order in which a call's arguments are evaluated is the compiler's choice).
        const std::vector<uint32_t> hidden = ShowStep(*this, kPreviewSteps[1]);
        EXPECT_EQ(hidden, LayerByLayer(*this, 5)) << "the hidden layer goes";
        Notify(10);
        EXPECT_EQ(Cells(), cells) << "previews and the cancel change no cell";
    }

    // Every layer moves but 2, 4 and 6: six runs, the lowest of two overlapping layers.
    Build("ppppppp");
    for (int32_t i = 0; i < 7; ++i)
        PaintPattern(*Paint(i), { i * 3, i * 2, i * 3 + 12, i * 2 + 10 }, 0x90 + static_cast<uint32_t>(i) * 16,
            static_cast<uint32_t>(i));
    for (int32_t i : { 2, 4, 6 })
        Paint(i)->SetPositionLocked(1);
    Composite();
    ASSERT_EQ(Start(-1), kResultOK);
    m_record = m_overlay.started;
    Notify(0);
    for (const PreviewStep& step : kPreviewSteps) {
        SCOPED_TRACE(step.what);
        const std::vector<uint32_t> shown = ShowStep(*this, step);
        EXPECT_EQ(shown, LayerByLayer(*this, -1)) << "drawn layer by layer";
    }
    Notify(10);
    g_fThreading = 0;
    g_nWorkerCount = savedWorkers;
    CThreadPool::SetAppPool(nullptr);
}

// Two members of one run that overlap, the upper one half covering: flattened first and then moved,
// a whole-cell move shows the same bits as layer by layer, and a turn, which samples the flattened
// image rather than each layer, stays within a few levels of it where the members' edges cross.
TEST_F(RangeTransform, OverlappingMembersAreFlattenedBeforeTheyMove)
{
    Build(kGroup);
    PaintPattern(*Paint(2), { 4, 3, 16, 14 }, 0xFF, 7);
    PaintPattern(*Paint(3), { 9, 6, 22, 18 }, 0x80, 8);
    Composite();
    ASSERT_EQ(Start(4), kResultOK);
    m_record = m_overlay.started;
    Notify(0);
    const std::vector<uint32_t> moved = ShowStep(*this, kPreviewSteps[0]);
    EXPECT_EQ(moved, LayerByLayer(*this, 4));
    const std::vector<uint32_t> turned = ShowStep(*this, kPreviewSteps[2]);
    const std::vector<uint32_t> reference = LayerByLayer(*this, 4);
    ASSERT_EQ(turned.size(), reference.size());
    int32_t worst = 0;
    for (size_t i = 0; i < turned.size(); ++i)
        for (uint32_t shift : { 0u, 8u, 16u, 24u })
            worst = std::max(worst,
                std::abs(static_cast<int32_t>((turned[i] >> shift) & 0xFFu)
                    - static_cast<int32_t>((reference[i] >> shift) & 0xFFu)));
    EXPECT_LE(worst, kOverlapTolerance);
    Notify(10);
}

// An apply records one step holding the range before any layer moves, then moves every paint layer of
// the range that may move; the recording hears of it. A failure part-way is returned and the layers
// moved before it stay moved (the step brings them back); a step the history refuses moves nothing.
TEST_F(RangeTransform, AnApplyMovesTheRangeAfterOneUndoStep)
{
    struct Case {
        const char* what;
        const char* kinds;
        int64_t index;
        int32_t lockedMember;
        int32_t refuse;
        int32_t result;
        bool recorded;
        std::vector<std::string> history;
        std::vector<std::string> bounds; // of layers 0, 2 and 3
    };
    const Case cases[] = {
        { "a group", kGroup, 4, -1, kResultOK, kResultOK, true, { "group 4" },
            { "1 1 3 2", "7 5 11 9", "13 10 15 11" } },
        { "every layer", kGroup, -1, -1, kResultOK, kResultOK, true, { "all 5" },
            { "4 3 6 4", "7 5 11 9", "13 10 15 11" } },
        { "a locked member stays", kGroup, 4, 2, kResultOK, kResultOK, true, { "group 4" },
            { "1 1 3 2", "4 3 8 7", "13 10 15 11" } },
        { "a failure part-way", "pefpo", 4, -1, kResultOK, kResultOutOfMemory, true, { "group 4" },
            { "1 1 3 2", "", "13 10 15 11" } },
        { "the history refuses", kGroup, 4, -1, kResultOutOfMemory, kResultOutOfMemory, false, { "group 4" },
            { "1 1 3 2", "4 3 8 7", "10 8 12 9" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Build(c.kinds);
        PaintRect(*Paint(0), { 1, 1, 3, 2 }, Cell(0xFF102030));
        PaintRect(*Paint(2), { 4, 3, 8, 7 }, Cell(0xFFC02010, 40));
        PaintRect(*Paint(3), { 10, 8, 12, 9 }, Cell(0xFF2040C0, 80));
        if (c.lockedMember >= 0)
            Paint(c.lockedMember)->SetPositionLocked(1);
        m_history.calls.clear();
        m_history.refuse = c.refuse;
        m_recording.calls.clear();
        StartAndMove(c.index, 3, 2);
        EXPECT_EQ(Stack()->EndLayerTransform(true), c.result);
        EXPECT_EQ(m_history.calls, c.history);
        EXPECT_EQ(m_recording.calls,
            c.recorded ? std::vector<std::string> { "xform " + std::to_string(c.index) } : std::vector<std::string> {});
        EXPECT_EQ(Bounds(0), c.bounds[0]);
        if (!c.bounds[1].empty()) {
            EXPECT_EQ(Bounds(2), c.bounds[1]);
        }
        EXPECT_EQ(Bounds(3), c.bounds[2]);
        EXPECT_EQ(Stack()->GetGroupTransformIndex(), -2);
        // The overlay's let-go after the end applies nothing more.
        Notify(1);
        EXPECT_EQ(Bounds(3), c.bounds[2]);
    }
    m_history.refuse = kResultOK;
}

// The overlay's apply of a distortion of a range holding a text layer asks the interface first; each
// answer ends the transform: 0 cancels, 2 applies (the text layer, laid out again rather than moved,
// stays, as the preview showed it), 1 turns the text layer into paint, then applies. An even scale asks nothing. A
// transform tool keeps the transform running, another tool applies it.
TEST_F(RangeTransform, TheTextQuestionAndToolChanges)
{
    struct Case {
        int64_t answer;
        const char* bounds;
        const char* textBounds;
        const char* types;
    };
    // Twice as wide about the bounds' centre (6, 5): cells 4..7 cover 2..9, and the bilinear samples at
    // the edges shade one cell more on each side.
    for (const Case& c : { Case { 0, "4 3 8 7", "6 8 8 9", "peptpo" }, Case { 2, "1 3 11 7", "6 8 8 9", "peptpo" },
             Case { 1, "1 3 11 7", "5 8 11 9", "pepppo" } }) {
        SCOPED_TRACE(c.answer);
        Build("peptpo");
        PaintRect(*Paint(2), { 4, 3, 8, 7 }, Cell(0xFFC02010, 40));
        // The text layer's own cells, as its layout left them.
        PaintRect(*Paint(3), { 6, 8, 8, 9 }, Cell(0xFF000000));
        Composite();
        m_ui.ids.clear();
        ASSERT_EQ(Start(5), kResultOK);
        m_record = m_overlay.started;
        Notify(0);
        m_record.ptScale = { 2.0f, 1.0f };
        Notify(3);
        // Drawn scaled, the text would also cover (9, 8).
        const std::vector<uint32_t> shown = Pixels(m_canvas.GetCompositeImage());
        EXPECT_EQ(shown[8 * 32 + 6], 0xFF000000u) << "the text stays in the preview";
        EXPECT_NE(shown[8 * 32 + 9], 0xFF000000u) << "the text stays in the preview";
        Notify(11);
        EXPECT_EQ(m_ui.Count(ResourceIds::kMsgConfirmDistort), 1);
        EXPECT_EQ(Bounds(2), "4 3 8 7") << "asked, not applied";
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgConfirmDistortAnswer, 0, static_cast<PXMsgWord>(c.answer), 0, 1),
            kResultOK);
        EXPECT_EQ(Bounds(2), c.bounds);
        EXPECT_EQ(Bounds(3), c.textBounds);
        std::string types;
        for (CLayerBase* layer : Stack()->GetLayers())
            types += "pocets"[layer->GetType()];
        EXPECT_EQ(types, c.types);
        EXPECT_EQ(Stack()->GetGroupTransformIndex(), -2);
    }

    // An even scale of the same range asks nothing; the rotate tool keeps it, the pencil applies it.
    Build("peptpo");
    PaintRect(*Paint(2), { 4, 3, 8, 7 }, Cell(0xFFC02010, 40));
    m_ui.ids.clear();
    StartAndMove(5, 3, 0);
    auto chooseTool = [this](int32_t id) {
        m_host.toolId = id;
        m_engine.tool = reinterpret_cast<CToolBase*>(&m_host);
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgSelectTool, 0, static_cast<PXMsgWord>(id), 0, 1), kResultOK);
        EXPECT_EQ(m_canvas.OnMessage(ResourceIds::kMsgForgetTool, 0, 0, 0, 1), kResultOK);
    };
    chooseTool(ResourceIds::kToolRotate);
    EXPECT_EQ(Stack()->GetGroupTransformIndex(), 5);
    EXPECT_EQ(Bounds(2), "4 3 8 7");
    chooseTool(ResourceIds::kToolPencil);
    EXPECT_EQ(Stack()->GetGroupTransformIndex(), -2);
    EXPECT_EQ(Bounds(2), "7 3 11 7");
    EXPECT_EQ(m_ui.Count(ResourceIds::kMsgConfirmDistort), 0);
}

// A w x h opaque image on the heap (the import takes it over).
CImage* MakeImage(int32_t w, int32_t h)
{
    CImage* image = PXNew<CImage>();
    EXPECT_EQ(image->Create(w, h), kResultOK);
    const uint32_t colour = 0xFF30A050;
    CImNav(image).Fill(&colour);
    return image;
}

// With the overlay, an imported image is placed: its cancel takes the import back whole (the layer, its
// undo step, its event in the recording) and the layer below is current again; its apply moves the
// cells and takes the import's step again with them. Without the overlay the import is complete at once.
TEST_F(RangeTransform, AnImportedImageIsPlacedOrTakenBack)
{
    Build("pp");
    Stack()->SetCurrentLayer(1);

    ASSERT_EQ(Stack()->ImportImageAsLayer(MakeImage(4, 2)), kResultOK);
    ASSERT_EQ(Stack()->GetCount(), 3);
    CLayer* placed = Paint(2);
    EXPECT_EQ(Stack()->GetCurrent(), 2);
    EXPECT_EQ(m_overlay.target, placed);
    EXPECT_EQ(Bounds(2), "14 11 18 13");
    m_record = m_overlay.started;
    Notify(0);
    m_record.ptPosition = { 5, 1 };
    Notify(3);
    Notify(10);
    EXPECT_EQ(Stack()->GetCount(), 2);
    EXPECT_EQ(Stack()->GetCurrent(), 1);
    EXPECT_EQ(m_overlay.dropped, std::vector<CLayerBase*> { placed }) << "the overlay forgets the layer";
    EXPECT_EQ(m_history.calls, (std::vector<std::string> { "image 2", "discard" }));
    EXPECT_EQ(m_recording.calls, std::vector<std::string> { "cancel import" });

    m_history.calls.clear();
    ASSERT_EQ(Stack()->ImportImageAsLayer(MakeImage(4, 2)), kResultOK);
    m_record = m_overlay.started;
    Notify(0);
    m_record.ptPosition = { 5, 1 };
    Notify(3);
    Notify(11);
    EXPECT_EQ(Stack()->GetCount(), 3);
    EXPECT_EQ(Stack()->GetCurrent(), 2);
    EXPECT_EQ(Bounds(2), "19 12 23 14");
    EXPECT_EQ(m_history.calls, (std::vector<std::string> { "image 2", "discard", "image 2" }));
    Notify(1);
    EXPECT_EQ(Bounds(2), "19 12 23 14") << "placed once";

    m_history.calls.clear();
    SetOverlay(nullptr);
    const int32_t starts = m_overlay.starts;
    ASSERT_EQ(Stack()->ImportImageAsLayer(MakeImage(4, 2)), kResultOK);
    EXPECT_EQ(m_overlay.starts, starts);
    EXPECT_EQ(Stack()->GetCount(), 4);
    EXPECT_EQ(m_history.calls, std::vector<std::string> { "image 3" });
}

} // namespace
