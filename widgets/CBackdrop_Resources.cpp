// CBackdrop's resource members: the backdrop's widget data block, its chunk parser and the steps after
// the last chunk (children, fill image, gradient, cursors, default cursor, full-screen size).

#include <widgets/CBackdrop.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Rounding.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <imaging/CGradient.h>
#include <imaging/CImage.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetChunks.h>

#include <cmath>

namespace {

void Log(int32_t code, const char16_t* message)
{
    LogError(code, vCString(message));
}

// A 'curs' entry "name|x,y": split at the first '|', the rest at the first ','.
int32_t SplitCursorEntry(const vCString& entry, vCString& name, vCString& x, vCString& y)
{
    vCString rest;
    if (int32_t result = entry.SplitAt(name, rest, vCString(u"|")))
        return result;
    return rest.SplitAt(x, y, vCString(u","));
}

// The message logged when the payload of one of the backdrop's own chunks cannot be read.
const char16_t* ChunkMessage(uint32_t tag)
{
    static constexpr struct {
        uint32_t tag;
        const char16_t* message;
    } kMessages[] = {
        { 'bshw', u"Backdrop whsb." },
        { 'colr', u"Backdrop colr." },
        { 'curs', u"Backdrop curs." },
        { 'dcur', u"Backdrop dcur." },
        { 'fscr', u"Backdrop fscr." },
        { 'grac', u"Backdrop grac." },
        { 'grad', u"Backdrop grad." },
        { 'gran', u"Backdrop gran." },
        { 'grcx', u"Backdrop grcx." },
        { 'grcy', u"Backdrop grcy." },
        { 'grop', u"Backdrop grop." },
        { 'imag', u"Backdrop imag." },
    };
    for (const auto& entry : kMessages) {
        if (entry.tag == tag)
            return entry.message;
    }
    return u"";
}

} // namespace

CBackdrop* CBackdrop::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromRes<CBackdrop>(id, stream, index);
}

CBackdrop* CBackdrop::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CBackdrop>(name, stream, index);
}

int32_t CBackdrop::ReadData(vCStream* stream)
{
    // The block is framed like every widget's, with messages of its own.
    static constexpr DataBlockMessages kMessages = {
        u"Error reading backdrop data block size.",
        u"Error setting backdrop memfile size",
        u"Error reading backdrop data block.",
        u"Error rewinding backdrop data block.",
        u"Error reading backdrop data chunk type.",
        u"Error parsing backdrop data chunk type.",
    };
    CBWidgetDataHolder holder;
    if (int32_t result = ReadDataChunks(stream, &holder, kMessages))
        return result;
    // The children and the cursor widgets are one tree, held to a tree's limits together: a cursor
    // that names this backdrop, or backdrops with many cursors of their own, stops there.
    TreeLevel tree;
    if (int32_t result = ConstructHierarchy(&holder, stream)) {
        Log(kResultCreateFailure, u"Error constructing backdrop hierarchy.");
        return result;
    }
    // The resources the block names are looked up in the file the backdrop came from (for the
    // application's backdrops, the application's resource file).
    if (!holder.fillImageName.IsEmpty()) {
        CImage* image = CImage::CreateFromResByName(holder.fillImageName, stream, nullptr);
        if (!image) {
            Log(kResultCreateFailure, u"Backdrop image load failed!");
            return kResultReadFailure;
        }
        SetFillImage(image, m_fillImageMode);
    }
    if (!holder.gradientName.IsEmpty()) {
        CGradient* gradient = CGradient::CreateFromResByName(holder.gradientName, stream, nullptr);
        if (!gradient) {
            Log(kResultCreateFailure, u"Backdrop gradient load failed!");
            return kResultReadFailure;
        }
        SetGradient(gradient);
    }
    for (int32_t i = 0; i < holder.cursorNames.GetCount() && i < holder.cursorHotSpots.GetCount(); ++i) {
        CWidget* cursor = CreateTreeWidgetByName(holder.cursorNames[i], stream);
        if (!cursor) {
            Log(kResultCreateFailure, u"Backdrop cursor create failed!");
            return kResultReadFailure;
        }
        if (AddCursor(cursor, holder.cursorHotSpots[i])) {
            // No record took the widget: nobody else holds it.
            PXDelete(cursor);
            Log(kResultCreateFailure, u"Backdrop cursor store failed!");
            return kResultReadFailure;
        }
    }
    if (!holder.defaultCursorName.IsEmpty() && SelectCursorByName(holder.defaultCursorName)) {
        Log(kResultBadArgument, u"Backdrop default cursor init failed!");
        return kResultReadFailure;
    }
    if (holder.fullScreen) {
        m_positioner.width = 10000.0f;
        m_positioner.height = 10000.0f;
    }
    return kResultOK;
}

int32_t CBackdrop::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return kResultBadArgument;
    // A subclass's holder derives from the backdrop's; without one the names are read and dropped.
    auto* names = dynamic_cast<CBWidgetDataHolder*>(holder);
    switch (tag) {
    case 'bshw':
    case 'colr':
    case 'fscr':
    case 'grop':
    case 'grac':
        return ParseValueChunk(tag, data, names);
    case 'grcx':
    case 'grcy':
    case 'gran':
        return ParseRealChunk(tag, data);
    case 'imag':
    case 'curs':
    case 'dcur':
    case 'grad':
        return ParseTextChunk(tag, data, names);
    default:
        return CWidget::ParseChunk(tag, data, holder);
    }
}

int32_t CBackdrop::ParseValueChunk(uint32_t tag, vCMemFile* data, CBWidgetDataHolder* names)
{
    // Values are read by the widget block's rule: one that the end of the block cuts short takes the
    // bytes that are there.
    uint32_t value = 0;
    if (int32_t result = WidgetChunks::ReadValue(data, value)) {
        Log(kResultReadFailure, ChunkMessage(tag));
        return result;
    }
    switch (tag) {
    case 'bshw':
        m_shown = value != 0 ? 1 : 0;
        break;
    case 'colr':
        m_fillColour = value;
        break;
    case 'fscr':
        if (names)
            names->fullScreen = value == 1 ? 1 : 0;
        break;
    case 'grop':
        m_gradientOpacity = static_cast<int32_t>(value);
        break;
    default: // 'grac'
        m_radial = value == 1 ? 1 : 0;
        GradientGeometryChanged();
        break;
    }
    return kResultOK;
}

int32_t CBackdrop::ParseRealChunk(uint32_t tag, vCMemFile* data)
{
    float& field = tag == 'grcx' ? m_centreX : tag == 'grcy' ? m_centreY : m_gradientAngle;
    // A failed read leaves the field as it was.
    if (int32_t result = WidgetChunks::ReadReal(data, field)) {
        Log(kResultReadFailure, ChunkMessage(tag));
        return result;
    }
    if (tag != 'gran')
        GradientGeometryChanged();
    return kResultOK;
}

int32_t CBackdrop::ParseTextChunk(uint32_t tag, vCMemFile* data, CBWidgetDataHolder* names)
{
    vCString text;
    if (int32_t result = WidgetChunks::ReadString(data, text)) {
        Log(kResultReadFailure, ChunkMessage(tag));
        return result;
    }
    if (tag == 'curs')
        return AddCursorEntry(text, names);
    if (!names)
        return kResultOK;
    if (tag == 'imag')
        names->fillImageName = text;
    else if (tag == 'dcur')
        names->defaultCursorName = text;
    else // 'grad'
        names->gradientName = text;
    return kResultOK;
}

int32_t CBackdrop::AddCursorEntry(const vCString& text, CBWidgetDataHolder* names)
{
    vCString name;
    vCString x;
    vCString y;
    if (int32_t result = SplitCursorEntry(text, name, x, y)) {
        Log(kResultReadFailure, u"Backdrop curs.");
        return result;
    }
    const vCPoint hotSpot { TruncateToInt32(WidgetChunks::ParseLeadingDecimal(x)),
        TruncateToInt32(WidgetChunks::ParseLeadingDecimal(y)) };
    if (names) {
        if (int32_t result = names->cursorNames.Add(name))
            return result;
        if (int32_t result = names->cursorHotSpots.Add(hotSpot))
            return result;
    }
    return kResultOK;
}

void CBackdrop::GradientGeometryChanged()
{
    // A change of the radial geometry shows at the next update when a gradient is already drawn.
    if (m_gradient)
        (void)InvalidateRect({ 0, 0, GetWidth(), GetHeight() }, 0); // a lost area waits for the next full draw
}
