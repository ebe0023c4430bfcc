/*
 * Turns a text layer's text state into the tagged items of a layer record and back, and makes the
 * text object for a state that was read. Writing emits the items one after another, the style
 * gathered in memory first. Reading takes one item per call and fills the caller's state piece by
 * piece: the string item sets only the text, the style item everything but the text, so the two
 * may arrive in either order. The installed factory is the one piece of state shared here.
 */
#include <canvas/CLayerText.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>

#include <cmath>
#include <new>
#include <vector>

namespace {

LayerTextFactory gFactory = nullptr;

// Both ends are included. The finite test turns away NaN and infinities, which a damaged record
// could carry in a float.
bool WithinExtent(float value, float low)
{
    return std::isfinite(value) && value >= low && value <= CLayerText::kMaxExtent;
}

int32_t WriteStyle(vCStream* stream, const LayerTextState& state)
{
    // The fields go to memory first, so a failure among them leaves the stream untouched. They are
    // written one by one because CTextSettings declares thirdFlag before secondFlag, while the
    // item holds them in numeric order.
    vCMemFile style;
    const CTextSettings& s = state.settings;
    const int32_t words1[] = { s.firstFlag, s.secondFlag, s.thirdFlag };
    int32_t result = kResultOK;
    for (int32_t word : words1) {
        if (!result)
            result = style.WriteLong(word);
    }
    if (!result)
        result = style.WriteFloat(s.textSize);
    const int32_t words2[] = { s.wordPair[0], s.wordPair[1], s.spareWord, s.integerSetting };
    for (int32_t word : words2) {
        if (!result)
            result = style.WriteLong(word);
    }
    if (!result)
        result = style.WriteFloat(state.anchor.x);
    if (!result)
        result = style.WriteFloat(state.anchor.y);
    if (!result)
        result = style.WriteULong(state.colour);
    if (!result)
        result = style.WriteLong(state.defaultPixelSize);
    if (result)
        return result;
    // The fields above add up to this length: 12 for the flags, 4 for the size, 16 for the four
    // words, 8 for the anchor, 4 for the colour and 4 for the pixel size make 48. A field added
    // there needs kStyleBytes changed too.
    return WriteBytesChunk(stream, CLayerText::kItemStyle, style.Data(), static_cast<int32_t>(CLayerText::kStyleBytes));
}

// The style item into *state; values no text can have give 16 and leave *state as it was.
int32_t ReadStyle(vCStream* stream, int64_t length, LayerTextState* state)
{
    if (length < CLayerText::kStyleBytes)
        return kResultEndOfData;
    // Starting from a copy keeps the text already read, which this item does not carry, and lets a
    // failure part way leave *state whole.
    LayerTextState read = *state;
    CTextSettings& s = read.settings;
    int32_t result = kResultOK;
    for (int32_t* word : { &s.firstFlag, &s.secondFlag, &s.thirdFlag }) {
        if (!result)
            result = stream->ReadLong(word);
    }
    if (!result)
        result = stream->ReadFloat(&s.textSize);
    for (int32_t* word : { &s.wordPair[0], &s.wordPair[1], &s.spareWord, &s.integerSetting }) {
        if (!result)
            result = stream->ReadLong(word);
    }
    if (!result)
        result = stream->ReadFloat(&read.anchor.x);
    if (!result)
        result = stream->ReadFloat(&read.anchor.y);
    if (!result)
        result = stream->ReadULong(&read.colour);
    if (!result)
        result = stream->ReadLong(&read.defaultPixelSize);
    if (result)
        return result;
    // The absolute value makes the anchor's range -32000 to 32000. A text size of 0 passes, since
    // it selects the default pixel size, which must itself be at least 1.
    if (!WithinExtent(s.textSize, 0.0f) || !WithinExtent(std::fabs(read.anchor.x), 0.0f)
        || !WithinExtent(std::fabs(read.anchor.y), 0.0f) || read.defaultPixelSize < 1
        || read.defaultPixelSize > static_cast<int32_t>(CLayerText::kMaxExtent))
        return kResultEndOfData;
    *state = read;
    return kResultOK;
}

} // namespace

bool operator==(const LayerTextState& a, const LayerTextState& b)
{
    const CTextSettings& s = a.settings;
    const CTextSettings& t = b.settings;
    return s.firstFlag == t.firstFlag && s.secondFlag == t.secondFlag && s.thirdFlag == t.thirdFlag
        && s.textSize == t.textSize && s.text == t.text && s.wordPair[0] == t.wordPair[0]
        && s.wordPair[1] == t.wordPair[1] && s.spareWord == t.spareWord && s.integerSetting == t.integerSetting
        && a.anchor.x == b.anchor.x && a.anchor.y == b.anchor.y && a.colour == b.colour
        && a.defaultPixelSize == b.defaultPixelSize;
}

void CLayerText::TakeState(const LayerTextState& state, int32_t)
{
    m_State = state;
}

int32_t CLayerText::WriteItems(vCStream* stream, const LayerTextState* state)
{
    if (!stream)
        return kResultBadArgument;
    static const LayerTextState kNone {};
    const LayerTextState& written = state ? *state : kNone;
    // Cutting at 255 units also keeps the padding length below from going negative.
    const vCString text = written.settings.text.Length() > kMaxTextLength ? written.settings.text.Left(kMaxTextLength)
                                                                          : written.settings.text;
    if (int32_t result = WriteULongChunk(stream, kItemPresent, state ? 1u : 0u))
        return result;
    if (int32_t result = WriteBytesChunk(stream, kItemString, text.Text(), text.Length() * 2))
        return result;
    static constexpr uint8_t kZeros[2 * kMaxTextLength] {};
    // Text and padding always fill 510 bytes together: "Hi" takes 4 and leaves 506, an empty text
    // leaves all 510.
    if (int32_t result = WriteBytesChunk(stream, kItemPadding, kZeros, (kMaxTextLength - text.Length()) * 2))
        return result;
    return WriteStyle(stream, written);
}

int32_t CLayerText::ReadItem(vCStream* stream, uint32_t tag, int64_t length, LayerTextState* state, int32_t* present)
{
    switch (tag) {
    case kItemPresent: {
        if (length < 4)
            return kResultEndOfData;
        uint32_t value = 0;
        if (int32_t result = stream->ReadULong(&value))
            return result;
        *present = value != 0 ? 1 : 0;
        return kResultOK;
    }
    case kItemString: {
        // The text's units are bounded by the room of 255 characters before anything is allocated.
        if (length < 0 || length % 2 != 0 || length > 2 * kMaxTextLength)
            return kResultEndOfData;
        // The extra zero unit ends the string, as the payload has no terminator; a zero length
        // gives an empty text.
        std::vector<char16_t> units(static_cast<size_t>(length / 2) + 1, u'\0');
        if (length > 0) {
            if (int32_t result = stream->ReadExact(units.data(), static_cast<int32_t>(length)))
                return result;
        }
        // A NUL inside ends the text, as it would end any string of the engine.
        state->settings.text = vCString(units.data());
        return kResultOK;
    }
    case kItemStyle:
        return ReadStyle(stream, length, state);
    // The payload stays unread here, the padding's included.
    default:
        return kResultOK;
    }
}

void SetLayerTextFactory(LayerTextFactory factory)
{
    // Null brings back the plain CLayerText.
    gFactory = factory;
}

CLayerText* MakeLayerText(const LayerTextState& state)
{
    if (gFactory)
        return gFactory(state);
    return new (std::nothrow) CLayerText(state);
}
