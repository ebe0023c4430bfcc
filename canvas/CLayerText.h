#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>

class CTextLayer;
class vCStream;

// The text settings, in the order the text tool keeps them; the tool's settings notice carries this
// block. What they mean for the text on a text layer: the string is the text, a size above 0 is its
// pixel size (0: the size the text was placed at). The three flags, the word pair, the spare word and
// the integer setting are kept, saved and announced, and mean nothing to the text yet.
struct CTextSettings {
    int32_t firstFlag { 0 };
    int32_t thirdFlag { 0 };
    int32_t secondFlag { 0 };
    float textSize { 0 };
    vCString text;
    int32_t wordPair[2] { -1, -1 };
    int32_t spareWord { 0 };
    int32_t integerSetting { 0 };
};

// Everything a text layer's text is drawn from: the settings, the anchor (the top-left corner of the
// text in canvas pixels), the colour (0xAARRGGBB) and the pixel size used while the settings give none.
struct LayerTextState {
    CTextSettings settings;
    vCRPoint anchor { 0.0f, 0.0f };
    uint32_t colour { 0xFF000000u };
    int32_t defaultPixelSize { 1 };
};

bool operator==(const LayerTextState& a, const LayerTextState& b);

// The text a text layer carries, and the text's items in the layer's records.
//
// Items, each {tag u32, payload length i64, payload}, always all four and always of the same total
// length, so that every header of a text layer has one length (the undo history exchanges headers in
// place):
//
//   tag          payload                                    meaning
//   0xFF003381   4   u32                                    1: the layer has a text (the rest holds it)
//   0xFF003382   UTF-16 units, no terminator                the text, at most 255 characters
//   0xFF003383   (255 - characters) x 2 zero bytes          padding to the room of 255 characters
//   0xFF003384   48: first, second, third flag (i32),       the rest of the state
//                text size (f32), word pair (2 x i32),
//                spare word, integer setting (i32),
//                anchor x, y (f32), colour (u32),
//                default pixel size (i32)
//
// A layer's full record (documents, whole layers in undo steps) also carries 0xFF003385 (u32 1): its
// cell planes show the text as it was drawn, so the text is not drawn again when it is read.
//
// The text tool derives the text that draws itself from this class and installs a factory, so that a
// record read back makes that kind; without one the layer keeps a plain CLayerText, which holds the
// state and draws nothing.
// Threads: main thread only, as every layer of the stack. Ownership: the text layer owns it.
class CLayerText {
public:
    static constexpr uint32_t kItemPresent = 0xFF003381u;
    static constexpr uint32_t kItemString = 0xFF003382u;
    static constexpr uint32_t kItemPadding = 0xFF003383u;
    static constexpr uint32_t kItemStyle = 0xFF003384u;
    static constexpr uint32_t kItemCellsShown = 0xFF003385u;
    static constexpr int32_t kMaxTextLength = 255;
    static constexpr int64_t kStyleBytes = 48;
    // The largest text size, pixel size and anchor coordinate a record may bring: a layer is at most
    // 32000 cells on a side.
    static constexpr float kMaxExtent = 32000.0f;

    CLayerText() = default;
    explicit CLayerText(const LayerTextState& state)
        : m_State(state)
    {
    }
    virtual ~CLayerText() = default;
    CLayerText(const CLayerText&) = delete;
    CLayerText& operator=(const CLayerText&) = delete;

    // The messages that reach the layer (the text-editing messages the layer manager hands on among
    // them), offered to the text before the paint layer's handler; 0 leaves them to that handler.
    virtual int32_t OnMessage(CTextLayer*, uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) { return 0; }
    // Takes a state read from a record. cellsShowIt: the layer's cells were read with it and show the
    // text as drawn.
    virtual void TakeState(const LayerTextState& state, int32_t cellsShowIt);
    // Draws the text into the layer's cells again from its state (after a state read without cells),
    // recording nothing. The plain text cannot draw: 0.
    [[nodiscard]] virtual int32_t Redraw(CTextLayer*) { return 0; }

    const LayerTextState& GetState() const { return m_State; }

    // The four items for state (null: a layer without text). 0 or the first failing write.
    [[nodiscard]] static int32_t WriteItems(vCStream* stream, const LayerTextState* state);
    // One item's payload (the stream at it, length its bytes) into *state; *present follows the
    // presence item. Other tags read nothing. 0; 16 when the payload does not hold the item whole (a
    // text longer than 255 characters, an odd length, a short style) or holds values no text can have
    // (sizes or an anchor that are not finite or beyond kMaxExtent); or the stream's result.
    [[nodiscard]] static int32_t ReadItem(
        vCStream* stream, uint32_t tag, int64_t length, LayerTextState* state, int32_t* present);
    static bool IsTextItem(uint32_t tag) { return tag >= kItemPresent && tag <= kItemCellsShown; }

protected:
    LayerTextState m_State;
};

// Makes the text object for a state read from a record: the factory's kind when one is installed,
// else a plain CLayerText. Null when memory runs out.
using LayerTextFactory = CLayerText* (*)(const LayerTextState& state);
void SetLayerTextFactory(LayerTextFactory factory);
CLayerText* MakeLayerText(const LayerTextState& state);
