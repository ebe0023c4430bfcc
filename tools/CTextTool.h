#pragma once

#include <canvas/CLayerText.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>
#include <tools/CToolBase.h>

#include <cstdint>

class CCanvas;
class CTextLayer;
class CTxEdWidget;

// The text tool (tool id 4919): it lays no paint, publishes no properties and answers no tool command.
// It carries the text settings, saves them as tagged items in its block of the tool settings record, and
// announces them to the backbone (notice 0xFF0010E6, data the settings block) whenever they are reset,
// read or edited; the backbone hands the notice on through the canvas to the current text layer, whose
// text follows it. A press with the tool on a text layer places the tool's text there, or moves the
// text already placed; the canvas's press protocol calls PressOnTextLayer. The text string is edited in
// a text-edit field: the field's commit makes its text the tool's, its cancel puts the tool's text back.
// Threads: main thread only, like every tool's settings.
// Ownership: the backbone owns the tool. The tool points to the field it edits in while a session is
// open (the field belongs to its widget tree and must outlive the session) and owns nothing else new.
class CTextTool : public CToolBase {
public:
    // The items of the tool block: {tag u32, length i64, payload}, written in this order.
    static constexpr uint32_t kTagFirstFlag = 0xFF003F01u;
    static constexpr uint32_t kTagSecondFlag = 0xFF003F02u;
    static constexpr uint32_t kTagThirdFlag = 0xFF003F03u;
    static constexpr uint32_t kTagTextSize = 0xFF003F04u;
    static constexpr uint32_t kTagText = 0xFF003F05u;
    static constexpr uint32_t kTagPadding = 0xFF003F06u;
    static constexpr uint32_t kTagWordPair = 0xFF003F07u;
    static constexpr uint32_t kTagIntegerSetting = 0xFF003F08u;
    // The text keeps at most this many characters; string and padding items take the room of kTextRoom.
    static constexpr int32_t kMaxTextLength = 255;
    static constexpr int32_t kTextRoom = 260;

    CTextTool();
    ~CTextTool() override;

    // The overrides, in slot order.
    // The base's reset, then the settings notice.
    void ResetToDefaults() override;
    // min + size x (max - min) with the base's size setting.
    float GetEffectiveSize(const CStrokePoint& point) override;
    [[nodiscard]] int32_t HandleToolCommand(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        return kResultOK;
    }
    // The tagged items; the first failing write's result.
    [[nodiscard]] int32_t WriteToolSettings(vCStream* stream) override;
    // The items of a block of length bytes: 16 when fewer bytes remain in the stream or an item runs past
    // the block (the stream then at the block's end), a read's failure as it comes, else the reply to
    // the settings notice. A block that does not read whole leaves the settings as they were and
    // announces nothing.
    [[nodiscard]] int32_t ReadToolSettings(vCStream* stream, int32_t length) override;
    void RecomputeDerived() override { }
    float GetMinSize() override { return 2.5f; }
    float GetMaxSize() override { return 75.0f; }
    float GetDabSpacing(float size) override { return size * 0.125f + 1.6f; }
    void RenderDab(PaintCell*, int32_t, vCRPoint, float, int32_t, DabCellAt) override { }
    [[nodiscard]] int32_t BuildPropertyList(CToolPropertyList*) override { return kResultOK; }
    [[nodiscard]] int32_t SetProperty(uint32_t, float) override { return kResultOK; }
    float GetProperty(uint32_t) override { return 0; }
    // One item's payload into its field (the stream at the payload, length its bytes); unknown tags and
    // the padding read nothing, and so does an item too short for its value. 0 or the read's result.
    [[nodiscard]] virtual int32_t ReadTextItem(vCStream* stream, uint32_t tag, int64_t length);
    virtual int32_t ReservedTextQuery() { return 0; }

    // --- The text feature. ---
    const CTextSettings& GetTextSettings() const { return m_Settings; }
    // Change one setting (the text cut to kMaxTextLength), then announce: the notice's reply.
    int32_t SetText(const vCString& text);
    int32_t SetTextSize(float size);
    // The settings notice to the backbone with the settings block; its reply.
    int32_t AnnounceSettings();
    // The pixel size text is laid out at: the text size rounded half away from zero when above 0, else
    // the effective size rounded, at least 1.
    int32_t GetTextPixelSize();

    // A press with the tool at a canvas point on a text layer (the current one): a layer without text
    // gets the tool's text anchored there (top-left corner at the point, in the current colour); a
    // layer with text has it moved there. Then the application's text field (ProvideTextToolField) opens
    // an editing session, unless the session open in it is still being typed in (the field shown). 0, 5
    // when the text cannot be made, the drawing's result, or BeginEditing's.
    [[nodiscard]] int32_t PressOnTextLayer(CCanvas* canvas, CTextLayer* layer, const vCRPoint& point);

    // Opens an editing session in the field: it shows the tool's text and takes the focus; the tool
    // listens to the application's broadcasts until EndEditing. 6 for a null field, the listener's
    // result, else 0. A session already open is ended first.
    [[nodiscard]] int32_t BeginEditing(CTxEdWidget* field);
    void EndEditing();
    CTxEdWidget* GetEditor() const { return m_pEditor; }
    // The broadcasts of the field being edited: commit (its text becomes the tool's text and is
    // announced) and cancel (the field shows the tool's text again). Always 0, so others see them too.
    [[nodiscard]] int32_t OnCommand(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c) override;

private:
    // The editing session in the application's text field, when there is one; 0 or BeginEditing's result.
    [[nodiscard]] int32_t OpenEditingField();
    // The item loop of ReadToolSettings over the block [start, start + block): 0, 16, or a read's or
    // seek's failure; the stream ends at the block's end except after a failing read.
    [[nodiscard]] int32_t ReadTextItems(vCStream* stream, int64_t start, int64_t block);

    // The fields of the text settings.
    CTextSettings m_Settings;
    CTxEdWidget* m_pEditor { nullptr };
};
