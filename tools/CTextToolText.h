#pragma once

#include <canvas/CLayerText.h>
#include <canvas/CTextLayer.h>
#include <foundation/vCGeometry.h>
#include <tools/CTextTool.h>

#include <cstdint>

class CCanvas;

// The text a text layer shows, as the text tool placed it: its state (the text settings, the anchor
// at the top-left corner of the text in canvas pixels, the colour and the pixel size it was placed
// at) and the rectangle of cells it painted last. Drawing lays the text out in the family kFontFamily
// (a family the fonts lack falls back to the system's match) at the pixel size, line ends starting new
// lines, and writes it into the layer's cells: cell colour = the colour's red, green and blue with
// alpha (coverage x colour alpha + 127) / 255, thickness, sheen and metal 0. The cells it painted
// before are emptied first (all the layer's cells when it does not know them: before its first
// drawing, after a record), so the layer holds exactly the text; the canvas recomposites both areas.
// Undo: each change is one step of the layer's properties, recorded before the change; the layer's
// header carries the text, so undoing and redoing exchange the text and draw it again. When the text
// is first drawn over paint that is not its own (a text layer that held paint), that paint is first
// saved as a pixel step of the layer and emptied.
// The settings notice (0xFF0010E6, data the tool's settings block) that reaches the layer changes the
// text when the settings differ from the text's. The answer is 0 (the notice goes on to the rest of
// the system) unless drawing fails.
// Threads: main thread only, as the layer stack.
// Ownership: the text layer owns it; it points to the canvas it was placed on, or was given by the
// text tool after a record brought it back (the canvas owns the stack and so outlives it). Without a
// canvas it draws but records nothing and leaves the recompositing to the caller.
class CTextToolText : public CLayerText {
public:
    static constexpr char16_t kFontFamily[] = u"Helvetica";

    CTextToolText(CCanvas* canvas, const CTextSettings& settings, const vCRPoint& anchor, uint32_t colour,
        int32_t defaultPixelSize);
    CTextToolText(CCanvas* canvas, const LayerTextState& state);
    ~CTextToolText() override;

    // The factory the text tool installs for texts read back from records (no canvas yet).
    static CLayerText* FromState(const LayerTextState& state);

    [[nodiscard]] int32_t OnMessage(
        CTextLayer* layer, uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    void TakeState(const LayerTextState& state, int32_t cellsShowIt) override;
    // Draws the present state, recording nothing.
    [[nodiscard]] int32_t Redraw(CTextLayer* layer) override;

    // Places this (new) text on the layer, which takes ownership, and draws it: one undo step. 0, 5
    // when memory runs out, the layout's result (24 without any font); a canvas without a compositor
    // only skips the recomposite.
    [[nodiscard]] int32_t Place(CTextLayer* layer);
    // Changes the text on its layer to state and draws it: one undo step. Results as Place's.
    [[nodiscard]] int32_t Change(CTextLayer* layer, const LayerTextState& state);

    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    CCanvas* GetCanvas() const { return m_pCanvas; }
    const CTextSettings& GetSettings() const { return m_State.settings; }
    const vCRPoint& GetAnchor() const { return m_State.anchor; }
    uint32_t GetColour() const { return m_State.colour; }
    int32_t GetPixelSize() const { return m_nPixelSize; }
    // The pixel size for settings: their text size rounded half away from zero when above 0, else the
    // size the text was placed at; at least 1.
    static int32_t PixelSizeFor(const CTextSettings& settings, int32_t defaultPixelSize);
    // The cells painted by the last drawing (right and bottom exclusive; empty before any).
    const vCRect& GetPaintedRect() const { return m_rPainted; }

private:
    void SetState(const LayerTextState& state);
    // Records the layer as it is before a change: its foreign paint as a pixel step (then emptied),
    // then its properties and text. 0, or the failure that dropped the paint's step: the paint then
    // stays and the change must not go ahead.
    [[nodiscard]] int32_t RecordBeforeChange(CTextLayer* layer);
    // Lays the text out and writes it into the layer's cells, then recomposites.
    [[nodiscard]] int32_t Render(CTextLayer* layer);

    CCanvas* m_pCanvas;
    int32_t m_nPixelSize { 1 };
    vCRect m_rPainted {};
    // Whether m_rPainted holds the cells the text painted, and whether the layer's cells hold nothing
    // but this text.
    bool m_bPaintedKnown { false };
    bool m_bOwnsCells { false };
};
