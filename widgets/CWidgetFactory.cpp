/*
 * Turns a type code, or just a name found in a resource stream, into a widget. Creation by name
 * walks the chunk headers until a name matches, then hands the type code it read to creation by
 * type, which looks up the create function in a table and calls it. Both paths share that one
 * table, g_entries with its count g_entryCount, so a class of another layer must be registered
 * before a stream that names it is read.
 */
#include <widgets/CWidgetFactory.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CRoRectWidget.h>
#include <widgets/CShadWidget.h>
#include <widgets/CText.h>
#include <widgets/CTxEdWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidget.h>

#include <foundation/CResourceFile.h>

namespace {

// One row of the table. The message is kept as a bare pointer, so its text must outlive the entry.
struct FactoryEntry {
    uint32_t type;
    WidgetCreateByNameProc create;
    const char16_t* failMessage;
};

// Room for every widget class of the system that can be named in a hierarchy list.
constexpr int32_t kMaxClasses = 64;

// The factory's create function for a class of this library: its own create-by-name, no index.
template<class Widget> CWidget* CreateByName(const vCString& name, vCStream* stream)
{
    return Widget::CreateFromResByName(name, stream, nullptr);
}

// The classes of this library, known from the start (constant-initialised: no start-up code runs).
FactoryEntry g_entries[kMaxClasses] = {
    { CWidget::kType, &CreateByName<CWidget>, u"Widget Constructor widget create failed." },
    { CBackdrop::kType, &CreateByName<CBackdrop>, u"Widget Constructor backdrop create failed." },
    { CCoWidget::kType, &CreateByName<CCoWidget>, u"Widget Constructor cowidget create failed." },
    { CFrameWidget::kType, &CreateByName<CFrameWidget>, u"Widget Constructor framewidget create failed." },
    { CImWidget::kType, &CreateByName<CImWidget>, u"Widget Constructor imwidget create failed." },
    { CMaskWidget::kType, &CreateByName<CMaskWidget>, u"Widget Constructor maskwidget create failed." },
    { CRoRectWidget::kType, &CreateByName<CRoRectWidget>, u"Widget Constructor rorectwidget create failed." },
    { CShadWidget::kType, &CreateByName<CShadWidget>, u"Widget Constructor shadwidget create failed." },
    { CTxWidget::kType, &CreateByName<CTxWidget>, u"Widget Constructor txwidget create failed." },
    { CTxEdWidget::kType, &CreateByName<CTxEdWidget>, u"Widget Constructor txedwidget create failed." },
};
// Must equal the number of rows filled in above. A larger count would let FindEntry return an
// empty row with a null create function; a smaller one would hide the last classes.
int32_t g_entryCount = 10;

// The pointer refers to a row of the table, and UnregisterWidgetClass shifts rows, so it should
// not be kept across calls.
FactoryEntry* FindEntry(uint32_t type)
{
    for (int32_t i = 0; i < g_entryCount; ++i) {
        if (g_entries[i].type == type)
            return &g_entries[i];
    }
    return nullptr;
}

vCStream* AppResourceStream()
{
    vCAppServices* app = GetGlobalApp();
    CResourceFile* file = app ? app->GetResourceFile() : nullptr;
    return file ? file->Stream() : nullptr;
}

} // namespace

// An existing type is replaced in its own row, which works even when the table is full. Refusing
// null arguments here is what lets CreateWidgetByType call and log without checking them.
int32_t RegisterWidgetClass(uint32_t type, WidgetCreateByNameProc create, const char16_t* failMessage)
{
    if (!create || !failMessage)
        return kResultBadArgument;
    if (FactoryEntry* entry = FindEntry(type)) {
        entry->create = create;
        entry->failMessage = failMessage;
        return kResultOK;
    }
    if (g_entryCount >= kMaxClasses)
        return kResultOutOfMemory;
    g_entries[g_entryCount++] = { type, create, failMessage };
    return kResultOK;
}

int32_t UnregisterWidgetClass(uint32_t type)
{
    // The base widget class can be replaced but not removed; the refusal is 6.
    if (type == CWidget::kType)
        return kResultBadArgument;
    for (int32_t i = 0; i < g_entryCount; ++i) {
        if (g_entries[i].type == type) {
            // The later rows move down one place so that the used rows stay contiguous: removing
            // row 3 of 10 moves rows 4 to 9 into 3 to 8. The old last row keeps its content but
            // lies past the new count.
            for (int32_t j = i + 1; j < g_entryCount; ++j)
                g_entries[j - 1] = g_entries[j];
            --g_entryCount;
            return kResultOK;
        }
    }
    return kResultNotFound;
}

CWidget* CreateWidgetByType(const vCString& name, uint32_t type, CWidget* parent, vCStream* stream)
{
    // A null stream reaches the class's loader as null, which means the application's resource file.
    if (name.IsEmpty()) {
        LogError(kResultBadArgument, vCString(u"No res name in widget constructor."));
        return nullptr;
    }
    const FactoryEntry* entry = FindEntry(type);
    if (!entry) {
        LogError(kResultCreateFailure, vCString(u"Unrecognised type in widget constructor."));
        return nullptr;
    }
    CWidget* widget = entry->create(name, stream);
    if (!widget) {
        LogError(kResultCreateFailure, vCString(entry->failMessage));
        return nullptr;
    }
    // Without a parent the caller receives the widget and owns it.
    if (parent) {
        if (int32_t result = parent->AddChild(widget, 0)) {
            LogError(result, vCString(u"Widget Constructor parent add failed."));
            // Nobody else holds the widget: it was never attached.
            PXDelete(widget);
            return nullptr;
        }
    }
    return widget;
}

CWidget* CreateWidgetByName(const vCString& name, vCStream* stream)
{
    // Resolved here rather than left to the loader, because the scan itself needs a stream to
    // read.
    if (!stream)
        stream = AppResourceStream();
    if (!stream)
        return nullptr;
    if (stream->Seek(0))
        return nullptr;
    if (name.IsEmpty()) {
        LogError(kResultBadArgument, vCString(u"No res name in widget constructor."));
        return nullptr;
    }
    const int64_t size = stream->GetSize();
    for (;;) {
        const int64_t start = stream->Tell();
        // Reaching the end is the ordinary way of not finding the name, so nothing is logged.
        if (start < 0 || start >= size)
            return nullptr;
        uint32_t type = 0;
        uint32_t chunkSize = 0;
        uint32_t id = 0;
        int32_t result = stream->ReadExact(&type, 4);
        if (!result)
            result = stream->ReadExact(&chunkSize, 4);
        const int64_t contentStart = stream->Tell();
        // The size counts only what follows the type and size fields: a chunk at 0 with size 20
        // has its content at 8 and ends at 28. The 64-bit sum cannot wrap for a large size, and
        // the end lies at or beyond the content start, so each pass moves forward.
        const int64_t chunkEnd = contentStart + static_cast<int64_t>(chunkSize);
        // A chunk that claims more than the stream holds is damaged: nothing after it can be trusted.
        if (!result && chunkEnd > size)
            result = kResultEndOfData;
        // The id is read only to bring the stream to the name. Each step runs only if the earlier
        // ones succeeded, so the first error is the one logged.
        if (!result)
            result = stream->ReadExact(&id, 4);
        vCString chunkName;
        if (!result)
            result = vCResIndex::ReadName(stream, chunkEnd, chunkName);
        if (result) {
            LogError(result, vCString(u"Widget construct input error"));
            return nullptr;
        }
        // Chunks without a name are passed over.
        if (!chunkName.IsEmpty() && chunkName == name) {
            if (stream->Seek(0))
                return nullptr;
            // The first match decides: if its type is not registered the result is null, and later
            // chunks of the same name are not tried.
            return CreateWidgetByType(name, type, nullptr, stream);
        }
        // An absolute seek, so it does not matter how far into the chunk the name reading got.
        if (stream->Seek(chunkEnd))
            return nullptr;
    }
}
