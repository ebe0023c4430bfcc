/*
 * Makes preview pictures by running real tool strokes on the canvas's bottom layer and compositing
 * the result into the canvas's own image, which PaintHook later copies into a widget. A tool
 * sample first finds and prepares the layer, then binds its cells and the paper grain into a
 * stroke target, saves the tool and process state, sets the tool up, strokes and composites. The
 * tool, the pen curve, the backbone's colour and the compositor's lighting are shared with the
 * painting, so the saved state has to be taken before the set-up and must live until compositing
 * is done. The paper sample takes another path, with a pastel of its own that leaves the
 * backbone's colour and the pen curve alone. Without a usable bottom layer the samples succeed and
 * draw nothing.
 */
#include <preview/CProxyCanvas.h>

#include <app/CAppBase.h>
#include <app/CPenInput.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPX3Renderer.h>
#include <canvas/CPaintCellMap.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CPixel.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCAppServices.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tools/CCrayonNew.h>
#include <tools/CStrokePoint.h>
#include <tools/CToolBase.h>
#include <widgets/CImWidget.h>
#include <widgets/CWidget.h>
#include <widgets/EffectPixels.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace {

constexpr uint32_t kPropertySize = 3000000100u;
constexpr uint32_t kPropertyKnifeType = 3000000096u;

// The compositor's lighting switch, taken before and put back by the destructor.
class KeptLighting {
public:
    // With a null compositor the kept value 1 is a filler: the destructor tests the same pointer
    // and writes nothing back.
    explicit KeptLighting(CPX3Renderer* compositor)
        : m_pCompositor(compositor)
        , m_lighting(compositor ? compositor->GetLighting() : 1)
    {
    }
    ~KeptLighting()
    {
        if (m_pCompositor)
            m_pCompositor->SetLighting(m_lighting);
    }
    // A copy would put the switch back a second time, possibly after someone else had changed it.
    KeptLighting(const KeptLighting&) = delete;
    KeptLighting& operator=(const KeptLighting&) = delete;

private:
    CPX3Renderer* m_pCompositor;
    int32_t m_lighting;
};

// What a sample changes of the tool and of the process, taken before and put back by the destructor,
// whatever way the sample ends.
class SavedState {
public:
    // Must be built before SetUpSampleTool, or the sample's own values would be saved as the
    // painting's. The backbone target is used unchecked here and in the destructor, so callers
    // test it first. The tool may be null; then the process-wide values alone are kept.
    SavedState(CToolBase* tool, CPX3Renderer* compositor)
        : m_pTool(tool)
        , m_lighting(compositor)
        , m_curveA(GetPressureCurveA())
    {
        // Zeroed first, so an unanswered query still leaves defined values. Slots 0 to 2 hold red,
        // green and blue and slot 6 the opacity, as SetSampleColour fills them.
        float colour[7] = {};
        (void)QueryBackboneColour(colour);
        std::memcpy(m_colour, colour, sizeof(m_colour));
        (void)GetBackboneTarget()->OnMessage(ResourceIds::kMsgMetallicValue, 0, Word(&m_metallic), 0, 0);
        if (m_pTool) {
            m_headReversed = m_pTool->GetHeadReversed();
            m_usage = m_pTool->GetUsageAmount();
            m_random = m_pTool->GetRandomState();
        }
    }
    // The order matters: the backbone's colour is back before the tool is told to take its colour
    // again, otherwise the tool could pick up the sample colour.
    ~SavedState()
    {
        SetPressureCurveA(m_curveA);
        (void)GetBackboneTarget()->OnMessage(ResourceIds::kMsgForegroundColour, 0, Word(m_colour), 0, 1);
        float metallic = std::min(m_metallic, 1.0f);
        (void)GetBackboneTarget()->OnMessage(ResourceIds::kMsgMetallicValue, 0, Word(&metallic), 0, 1);
        if (m_pTool) {
            m_pTool->SetHeadReversed(m_headReversed);
            m_pTool->SetUsageAmount(m_usage);
            m_pTool->SetRandomState(m_random);
            // The text tool is left out here just as in SetUpSampleTool, so it gets no colour
            // message on either side of a sample.
            if (m_pTool->GetToolID() != static_cast<int32_t>(ResourceIds::kToolText))
                (void)m_pTool->OnMessage(ResourceIds::kMsgColourToTool, 0, 0, 0, 1); // reloads at the next stroke
        }
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

    // Carries a pointer through a message word. The receiver works on the pointed-to value itself,
    // so its type and length must match what the message id expects.
    template<typename T> static PXMsgWord Word(T* p) { return reinterpret_cast<PXMsgWord>(p); }
    // The last argument 0 makes the message a query that fills colour, which needs room for 7
    // floats; with 1 the same id sets the colour. Static, so SetSampleColour can use it without a
    // saved state.
    static int32_t QueryBackboneColour(float* colour)
    {
        return GetBackboneTarget()->OnMessage(ResourceIds::kMsgForegroundColour, 0, Word(colour), 0, 0);
    }

private:
    CToolBase* m_pTool;
    // Put back by its own destructor, after the body of this one.
    KeptLighting m_lighting;
    float m_curveA;
    float m_colour[7] {};
    float m_metallic { 0.0f };
    int32_t m_headReversed { 0 };
    int32_t m_usage { 0 };
    RandomState m_random { 0, 0 };
};

// The backbone's foreground becomes colour, made opaque, with metallic 0.
void SetSampleColour(uint32_t colour)
{
    // The present colour is fetched first because the slots not overwritten below are still sent
    // along with the array.
    float floats[7] = {};
    (void)SavedState::QueryBackboneColour(floats);
    // Channels are scaled from 0..255 to 0..1: the sample colour 0xFF6070A0 gives 96 / 255 =
    // 0.376, 112 / 255 = 0.439 and 160 / 255 = 0.627.
    floats[0] = static_cast<float>((colour >> 16) & 0xFFu) / 255.0f;
    floats[1] = static_cast<float>((colour >> 8) & 0xFFu) / 255.0f;
    floats[2] = static_cast<float>(colour & 0xFFu) / 255.0f;
    // The alpha byte of colour is ignored; full opacity is sent by a message of its own after the
    // RGB one.
    floats[6] = 1.0f;
    (void)GetBackboneTarget()->OnMessage(
        ResourceIds::kMsgForegroundColour + 1, 0, SavedState::Word(floats), 0, 1); // RGB: H, L, S follow
    (void)GetBackboneTarget()->OnMessage(ResourceIds::kMsgForegroundColour + 3, 0, SavedState::Word(&floats[6]), 0, 1);
    float metallic = 0.0f;
    (void)GetBackboneTarget()->OnMessage(ResourceIds::kMsgMetallicValue, 0, SavedState::Word(&metallic), 0, 1);
}

// The paper sample's pastel: its colour is its own, opaque with metallic 0, instead of the backbone's
// foreground. So the sample neither asks nor sets the backbone's colour, and may be drawn on a document
// job's thread while the main thread works with the painting's colour.
class PaperPastel final : public CCrayonNew {
public:
    // Forcing the top byte makes a colour passed without alpha usable: 0x00AAAAAA is kept as
    // 0xFFAAAAAA.
    explicit PaperPastel(uint32_t colour)
        : m_colour(colour | 0xFF000000u)
    {
    }
    uint32_t GetCurrentColour() override { return m_colour; }
    float GetColourParameter() override { return 0.0f; }

private:
    uint32_t m_colour;
};

// The stroke target over the sample layer with the paper grain (or the canvas's flat map).
struct SampleTarget {
    // The target holds bare pointers to the cells and relief members, so this object must stay in
    // place and outlive the stroke. Callers have to check that relief is locked before they start
    // one.
    SampleTarget(CProxyCanvas* canvas, CLayer* layer, int32_t step, int32_t strength)
        : cells(layer->GetCellMap(), nullptr)
    {
        CImage8* grain = canvas->GetLayerManager()->GetPaperGrain();
        // A missing or invalid grain is replaced by the flat map and the strength drops to 0, so
        // the tool still gets a map to read but the paper has no effect.
        const bool own = grain && grain->IsValid();
        relief = std::make_unique<CImNav8>(own ? grain : canvas->GetFlatReliefMap(), nullptr);
        target.layer = layer;
        target.cells = &cells;
        target.grain = relief.get();
        target.grainStrength = own ? strength : 0;
        target.grainStep = step;
        target.grainOriginX = RoundHalfAway(layer->GetPaperOffset().x);
        target.grainOriginY = RoundHalfAway(layer->GetPaperOffset().y);
    }
    CPaintCellNav cells;
    std::unique_ptr<CImNav8> relief;
    SStrokeTarget target;
};

// Tilt and finger wheel are fixed at 1, so along a sample stroke just the position and the
// pressure vary.
CStrokePoint PointAt(float x, float y, float pressure)
{
    CStrokePoint point;
    point.x = x;
    point.y = y;
    point.pressure = pressure;
    point.tilt = 1.0f;
    point.fingerWheel = 1.0f;
    return point;
}

} // namespace

CProxyCanvas::CProxyCanvas(CPX3Renderer* compositor)
{
    // Set before the host is handed over, so the canvas never sees a host whose compositor is not
    // yet filled in.
    m_host.compositor = compositor;
    SetHosts({ .compositor = &m_host });
    // The tool messages in OnMessage act on this flag; without it the preview would ignore a tool
    // change.
    SetProxyFlag(1);
}

CProxyCanvas::~CProxyCanvas()
{
    // m_host is destroyed before the base class destructor runs, so the base must let go of its
    // pointer here.
    SetHosts({});
}

int32_t CProxyCanvas::OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t)
{
    switch (id) {
    case ResourceIds::kMsgNewPainting: {
        const int32_t result = NewPainting(reinterpret_cast<CProjectInfo*>(data));
        // Every result but kResultOK counts as a failure here, including the kResultNotFound that
        // AttachToWidget accepts.
        if (result != kResultOK) {
            if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
                (void)app->ReportError(result, vCString(u"CProxyCanvas Failed to set up a new project."));
        }
        return result;
    }
    case ResourceIds::kMsgSelectTool:
        if (IsProxy() == 1) {
            CToolBase* tool = nullptr;
            (void)QueryBackbone(ResourceIds::kMsgCurrentTool, reinterpret_cast<PXMsgWord>(this),
                reinterpret_cast<PXMsgWord>(&tool), 0); // unanswered: no tool
            // Assigned even when no tool came back, so a tool chosen earlier does not linger as a
            // stale pointer.
            m_pTool = tool;
        }
        return kResultOK;
    case ResourceIds::kMsgForgetTool:
        if (IsProxy() == 1)
            m_pTool = nullptr;
        return kResultOK;
    case ResourceIds::kMsgLayerStackChanged:
        // Lighting is off for this pass, whatever the painting uses; CompositeAll puts the switch
        // back.
        return CompositeAll(0);
    default:
        return kResultOK;
    }
}

void CProxyCanvas::AccessCanvasPaper(CCanvasPresetInfo* record, bool set)
{
    // This compositor also serves the painting, so a switch left changed by the paper access would
    // show there.
    CPX3Renderer* compositor = GetCompositor();
    const int32_t lighting = compositor ? compositor->GetLighting() : 0;
    GetLayerManager()->AccessCanvasPaper(record, set);
    // A preset's paper never switches the painting's lighting.
    if (compositor)
        compositor->SetLighting(lighting);
}

// Having no compositor or no composite image counts as success. The old lighting is put back
// before the result is returned, so a failed composite does not leave the switch changed.
int32_t CProxyCanvas::CompositeAll(int32_t lit)
{
    CPX3Renderer* compositor = GetCompositor();
    if (!compositor || !GetCompositeImage())
        return kResultOK;
    const int32_t lighting = compositor->GetLighting();
    compositor->SetLighting(lit);
    const int32_t result = compositor->Composite(GetCompositeImage(), this, 1, 0, -1, nullptr, 0);
    compositor->SetLighting(lighting);
    return result;
}

// With b = 0.5 the curve is the identity, as 1 / b - 2 is 0. Then a = 0.25 gives 0.25 and the
// lower branch q f 0.35, while a = 0.5 takes the upper branch and gives q f 0.65. Both branches
// meet at 0.65, so the pressure does not jump at the switch.
float CProxyCanvas::SamplePressure(float q, float f, float a, float b)
{
    // b' = a / ((1 - a)(1 / b - 2) + 1); below 0.5 the pressure is q f (1.2 b' + 0.05), else
    // min(1, q f (0.35 (2 b' - 1) + 0.65)).
    // q f is a float product; the curve is worked in double.
    const double ad = a, bd = b, qf = static_cast<double>(q * f);
    // Two cases lead to a zero denominator and fall back to a itself: b at or below 0, where 1 / b
    // is unusable, and for instance a = 0 with b = 1, where (1)(1 - 2) + 1 is 0.
    const double denominator = bd > 0.0 ? (1.0 - ad) * (1.0 / bd - 2.0) + 1.0 : 0.0;
    const double curve = denominator != 0.0 ? ad / denominator : ad;
    if (curve < 0.5)
        return static_cast<float>(qf * (1.2 * curve + 0.05));
    // The cap is needed because q can reach 1.2: with a = 1 and f = 1 the product is 1.2 and
    // becomes 1. The lower branch stays under 1.2 x 0.65 = 0.78 for factors up to 1.
    return static_cast<float>(std::min(1.0, qf * (0.35 * (2.0 * curve - 1.0) + 0.65)));
}

void CProxyCanvas::PrepareSampleLayer()
{
    LayerArray& layers = GetLayerManager()->GetLayers();
    auto* layer = layers.GetCount() > 0 ? dynamic_cast<CLayer*>(layers[0]) : nullptr;
    if (!layer)
        return;
    // Cleared for every tool, also when there is none, so the last sample does not show through
    // the next.
    layer->GetCellMap()->Clear();
    const int32_t toolId = m_pTool ? m_pTool->GetToolID() : 0;
    CPaintCellNav nav(layer->GetCellMap(), nullptr);
    if (toolId == static_cast<int32_t>(ResourceIds::kToolEraser)) {
        // Something to erase: the sample colour darkened by 160 / 255 towards black, alpha 110.
        uint32_t colour = m_SampleColour;
        // For the colour 0x6070A0 a share of 95 / 255 is left, giving about 36, 42 and 60 for red,
        // green and blue.
        CPixel::BlendOverKeepAlpha(colour, 0xA0000000u);
        PaintCell cell {};
        cell.colour = (colour & 0xFFFFFFu) | (110u << 24);
        nav.FillRect(&cell);
    } else if (toolId == static_cast<int32_t>(ResourceIds::kToolPaletteKnife)) {
        const float type = m_pTool->GetProperty(kPropertyKnifeType);
        const int32_t width = nav.Width();
        // The property is a float, so it is rounded before the comparison: 1.4 counts as 1 and
        // lays the ridge, 1.6 counts as 2 and lays the band.
        if (static_cast<int32_t>(type + 0.5f) < 2) {
            // A ridge of wet paint: rows 0..29, thickness round(16 sin(pi row / 30)).
            for (int32_t row = 0; row < std::min(30, nav.Height()); ++row) {
                PaintCell cell {};
                cell.colour = m_SampleColour | 0xFF000000u;
                cell.sheen = 0xFF;
                // The profile is half a sine wave: row 0 gives 0, row 5 gives 8, row 15 the full
                // 16 and row 29 gives 2.
                cell.thickness = static_cast<uint16_t>(
                    RoundHalfAway(16.0 * std::sin(std::numbers::pi * static_cast<double>(row) / 30.0)));
                for (int32_t x = 0; x < width; ++x)
                    nav.WriteCellAt(x, row, &cell);
            }
        } else {
            // A band of colour: rows 20..39, half covered at its two edges; thickness stays.
            for (int32_t row = 20; row < std::min(40, nav.Height()); ++row) {
                // The softened edges belong to fixed rows, so a canvas under 40 rows loses the
                // lower one, and one of 20 rows or fewer gets no band.
                const uint32_t alpha = (row == 20 || row == 39) ? 0x80u : 0xFFu;
                PaintCell cell {};
                cell.colour = (m_SampleColour & 0xFFFFFFu) | (alpha << 24);
                for (int32_t x = 0; x < width; ++x)
                    nav.WriteCellAt(x, row, &cell);
            }
        }
    }
}

int32_t CProxyCanvas::RenderSampleStroke(int32_t* skipped)
{
    // Cleared before any early return, and set again after full success alone, so a failed sample
    // reports 0.
    if (skipped)
        *skipped = 0;
    CLayer* layer = nullptr;
    if (int32_t result = StartSample(layer); result != kResultOK || !layer)
        return result;
    CToolBase* tool = m_pTool;
    // By now the layer is already cleared, but without a tool of some size nothing is composited,
    // so the composite keeps its former picture. RenderBrushSizePreview composites in that case.
    if (!tool || !tool->HasProperty(kPropertySize) || !GetBackboneTarget())
        return kResultOK;
    const float s = tool->GetSecondSetting();
    // The pressure amplitude runs from 0.2 at s = 0 to 1.2 from s = 2/3 upward; s = 0.5 gives 0.75
    // + 0.2 = 0.95.
    const float q = std::min(1.0f, 1.5f * s) + 0.2f;
    SampleTarget sample(this, layer, 0x10000, RoundHalfAway(layer->GetPaperDepth() * 512.0f));
    // Tested before anything is saved or changed, so this return has nothing to put back.
    if (!sample.relief->IsLocked())
        return kResultOutOfMemory;

    const int32_t toolId = tool->GetToolID();
    // Lives to the end of the method, so every later return restores the painting's state, and the
    // composite below still runs under the sample's lighting.
    SavedState saved(tool, GetCompositor());
    SetUpSampleTool(tool, s);

    // From (0.6 W, 0) towards (0.4 W, Y): the point at T is (0.6 W - 0.2 W T / 100, Y T / 100).
    const float w = static_cast<float>(GetWidth());
    const float y = toolId == static_cast<int32_t>(ResourceIds::kToolInkPen) ? 80.0f : 120.0f;
    // Read after SetUpSampleTool, which has just set the first parameter to the clamped second
    // setting; read earlier, it would be the painting's value. The second parameter is the user's
    // own.
    const float a = GetPressureCurveA(), b = GetPressureCurveB();
    // On a canvas 200 wide with y = 120, T = 0 is (120, 0), T = 50 is (100, 60) and T = 100 is
    // (80, 120). T may go past 100, which continues the same line.
    auto at = [&](float t, float factor) {
        return PointAt(0.6f * w - 0.2f * w * t / 100.0f, y * t / 100.0f, SamplePressure(q, factor, a, b));
    };
    CStrokePoint point = at(0.0f, 1.0f);
    int32_t result = tool->BeginStroke(this, &sample.target, &point);
    if (result == kResultOK) {
        point = at(0.0f, 1.0f);
        result = tool->AddLiveStrokePoint(this, &sample.target, &point, 1);
    }
    const uint32_t started = GetTickCountMs();
    // Pairs of T and pressure factor: full pressure up to 87, then a fall to a quarter at 100,
    // which tapers the end of the stroke.
    const float middle[5][2] = { { 3, 1 }, { 50, 1 }, { 87, 1 }, { 94, 0.8f }, { 100, 0.25f } };
    int32_t cut = 0;
    for (const auto& [t, factor] : middle) {
        if (result != kResultOK)
            break;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32 ms. The limit is tested between points, so one slow point can still overrun it.
        if (GetTickCountMs() - started > kSampleTimeLimitMs) {
            cut = 1;
            break;
        }
        point = at(t, factor);
        result = tool->AddLiveStrokePoint(this, &sample.target, &point, 1);
    }
    const float size = tool->GetSize();
    if (result == kResultOK && size > 1.0f) {
        // Above size 1 the line is carried on in proportion: size 1.1 gives 80, so the tail points
        // lie at T = 182 and 183 and the end at 184.
        const float extra = 800.0f * (size - 1.0f);
        for (float t : { 102.0f + extra, 103.0f + extra }) {
            // Running out of time here drops tail points without setting cut, which reports
            // skipped middle points.
            if (result != kResultOK || GetTickCountMs() - started > kSampleTimeLimitMs)
                break;
            point = at(t, 0.1f);
            result = tool->AddLiveStrokePoint(this, &sample.target, &point, 1);
        }
    }
    // Reached after a time cut as well, since cut is not an error: the stroke must be closed or
    // the tool would stay in the middle of it.
    if (result == kResultOK) {
        point = at(size > 1.0f ? 104.0f + 800.0f * (size - 1.0f) : 102.0f, 0.1f);
        result = tool->EndStroke(this, &sample.target, &point);
    }
    // Passes the switch as SetUpSampleTool left it: off for most tools, the painting's own setting
    // for the oil brush and the paint tube.
    if (result == kResultOK)
        result = CompositeAll(GetCompositor() ? GetCompositor()->GetLighting() : 0);
    if (result != kResultOK)
        return result;
    if (skipped)
        *skipped = cut;
    // The interface hears that a sample was drawn, and whether its time limit cut it short.
    (void)NotifyUI(ResourceIds::kMsgSampleStrokeDrawn, reinterpret_cast<PXMsgWord>(this), cut, 0);
    return kResultOK;
}

// kResultOK may come with a null layer, so callers test both. A bottom layer of another type than
// CLayer counts as none.
int32_t CProxyCanvas::StartSample(CLayer*& layer)
{
    LayerArray& layers = GetLayerManager()->GetLayers();
    layer = layers.GetCount() > 0 ? dynamic_cast<CLayer*>(layers[0]) : nullptr;
    if (!layer)
        return kResultOK;
    // Asked before the layer is cleared, so a refused sample leaves the previous preview as it
    // was.
    if (PaintingStrokeOpen(m_pTool))
        return kResultUnavailable;
    PrepareSampleLayer();
    return kResultOK;
}

// A null tool skips the first test; the painting's canvas is asked about in either case.
bool CProxyCanvas::PaintingStrokeOpen(CToolBase* tool)
{
    // The painting's stroke still waits for its end: that end is the painting's, finished by its own
    // idle callback; a sample now would finish it into the preview's layer.
    if (tool && tool->HasDeferredEnd())
        return true;
    // The painting is in the middle of a stroke: a sample now would restart the tool's stroke state
    // under it.
    CCanvas* painting = nullptr;
    (void)QueryBackbone(ResourceIds::kMsgCurrentCanvas, reinterpret_cast<PXMsgWord>(this),
        reinterpret_cast<PXMsgWord>(&painting), 0); // unanswered: no painting
    // This canvas is excluded, so should the backbone name it as the current one, a stroke of its
    // own would not block the sample.
    return painting && painting != this && painting->IsStrokeActive();
}

// The tool must not be null, and the backbone target must exist for the colour messages.
void CProxyCanvas::SetUpSampleTool(CToolBase* tool, float secondSetting)
{
    const int32_t toolId = tool->GetToolID();
    // The clamp keeps the first parameter within 0..1: a second setting of 1.3 is used as 1.
    SetPressureCurveA(std::clamp(secondSetting, 0.0f, 1.0f));
    if (CPX3Renderer* compositor = GetCompositor()) {
        if (toolId != static_cast<int32_t>(ResourceIds::kToolOilBrush)
            && toolId != static_cast<int32_t>(ResourceIds::kToolPaintTube))
            compositor->SetLighting(0);
    }
    tool->SetHeadReversed(toolId == static_cast<int32_t>(ResourceIds::kToolPencil) ? 1 : 0);
    tool->SetUsageAmount(0);
    // A fixed start keeps the sample independent of how far the painting has advanced the tool's
    // random sequence.
    tool->SetRandomState(RandomState { 1, 0 });
    // Must come before the colour message below, which makes the tool take up the backbone's
    // colour.
    SetSampleColour(toolId == static_cast<int32_t>(ResourceIds::kToolPencil) ? 0xFF000000u : m_SampleColour);
    if (toolId != static_cast<int32_t>(ResourceIds::kToolText))
        (void)tool->OnMessage(ResourceIds::kMsgColourToTool, 0, 0, 0, 1);
}

// Unlike the sample stroke this has no time limit and sends no message to the interface; the
// attached widget, if any, is redrawn instead.
int32_t CProxyCanvas::RenderBrushSizePreview(int32_t redrawNow)
{
    CLayer* layer = nullptr;
    if (int32_t result = StartSample(layer); result != kResultOK || !layer)
        return result;
    CToolBase* tool = m_pTool;
    int32_t result = kResultOK;
    if (tool && tool->HasProperty(kPropertySize) && GetBackboneTarget()) {
        SampleTarget sample(this, layer, 0x10000, RoundHalfAway(layer->GetPaperDepth() * 512.0f));
        if (!sample.relief->IsLocked())
            return kResultOutOfMemory;
        // Ends with this block, so the painting's tool and colours are back before the widget is
        // redrawn further down.
        SavedState saved(tool, GetCompositor());
        SetUpSampleTool(tool, tool->GetSecondSetting());
        // A tap: the stroke begins and ends on the same point, which the tool base lays as one dab of
        // the tool's size at the stroke's top pressure.
        CStrokePoint point
            = PointAt(static_cast<float>(GetWidth()) / 2.0f, static_cast<float>(GetHeight()) / 2.0f, 1.0f);
        // The same point serves both calls, with pressure 1 given directly instead of through
        // SamplePressure. On a 100 x 60 canvas it is (50, 30).
        result = tool->BeginStroke(this, &sample.target, &point);
        if (result == kResultOK)
            result = tool->EndStroke(this, &sample.target, &point);
        if (result == kResultOK)
            result = CompositeAll(GetCompositor() ? GetCompositor()->GetLighting() : 0);
    } else {
        // No dab: the picture shows the bare ground.
        result = CompositeAll(0);
    }
    // A failed sample leaves the widget unmarked, so its old picture is not replaced by a
    // half-drawn one.
    if (result == kResultOK && GetViewWidget())
        (void)GetViewWidget()->InvalidateFrame(redrawNow); // a failed redraw is repainted by the next draw
    return result;
}

int32_t CProxyCanvas::AttachToWidget(CWidget* widget)
{
    if (!widget)
        return kResultBadArgument;
    CProjectInfo project;
    project.nWidth = widget->GetWidth();
    project.nHeight = widget->GetHeight();
    const int32_t made = NewPainting(&project);
    // kResultNotFound means that the painting already has the widget's size, so the hook and the
    // paper fill still have to be set up.
    if (made != kResultOK && made != kResultNotFound)
        return made;
    SetViewWidget(widget);
    // The hook keeps a bare pointer to this canvas, so the canvas must exist whenever the widget
    // may draw.
    widget->Hooks().SetDrawHook(&CProxyCanvas::PaintHook, this);
    CImage* composite = GetCompositeImage();
    if (composite && GetCompositor()) {
        CImNav nav(composite, nullptr);
        // If the composite cannot be locked the fill is skipped, and attaching still goes on.
        if (nav.IsLocked()) {
            // The paper colour is made opaque, so the preview has a solid ground before the first
            // sample is composited.
            const uint32_t paper = GetLayerManager()->GetPaperColour() | 0xFF000000u;
            for (int32_t y = 0; y < nav.Height(); ++y)
                std::fill_n(nav.PixelRow(y), nav.Width(), paper);
        }
        if (made == kResultNotFound)
            return made;
    }
    (void)widget->InvalidateFrame(0); // only marks the area
    return kResultOK;
}

int32_t CProxyCanvas::PaintHook(void* context, CWidget* widget, const vCRect& clip, CImage* image, uint32_t opacity)
{
    // The cast is unchecked: the context must be the canvas pointer that AttachToWidget
    // registered. With a null context or no composite yet, the widget draws itself as usual.
    auto* canvas = static_cast<CProxyCanvas*>(context);
    CImage* composite = canvas ? canvas->GetCompositeImage() : nullptr;
    if (!composite)
        return widget ? widget->Draw(clip, image, opacity) : kResultOK;
    if (!image || opacity == 0)
        return kResultOK;
    EffectPixels::LocalNav target(image, clip);
    CImNav source(composite, nullptr);
    if (!target.IsLocked() || !source.IsLocked())
        return kResultOutOfMemory;
    // The widget's own picture is the shape; it is read where it is held plain (a compressed one is
    // unpacked by its lock).
    auto* imageWidget = dynamic_cast<CImWidget*>(widget);
    CImage* shape = imageWidget ? imageWidget->GetImage() : nullptr;
    std::unique_ptr<CImNav> shapeNav;
    if (shape) {
        shapeNav = std::make_unique<CImNav>(shape, nullptr);
        if (!shapeNav->IsLocked())
            return kResultOutOfMemory;
    }
    // Adding 1 lets the shift by 8 stand in for a division by 255: opacity 255 gives 255 x 256 >>
    // 8 = 255, unchanged, and opacity 128 gives 255 x 129 >> 8 = 128.
    const uint32_t o1 = std::min<uint32_t>(opacity, 255u) + 1u;
    for (int32_t y = 0; y < target.Height(); ++y) {
        // The clip's offset turns target rows into composite rows one to one, without scaling;
        // pixels outside the composite keep what they had.
        const int32_t sy = target.Y0 + y;
        if (sy < 0 || sy >= source.Height())
            continue;
        uint32_t* row = target.Row(y);
        const uint32_t* from = source.PixelRow(sy);
        // Null both without a shape and below the shape's last row; the pixel loop tells the two
        // apart by shapeNav.
        const uint32_t* mask = shapeNav && sy < shapeNav->Height() ? shapeNav->PixelRow(sy) : nullptr;
        for (int32_t x = 0; x < target.Width(); ++x) {
            const int32_t sx = target.X0 + x;
            if (sx < 0 || sx >= source.Width())
                continue;
            uint32_t a = 255u;
            // Without a shape every pixel is fully covered; with one, pixels beyond its edges
            // count as transparent, so a smaller picture cuts the preview down to its size.
            if (shapeNav)
                a = mask && sx < shapeNav->Width() ? mask[sx] >> 24 : 0u;
            // The shift rounds down, so faint pixels can vanish: alpha 1 at opacity 127 gives 128
            // >> 8 = 0 and is skipped.
            a = (a * o1) >> 8;
            if (a != 0)
                CPixel::MixColour(row[x], a, from[sx]);
        }
    }
    return kResultOK;
}

// Does not go through StartSample: the pastel is its own tool, so an open stroke of the painting
// is not disturbed and need not be asked about. The layer is painted as it stands.
int32_t CProxyCanvas::RenderPaperSample(const vCRPoint& start, uint32_t colour, float curveB)
{
    LayerArray& layers = GetLayerManager()->GetLayers();
    auto* layer = layers.GetCount() > 0 ? dynamic_cast<CLayer*>(layers[0]) : nullptr;
    if (!layer || !GetBackboneTarget())
        return kResultOK;
    auto pastel = std::make_unique<PaperPastel>(colour);
    pastel->ResetToDefaults();
    if (int32_t result = pastel->SetProperty(kPropertySize, 0.5f))
        return result;
    pastel->ReinitialiseProperties();
    const float s = pastel->GetSecondSetting();
    // Lacks the 0.2 that the tool sample adds, so this amplitude stays at or below 1: s = 0.5
    // gives 0.75.
    const float q = std::min(1.0f, 1.5f * s);
    // The grain step round(65536 / g(v)), g(v) = 2 v^2 + 0.5 below 0.5, else 4 (v^2 - 0.25) + 1.
    const float v = layer->GetPaperScale();
    // The two pieces meet at v = 0.5, where both give 1 and the step is 65536. v = 0.25 gives
    // 0.625 and a step of 104858, v = 1 gives 4 and 16384. The factor does not fall below 0.5, so
    // the division below has no zero case.
    const float g = v < 0.5f ? 2.0f * v * v + 0.5f : 4.0f * (v * v - 0.25f) + 1.0f;
    SampleTarget sample(this, layer, RoundHalfAway(65536.0f / g), RoundHalfAway(layer->GetPaperDepth() * 512.0f));
    if (!sample.relief->IsLocked())
        return kResultOutOfMemory;

    const KeptLighting lighting(GetCompositor());
    (void)pastel->OnMessage(ResourceIds::kMsgColourToTool, 0, 0, 0, 1);
    // From start towards (start.x - 58, height + 50), through the pen curve with the pastel's second
    // setting as its first parameter (limited as the curve limits it; the curve itself is left alone).
    const float dx = -58.0f, dy = static_cast<float>(GetHeight()) + 50.0f - start.y;
    // NaN needs its own case because std::clamp would hand it through, and every pressure would
    // become NaN.
    const float a = std::isnan(s) ? 0.5f : std::clamp(s, 0.0f, 1.0f);
    const float b = curveB;
    auto at = [&](float t, float factor) {
        return PointAt(start.x + dx * t / 100.0f, start.y + dy * t / 100.0f, SamplePressure(q, factor, a, b));
    };
    CStrokePoint point = at(0.0f, 1.0f);
    int32_t result = pastel->BeginStroke(this, &sample.target, &point);
    if (result == kResultOK) {
        point = at(0.0f, 1.0f);
        result = pastel->AddLiveStrokePoint(this, &sample.target, &point, 1);
    }
    // The pressure fades over the second half, from 0.8 at T = 50 to 0.1 at 100, so one stroke
    // shows the grain under heavy and light touch. No clock is read here, so points are not
    // skipped for time.
    const float points[][2] = { { 3, 1 }, { 7, 1 }, { 15, 1 }, { 20, 1 }, { 50, 0.8f }, { 77, 0.6f }, { 94, 0.4f },
        { 98, 0.25f }, { 100, 0.1f } };
    for (const auto& [t, factor] : points) {
        if (result != kResultOK)
            break;
        point = at(t, factor);
        result = pastel->AddLiveStrokePoint(this, &sample.target, &point, 1);
    }
    if (result == kResultOK) {
        point = at(102.0f, 0.1f);
        result = pastel->EndStroke(this, &sample.target, &point);
    }
    // Composites under the lighting found on entry, where CompositeAll would be given a value to
    // switch to. Without a compositor or an image the stroke's result stands.
    if (result == kResultOK && GetCompositor() && GetCompositeImage())
        result = GetCompositor()->Composite(GetCompositeImage(), this, 1, 0, -1, nullptr, 0);
    return result;
}
