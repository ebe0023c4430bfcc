// Fuzzes the widget data reader. The input is a resource file held in memory; the widgets it names are
// created the ways the engine creates them: through the widget factory by name from the stream itself,
// through the application's resource file and its index, and by ID through an index. The factory
// knows plain, colour and frame widgets here, so all their chunk parsers take part, and every 'hier'
// list builds its children through the same factory. Everything made is deleted again; nothing is
// printed.
//
// Budget: inputs above 64 KiB are skipped, at most four names are created, and once the widgets made
// for one input pass 20000 (more than one tree may hold) the remaining ways are skipped, so a file
// that fans out to the reader's limit is read once or twice, not thirteen times.
// FIXME: backdrops ('bkdp') join the factory here once they read their own data.
//
// Links: px_widgets

#include <foundation/CMemBlock.h>
#include <foundation/CResourceFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCString.h>
#include <tests/support/StandInApp.h>
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetFactory.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int32_t kMaxNames = 4;
constexpr int32_t kWidgetBudget = 20000;

// Widgets the factory made for the current input.
int32_t g_widgetsMade = 0;

bool WithinBudget()
{
    return g_widgetsMade <= kWidgetBudget;
}

// The factory's create function for class T.
template<typename T> CWidget* Create(const vCString& name, vCStream* stream)
{
    ++g_widgetsMade;
    T* widget = PXNew<T>();
    if (!widget)
        return nullptr;
    if (widget->LoadFromResByName(name, stream, nullptr)) {
        PXDelete(widget);
        return nullptr;
    }
    return widget;
}

// Loads a widget of class T by ID through the index, as CWidget::CreateFromRes does for plain ones.
template<typename T> void LoadByID(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    T* widget = PXNew<T>();
    if (!widget)
        return;
    widget->LoadFromRes(id, stream, index);
    PXDelete(widget);
}

bool RegisterClasses()
{
    return RegisterWidgetClass(CWidget::kType, &Create<CWidget>, u"Widget Constructor widget create failed.") == 0
        && RegisterWidgetClass(CCoWidget::kType, &Create<CCoWidget>, u"Widget Constructor cowidget create failed.") == 0
        && RegisterWidgetClass(
               CFrameWidget::kType, &Create<CFrameWidget>, u"Widget Constructor framewidget create failed.")
        == 0;
}

// The application object, whose resource file is the input.
class FuzzApp : public StandInApp {
public:
    explicit FuzzApp(CResourceFile* file)
        : m_file(file)
    {
    }
    CResourceFile* GetResourceFile() override { return m_file; }

private:
    CResourceFile* m_file;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = RegisterClasses();
    if (!registered)
        std::abort();
    if (size > kMaxInput)
        return 0;

    // The stream reads the input's bytes in a block of exactly their size.
    CMemBlock block;
    if (size > 0) {
        if (!block.SetSize(static_cast<uint32_t>(size), 0))
            return 0;
        std::memcpy(block.GetData(), data, size);
    }
    vCMemFile stream(&block);
    stream.Seek(0);

    // The names to create: those of the chunks the index reached (a damaged file keeps the entries
    // before the damage), plus one that no chunk has, which makes the name scan walk the whole file.
    vCResIndex index;
    index.Build(&stream);
    vCString names[kMaxNames + 1];
    int32_t nameCount = 0;
    for (int32_t i = 0; i < index.GetCount() && nameCount < kMaxNames; ++i) {
        const vCString& name = index.GetAt(i)->m_sName;
        bool seen = name.IsEmpty();
        for (int32_t j = 0; j < nameCount && !seen; ++j)
            seen = names[j] == name;
        if (!seen)
            names[nameCount++] = name;
    }
    names[nameCount++] = vCString(u"\u2400");

    g_widgetsMade = 0;
    // From the stream itself, scanned without an index.
    for (int32_t i = 0; i < nameCount && WithinBudget(); ++i)
        PXDelete(CreateWidgetByName(names[i], &stream));

    // By ID through the index, for each class that reads a different block.
    if (index.GetCount() > 0 && WithinBudget()) {
        const uint32_t id = index.GetAt(0)->m_nID;
        PXDelete(CWidget::CreateFromRes(id, &stream, &index));
        LoadByID<CCoWidget>(id, &stream, &index);
        LoadByID<CFrameWidget>(id, &stream, &index);
    }

    // Through the application's resource file, which is found through its own index.
    CResourceFile file;
    if (WithinBudget() && file.Attach(&stream) == 0) {
        FuzzApp app(&file);
        for (int32_t i = 0; i < nameCount && WithinBudget(); ++i)
            PXDelete(CreateWidgetByName(names[i], nullptr));
    }

    // The readers only read: the resource file must come out of them as it went in.
    if (stream.GetSize() != static_cast<int64_t>(size) || (size > 0 && std::memcmp(block.GetData(), data, size) != 0))
        std::abort();
    return 0;
}
