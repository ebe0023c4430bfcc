#pragma once

#include <canvas/CTextLayer.h>
#include <foundation/vCGeometry.h>
#include <tools/CTextTool.h>

#include <cstdint>

class CCanvas;

// The text a text layer shows, as the text tool placed it: the text settings, its anchor (the
// top-left corner of the text in canvas pixels), colour and pixel size, and the rectangle of cells it
// painted last. Drawing lays the text out in the family kFontFamily (a family the fonts lack falls back
// to the system's match) at the pixel size, line ends starting new lines, and writes it into the
// layer's cells: cell colour = the colour's red, green and blue with alpha (coverage x colour alpha +
// 127) / 255, thickness, sheen and metal 0. The cells it painted before (before its first drawing, all
// the layer's cells) are emptied first, so the layer holds exactly the text; the canvas recomposites
// both areas.
// Each drawing that changes cells is one pixel undo step on the canvas (step type 0 of the current
// layer), the changed cells saved before they change, as a stroke's are.
// The settings notice (0xFF0010E6, data the tool's settings block) that reaches the layer updates the
// text and draws it again when the text or its pixel size changed. The answer is 0 (the notice goes on
// to the rest of the system) unless drawing fails.
// Threads: main thread only, as the layer stack.
// Ownership: the text layer owns it; it points to the canvas it was placed on (which owns the stack and
// so outlives it).
class CTextToolText : public CLayerText {
public:
    static constexpr char16_t kFontFamily[] = u"Helvetica";

    CTextToolText(CCanvas* canvas, const CTextSettings& settings, const vCRPoint& anchor, uint32_t colour,
        int32_t defaultPixelSize);
    ~CTextToolText() override;

    [[nodiscard]] int32_t OnMessage(
        CTextLayer* layer, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // Takes the settings (the pixel size from their text size, else the default size given when placed).
    void SetSettings(const CTextSettings& settings);
    void SetAnchor(const vCRPoint& anchor) { m_Anchor = anchor; }
    // Draws the text into the layer's cells (one undo step) and recomposites the changed area. 0, 5
    // when memory runs out, the layout's result (24 without any font); a canvas without a compositor
    // only skips the recomposite.
    [[nodiscard]] int32_t Draw(CTextLayer* layer);

    const CTextSettings& GetSettings() const { return m_Settings; }
    const vCRPoint& GetAnchor() const { return m_Anchor; }
    uint32_t GetColour() const { return m_nColour; }
    int32_t GetPixelSize() const { return m_nPixelSize; }
    // The cells painted by the last drawing (right and bottom exclusive; empty before any).
    const vCRect& GetPaintedRect() const { return m_rPainted; }

private:
    CCanvas* m_pCanvas;
    CTextSettings m_Settings;
    vCRPoint m_Anchor;
    uint32_t m_nColour;
    int32_t m_nDefaultPixelSize;
    int32_t m_nPixelSize { 0 };
    vCRect m_rPainted {};
    bool m_bFirstDraw { true };
};
