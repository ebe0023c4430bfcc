#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>

class CImage8;
class vCFont;

// Lays text out in a font from pool 5 and either draws it as coverage into an 8-bit image or measures
// it. The text widget draws into its mask; other panes draw labels at a position and measure them.
// Layout rules (the platform text layer's): lines end at line feeds and carriage returns and, with wrap
// set, break at word boundaries within the width; every drawing and measuring looks the font up first
// (PrepareFont) and lays out afresh with a copy of it at the plain size, while line heights come from
// the font's own line height (1.2 times the plain one). Sizes round half away from zero.
// Threads: main thread only. FindLineBreak writes one table shared by every renderer.
// Ownership: a plain object embedded in its user; the font belongs to pool 5, never to the renderer.
class CTextRenderer : public vCBaseObject {
public:
    // Justification values (stored only; the renderer always lays lines from the left).
    static constexpr int32_t kJustifyLeft = 0;
    static constexpr int32_t kJustifyRight = 1;
    static constexpr int32_t kJustifyCentre = 2;
    // Chunk length of FindLineBreak and the size of its shared offset table.
    static constexpr int32_t kBreakChunk = 64;

    CTextRenderer();
    virtual ~CTextRenderer();
    CTextRenderer(const CTextRenderer&) = delete;
    CTextRenderer& operator=(const CTextRenderer&) = delete;

    // Draws the text's coverage (white over what is there) into the image with the text's top-left
    // corner at the position. With resize the image is first sized to the text (width rounded up from the
    // widest line, height the line count times the font's line height). The rectangle from the rounded
    // position over the image's size is cleared first; an empty text clears the whole image. 0, the
    // font's result, the resize's result, 5 when the image has no pixels.
    [[nodiscard]] virtual int32_t DrawText(const vCString& text, CImage8* image, int32_t resize);
    [[nodiscard]] virtual int32_t DrawTextNoResize(const vCString& text, CImage8* image);
    // Stores the position (kept for later drawing), then DrawText without resize.
    [[nodiscard]] virtual int32_t DrawTextAt(const vCString& text, CImage8* image, const vCRPoint& position);
    // The rounded x offset of every caret position 0..length on one line, relative to position 0, into
    // offsets (room for length + 1). 0 or the font's result; nothing written for an empty text.
    [[nodiscard]] virtual int32_t GetCharOffsets(const vCString& text, int32_t* offsets);
    // The width of the widest line rounded up (round(w + 0.5)), or the font's result; 0 for an empty text.
    virtual int32_t MeasureText(const vCString& text);
    // The line count for the width (with wrap) times the font's line height, rounded; or the font's result.
    virtual int32_t MeasureHeight(const vCString& text, int32_t width);
    // The index at which a line of the NUL-terminated text breaks for the width (see the .cpp); 0 when
    // measuring fails. The text is written to (a NUL put in and taken out again).
    virtual int32_t FindLineBreak(char16_t* text, int32_t maxWidth);
    // Looks the font up by family (" Bold", " Italic" added by style, the family alone when that fails)
    // and sets its size. 0 or the font's result.
    [[nodiscard]] virtual int32_t PrepareFont();

    // Settings: the text widget writes them directly.
    vCString m_fontName { u"Helvetica" };
    vCFont* m_font { nullptr };
    int32_t m_pixelSize { 0 };
    float m_pointSize { 16.0f };
    float m_valueA { 1.0f };
    float m_valueB { 1.0f };
    float m_valueC { 1.0f };
    int32_t m_bold { 0 };
    int32_t m_italic { 0 };
    int32_t m_underline { 0 };
    int32_t m_wrap { 0 };
    uint32_t m_colour { 0xFF000000u };
    int32_t m_justification { kJustifyLeft };
    float m_lineHeight { 0 };
    int32_t m_lightText { 0 };
    vCRPoint m_position {};

    // Float to int, half away from zero, clamped to the int range.
    static int32_t RoundHalfAway(double value);
    // Whether c is one of the 31 characters a line may break after.
    static bool IsBreakCharacter(char16_t c);
};
