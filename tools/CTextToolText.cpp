#include <tools/CTextToolText.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerUndoSeam.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <widgets/CTextRenderer.h>

#include <algorithm>

namespace {

int32_t PixelSizeFor(const CTextSettings& settings, int32_t defaultPixelSize)
{
    if (settings.textSize > 0)
        return std::max(1, RoundHalfAway(settings.textSize));
    return std::max(1, defaultPixelSize);
}

} // namespace

CTextToolText::CTextToolText(
    CCanvas* canvas, const CTextSettings& settings, const vCRPoint& anchor, uint32_t colour, int32_t defaultPixelSize)
    : m_pCanvas(canvas)
    , m_Anchor(anchor)
    , m_nColour(colour)
    , m_nDefaultPixelSize(defaultPixelSize)
{
    SetSettings(settings);
}

CTextToolText::~CTextToolText() = default;

void CTextToolText::SetSettings(const CTextSettings& settings)
{
    m_Settings = settings;
    m_nPixelSize = PixelSizeFor(settings, m_nDefaultPixelSize);
}

int32_t CTextToolText::OnMessage(CTextLayer* layer, uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set)
{
    if (id != CTextTool::kMsgTextSettings || !set || !data)
        return kResultOK;
    const auto& settings = *reinterpret_cast<const CTextSettings*>(data);
    const bool changes
        = !(settings.text == m_Settings.text) || PixelSizeFor(settings, m_nDefaultPixelSize) != m_nPixelSize;
    SetSettings(settings);
    return changes ? Draw(layer) : kResultOK;
}

int32_t CTextToolText::Draw(CTextLayer* layer)
{
    if (!layer)
        return kResultBadArgument;
    CPaintCellMap* map = layer->GetCellMap();
    const vCRect bounds { 0, 0, map->Width(), map->Height() };

    // The text's coverage, sized to the text, its top-left corner at the rounded anchor.
    CImage8 coverage;
    vCRect painted {};
    const int32_t left = RoundHalfAway(m_Anchor.x);
    const int32_t top = RoundHalfAway(m_Anchor.y);
    if (!m_Settings.text.IsEmpty()) {
        CTextRenderer renderer;
        renderer.m_fontName = vCString(kFontFamily);
        renderer.m_pixelSize = m_nPixelSize;
        if (int32_t result = renderer.DrawText(m_Settings.text, &coverage, 1))
            return result;
        painted = vCRect { std::max(left, bounds.left), std::max(top, bounds.top),
            std::min(left + coverage.Width(), bounds.right), std::min(top + coverage.Height(), bounds.bottom) };
        if (IsEmptyRect(painted))
            painted = vCRect {};
    }

    CImNav8 source(&coverage);
    if (!IsEmptyRect(painted) && !source.IsLocked())
        return kResultOutOfMemory;
    // What changes: the cells of the last drawing (before the first drawing every cell of the layer, so
    // that paint the layer held before, as a text layer read back from a document does, goes) and the
    // text's cells.
    vCRect changed = m_bFirstDraw ? bounds : m_rPainted;
    UniteRect(&changed, painted);
    if (IsEmptyRect(changed))
        return kResultOK;
    // The change is one pixel undo step of the current layer: the cells are saved before they change.
    if (m_pCanvas) {
        m_pCanvas->UndoBeginStep(0);
        CPaintCellNav saved(map, nullptr);
        SStrokeTarget target;
        target.layer = layer;
        target.cells = &saved;
        m_pCanvas->UndoStoreRegion(&target, &changed);
    }
    if (m_bFirstDraw) {
        map->Clear();
        m_bFirstDraw = false;
    } else if (!IsEmptyRect(m_rPainted)) {
        CPaintCellNav old(map, &m_rPainted);
        const PaintCell empty {};
        old.FillRect(&empty);
    }
    if (!IsEmptyRect(painted)) {
        CPaintCellNav cells(map, &painted);
        // Cell colour = rgb | alpha << 24 with alpha = (c x a + 127) / 255, c the coverage byte and a the
        // colour's alpha; no coverage leaves the cell empty.
        const uint32_t rgb = m_nColour & 0x00FFFFFFu;
        const uint32_t a = m_nColour >> 24;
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

    // The layer's preview and the composite follow the changed cells (inclusive rectangle).
    const vCRect inclusive { changed.left, changed.top, changed.right - 1, changed.bottom - 1 };
    layer->AddDirtyRect(inclusive);
    if (!m_pCanvas)
        return kResultOK;
    m_pCanvas->UndoEndStep();
    m_pCanvas->AddDirtyRect(changed);
    const int32_t result = m_pCanvas->RecompositeAndRedraw(&inclusive, 1);
    return result == kResultUnavailable ? kResultOK : result;
}
