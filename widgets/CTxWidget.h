#pragma once

#include <widgets/CMaskWidget.h>
#include <widgets/CTextRenderer.h>

#include <cstdint>

class CText;
class CTextList;

// Text, one line or several, in the engine's interface: the embedded renderer draws the text
// as coverage into the mask, and the mask widget paints the widget's colour through it, so the text takes
// the widget's colour, opacity and effects. The text comes from a CText, from an entry of a CTextList,
// or from the application's string table. The widget can size itself to its text (auto-size) and turn
// it by quarter turns. Every setter renders at once (resize, redraw); nothing renders while the widget's
// resource data is read, which renders once at the end, after layout.
// Its data adds thirteen tags to the mask widget's: 'fbld', 'fita', 'fjst', 'font', 'fpsz', 'fsiz',
// 'fudl', 'tex+', 'text', 'txls', 'txlx', 'txsz', 'txwr'.
// Threads: main thread only, like every widget; nothing locks.
// Ownership: as CWidget; owns its text and its text list unless a pool owns them; the font belongs to
// pool 5.
class CTxWidget : public CMaskWidget {
public:
    static constexpr uint32_t kType = 'txwg';

    // Rotation: quarter turns.
    static constexpr int32_t kRotationNone = 0;
    static constexpr int32_t kRotationCounterClockwise = 1; // the text reads upward
    static constexpr int32_t kRotationHalf = 2;
    static constexpr int32_t kRotationClockwise = 3; // the text reads downward

    // What the text widget's block collects beyond the mask widget's: the text list's name and index.
    class CTxWidgetDataHolder : public CMaskWidgetDataHolder {
    public:
        int32_t listIndex { 0 };
        vCString listName;
    };

    // Opaque black, no text, auto-size on, no rotation.
    CTxWidget();
    ~CTxWidget() override;

    static CTxWidget* CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    static CTxWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
    // Puts entry of string list id of the application's string table into out (the 'tex+' chunk of the
    // text readers); without a table, the string table's error text.
    static void StringTableText(vCString& out, uint32_t id, int32_t entry);

    // The mask widget's rebuild, then RenderText (1, 0).
    [[nodiscard]] int32_t RebuildImage() override;
    // Reads the block with the reading flag set, then the text list, layout, one rendering and the
    // children. The flag is cleared on every path, failures included (a widget left reading would never
    // draw again).
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;
    // Stores the colour (invalidating when it changed), then renders (1, updateNow).
    void SetColour(const uint32_t& colour, int32_t updateNow) override;

    // The mask comes from the text only: these do nothing and return 0.
    [[nodiscard]] int32_t SetMask(CImage8* mask, int32_t sizeToMask, int32_t updateNow) override;
    [[nodiscard]] int32_t SetMaskList(vCImageList8* list) override;
    [[nodiscard]] int32_t SelectMask(int32_t index, int32_t sizeToMask, int32_t updateNow) override;
    [[nodiscard]] int32_t SelectNextMask(int32_t sizeToMask, int32_t updateNow) override;

    virtual CText* GetText() const;
    // A copy of the text's string; empty without text.
    virtual vCString GetTextString() const;
    // A new CText holding a copy of the string (the old one deleted unless pooled), a 4 x 4 mask when there
    // is none, then RenderText (resize, redraw) unless reading. 5 when out of memory.
    [[nodiscard]] virtual int32_t SetText(const vCString& text, int32_t resize, int32_t redraw);
    // Takes the text object (the old one deleted unless pooled); without a mask, SetSize (4, 4, 0) makes
    // one through layout; then RenderText (resize, redraw).
    [[nodiscard]] virtual int32_t SetTextObject(CText* text, int32_t resize, int32_t redraw);
    virtual void SetAutoSize(int32_t flag);
    virtual int32_t GetAutoSize() const;
    virtual CTextRenderer& GetRenderer();
    const CTextRenderer& GetRenderer() const { return m_renderer; }
    // 6 for null; deletes the current list unless pooled and keeps the new one; renders nothing.
    [[nodiscard]] virtual int32_t SetTextList(CTextList* list);
    // 6 without a list or for an index not below its count; else makes the entry current and sets its text.
    [[nodiscard]] virtual int32_t SelectTextListEntry(int32_t index, int32_t resize, int32_t redraw);
    // 6 without a list or with fewer than 2 entries; the entry after the current one, 0 after the last.
    [[nodiscard]] virtual int32_t SelectNextTextListEntry(int32_t resize, int32_t redraw);
    CTextList* GetTextList() const { return m_textList; }
    // The list's current index; -1 without a list.
    virtual int32_t GetTextListIndex() const;
    virtual const vCString& GetFontName() const;
    [[nodiscard]] virtual int32_t SetFontName(const vCString& name, int32_t resize, int32_t redraw);
    virtual int32_t GetPixelSize() const;
    // The pixel size; the point size becomes 0.
    [[nodiscard]] virtual int32_t SetPixelSize(int32_t size, int32_t resize, int32_t redraw);
    virtual float GetPointSize() const;
    // The point size; the pixel size becomes 0.
    [[nodiscard]] virtual int32_t SetPointSize(float size, int32_t resize, int32_t redraw);
    virtual int32_t GetJustification() const;
    [[nodiscard]] virtual int32_t SetJustification(int32_t justification, int32_t resize, int32_t redraw);
    [[nodiscard]] virtual int32_t SetStyle(
        int32_t bold, int32_t italic, int32_t underline, int32_t resize, int32_t redraw);
    [[nodiscard]] virtual int32_t SetBold(int32_t flag, int32_t resize, int32_t redraw);
    [[nodiscard]] virtual int32_t SetItalic(int32_t flag, int32_t resize, int32_t redraw);
    [[nodiscard]] virtual int32_t SetUnderline(int32_t flag, int32_t resize, int32_t redraw);
    virtual int32_t GetBold() const;
    virtual int32_t GetItalic() const;
    virtual int32_t GetUnderline() const;
    [[nodiscard]] virtual int32_t SetWrap(int32_t flag, int32_t resize, int32_t redraw);
    virtual int32_t GetWrap() const;
    [[nodiscard]] virtual int32_t SetRotation(int32_t rotation, int32_t resize, int32_t redraw);
    virtual int32_t GetRotation() const;
    virtual float GetRendererValueB() const;
    [[nodiscard]] virtual int32_t SetRendererValueB(float value, int32_t resize, int32_t redraw);
    virtual float GetRendererValueC() const;
    [[nodiscard]] virtual int32_t SetRendererValueC(float value, int32_t resize, int32_t redraw);
    virtual float GetRendererValueA() const;
    [[nodiscard]] virtual int32_t SetRendererValueA(float value, int32_t resize, int32_t redraw);
    // Draws the text into the mask by rotation (the light-text flag set for a colour whose red + green +
    // blue exceeds 380), sizes the widget to the mask with resize and auto-size, invalidates and redraws.
    // Nothing while reading, without text or without a mask. 0, the renderer's or resizing's result, or 5
    // when a rotated copy cannot reach pixels.
    [[nodiscard]] virtual int32_t RenderText(int32_t resize, int32_t redraw);

    int32_t IsReading() const { return m_reading; }

private:
    // The widget's own chunks: the font's ('fbld' 'fita' 'fudl' 'fjst' 'font' 'fpsz' 'fsiz') and the
    // text's ('tex+' 'text' 'txls' 'txlx' 'txsz' 'txwr'; the list's name and index go to the holder).
    [[nodiscard]] int32_t ParseFontChunk(uint32_t tag, vCMemFile* data);
    [[nodiscard]] int32_t ParseTextChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder);
    // RebuildEffects, then InvalidateExtent; the first error is returned.
    [[nodiscard]] int32_t RefreshEffects(int32_t updateNow);
    void ReleaseText();
    void ReleaseTextList();
    // Draws into a temporary image and copies it into the mask turned by the rotation.
    [[nodiscard]] int32_t DrawRotated(const vCString& text);

    CTextRenderer m_renderer;
    CText* m_text { nullptr };
    CTextList* m_textList { nullptr };
    int32_t m_autoSize { 1 };
    int32_t m_rotation { kRotationNone };
    int32_t m_reading { 0 };
};
