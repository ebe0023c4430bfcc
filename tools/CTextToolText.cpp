#include <tools/CTextToolText.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerUndoHost.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>
#include <widgets/CTextRenderer.h>

#include <algorithm>
#include <new>

namespace {

int32_t IndexOf(CCanvas* canvas, const CLayerBase* layer)
{
    const LayerArray& layers = canvas->GetLayerManager()->GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        if (layers[i] == layer)
            return i;
    }
    return -1;
}

LayerTextState MakeState(const CTextSettings& settings, const vCRPoint& anchor, uint32_t colour, int32_t size)
{
    LayerTextState state;
    state.settings = settings;
    state.anchor = anchor;
    state.colour = colour;
    state.defaultPixelSize = std::max(1, size);
    return state;
}

} // namespace

CTextToolText::CTextToolText(
    CCanvas* canvas, const CTextSettings& settings, const vCRPoint& anchor, uint32_t colour, int32_t defaultPixelSize)
    : CTextToolText(canvas, MakeState(settings, anchor, colour, defaultPixelSize))
{
}

CTextToolText::CTextToolText(CCanvas* canvas, const LayerTextState& state)
    : m_pCanvas(canvas)
{
    SetState(state);
}

CTextToolText::~CTextToolText() = default;

CLayerText* CTextToolText::FromState(const LayerTextState& state)
{
    return new (std::nothrow) CTextToolText(nullptr, state);
}

int32_t CTextToolText::PixelSizeFor(const CTextSettings& settings, int32_t defaultPixelSize)
{
    if (settings.textSize > 0)
        return std::max(1, RoundHalfAway(settings.textSize));
    return std::max(1, defaultPixelSize);
}

void CTextToolText::SetState(const LayerTextState& state)
{
    m_State = state;
    m_nPixelSize = PixelSizeFor(state.settings, state.defaultPixelSize);
}

void CTextToolText::TakeState(const LayerTextState& state, int32_t cellsShowIt)
{
    SetState(state);
    if (cellsShowIt) {
        // The cells read with the state are this text's, where exactly is not known.
        m_bOwnsCells = true;
        m_bPaintedKnown = false;
    }
}

int32_t CTextToolText::OnMessage(CTextLayer* layer, uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set)
{
    if (id != ResourceIds::kMsgTextSettings || !set || !data)
        return 0;
    LayerTextState changed = m_State;
    changed.settings = *reinterpret_cast<const CTextSettings*>(data);
    if (changed == m_State)
        return kResultOK;
    return Change(layer, changed);
}

int32_t CTextToolText::Place(CTextLayer* layer)
{
    if (!layer)
        return kResultBadArgument;
    PX_TRY(RecordBeforeChange(layer));
    layer->SetText(this);
    return Render(layer);
}

int32_t CTextToolText::Change(CTextLayer* layer, const LayerTextState& state)
{
    if (!layer || layer->GetText() != this)
        return kResultBadArgument;
    PX_TRY(RecordBeforeChange(layer));
    SetState(state);
    return Render(layer);
}

int32_t CTextToolText::Redraw(CTextLayer* layer)
{
    if (!layer)
        return kResultBadArgument;
    return Render(layer);
}

int32_t CTextToolText::RecordBeforeChange(CTextLayer* layer)
{
    if (!m_pCanvas)
        return kResultOK;
    CPaintCellMap* map = layer->GetCellMap();
    if (!m_bOwnsCells && !map->HasNoPaint()) {
        // Paint the text does not own (a text layer that held paint) is saved whole as a pixel step of
        // the current layer, then emptied: the text's own steps only ever hold the text. A step the
        // history could not keep would leave the emptied paint without its undo: the paint stays and
        // the change is refused with the history's failure.
        const vCRect bounds { 0, 0, map->Width(), map->Height() };
        m_pCanvas->UndoBeginStep(0);
        {
            CPaintCellNav saved(map, nullptr);
            SStrokeTarget target;
            target.layer = layer;
            target.cells = &saved;
            m_pCanvas->UndoStoreRegion(&target, &bounds);
        }
        PX_TRY(m_pCanvas->UndoEndStep());
        map->Clear();
        // The drawing that follows recomposites the whole layer: where the text painted is not known.
        m_bPaintedKnown = false;
    }
    m_bOwnsCells = true;
    const int32_t index = IndexOf(m_pCanvas, layer);
    if (index >= 0)
        (void)m_pCanvas->UndoRecordLayer(index); // always 0: the stack records or has no recorder
    return kResultOK;
}

int32_t CTextToolText::Render(CTextLayer* layer)
{
    CPaintCellMap* map = layer->GetCellMap();
    const vCRect bounds { 0, 0, map->Width(), map->Height() };
    if (IsEmptyRect(bounds)) {
        // A layer without cells (not sized yet) shows nothing of the text.
        m_rPainted = vCRect {};
        return kResultOK;
    }

    // The text's coverage, sized to the text, its top-left corner at the rounded anchor.
    CImage8 coverage;
    vCRect painted {};
    const int32_t left = RoundHalfAway(m_State.anchor.x);
    const int32_t top = RoundHalfAway(m_State.anchor.y);
    if (!m_State.settings.text.IsEmpty()) {
        CTextRenderer renderer;
        renderer.m_fontName = vCString(kFontFamily);
        renderer.m_pixelSize = m_nPixelSize;
        if (int32_t result = renderer.DrawText(m_State.settings.text, &coverage, 1))
            return result;
        painted = vCRect { std::max(left, bounds.left), std::max(top, bounds.top),
            std::min(left + coverage.Width(), bounds.right), std::min(top + coverage.Height(), bounds.bottom) };
        if (IsEmptyRect(painted))
            painted = vCRect {};
    }
    CImNav8 source(&coverage);
    if (!IsEmptyRect(painted) && !source.IsLocked())
        return kResultOutOfMemory;

    // What changes: the cells of the last drawing (every cell when they are not known) and the text's.
    vCRect changed = m_bPaintedKnown ? m_rPainted : bounds;
    UniteRect(&changed, painted);
    if (!m_bPaintedKnown) {
        map->Clear();
    } else if (!IsEmptyRect(m_rPainted)) {
        CPaintCellNav old(map, &m_rPainted);
        const PaintCell empty {};
        old.FillRect(&empty);
    }
    if (!IsEmptyRect(painted)) {
        CPaintCellNav cells(map, &painted);
        // Cell colour = rgb | alpha << 24 with alpha = (c x a + 127) / 255, c the coverage byte and a the
        // colour's alpha; no coverage leaves the cell empty.
        const uint32_t rgb = m_State.colour & 0x00FFFFFFu;
        const uint32_t a = m_State.colour >> 24;
        const int32_t width = painted.right - painted.left;
        for (int32_t y = 0; y < painted.bottom - painted.top; ++y) {
            const uint8_t* row = source.PixelRow(y + painted.top - top) + (painted.left - left);
            cells.Position(0, y);
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t alpha = (row[x] * a + 127) / 255;
                const PaintCell cell { alpha ? (alpha << 24) | rgb : 0u, 0, 0, 0 };
                cells.WriteCell(&cell);
            }
        }
    }
    m_rPainted = painted;
    m_bPaintedKnown = true;
    m_bOwnsCells = true;
    if (IsEmptyRect(changed))
        return kResultOK;

    // The layer's preview and the composite follow the changed cells (inclusive rectangle).
    const vCRect inclusive { changed.left, changed.top, changed.right - 1, changed.bottom - 1 };
    layer->AddDirtyRect(inclusive);
    if (!m_pCanvas)
        return kResultOK;
    m_pCanvas->AddDirtyRect(changed);
    const int32_t result = m_pCanvas->RecompositeAndRedraw(&inclusive, 1);
    return result == kResultUnavailable ? kResultOK : result;
}
