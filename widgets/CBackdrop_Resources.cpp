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
    uint32_t value = 0;
    vCString text;
    // Values are read by the widget block's rule: one that the end of the block cuts short takes the
    // bytes that are there.
    auto readValue = [&](const char16_t* message) -> int32_t {
        int32_t result = ReadChunkValue(data, value);
        if (result)
            Log(kResultReadFailure, message);
        return result;
    };
    // Reads the one float of the payload into field, which a failure leaves as it was.
    auto readReal = [&](float& field, const char16_t* message) -> int32_t {
        int32_t result = ReadChunkReal(data, field);
        if (result)
            Log(kResultReadFailure, message);
        return result;
    };
    auto readText = [&](const char16_t* message) -> int32_t {
        int32_t result = ReadChunkString(data, text);
        if (result)
            Log(kResultReadFailure, message);
        return result;
    };
    // A change of the radial geometry shows at the next update when a gradient is already drawn.
    auto gradientChanged = [&] {
        if (m_gradient)
            (void)InvalidateRect({ 0, 0, GetWidth(), GetHeight() }, 0); // a lost area waits for the next full draw
    };

    switch (tag) {
    case 'bshw':
        if (int32_t result = readValue(u"Backdrop whsb."))
            return result;
        m_shown = value != 0 ? 1 : 0;
        return kResultOK;
    case 'imag':
        if (int32_t result = readText(u"Backdrop imag."))
            return result;
        if (names)
            names->fillImageName = text;
        return kResultOK;
    case 'colr':
        if (int32_t result = readValue(u"Backdrop colr."))
            return result;
        m_fillColour = value;
        return kResultOK;
    case 'curs': {
        if (int32_t result = readText(u"Backdrop curs."))
            return result;
        vCString name;
        vCString x;
        vCString y;
        if (int32_t result = SplitCursorEntry(text, name, x, y)) {
            Log(kResultReadFailure, u"Backdrop curs.");
            return result;
        }
        const vCPoint hotSpot { TruncateToInt32(ParseLeadingDecimal(x)), TruncateToInt32(ParseLeadingDecimal(y)) };
        if (names) {
            if (int32_t result = names->cursorNames.Add(name))
                return result;
            if (int32_t result = names->cursorHotSpots.Add(hotSpot))
                return result;
        }
        return kResultOK;
    }
    case 'dcur':
        if (int32_t result = readText(u"Backdrop dcur."))
            return result;
        if (names)
            names->defaultCursorName = text;
        return kResultOK;
    case 'fscr':
        if (int32_t result = readValue(u"Backdrop fscr."))
            return result;
        if (names)
            names->fullScreen = value == 1 ? 1 : 0;
        return kResultOK;
    case 'grop':
        if (int32_t result = readValue(u"Backdrop grop."))
            return result;
        m_gradientOpacity = static_cast<int32_t>(value);
        return kResultOK;
    case 'grcx':
        if (int32_t result = readReal(m_centreX, u"Backdrop grcx."))
            return result;
        gradientChanged();
        return kResultOK;
    case 'grcy':
        if (int32_t result = readReal(m_centreY, u"Backdrop grcy."))
            return result;
        gradientChanged();
        return kResultOK;
    case 'grac':
        if (int32_t result = readValue(u"Backdrop grac."))
            return result;
        m_radial = value == 1 ? 1 : 0;
        gradientChanged();
        return kResultOK;
    case 'grad':
        if (int32_t result = readText(u"Backdrop grad."))
            return result;
        if (names)
            names->gradientName = text;
        return kResultOK;
    case 'gran':
        return readReal(m_gradientAngle, u"Backdrop gran.");
    default:
        return CWidget::ParseChunk(tag, data, holder);
    }
}
