// Fuzzes the widget data reader. The input is a resource file held in memory; the widgets it names are
// created the ways the engine creates them: through the widget factory by name from the stream itself,
// through the application's resource file and its index, and by ID through an index. The factory
// knows plain, colour, frame, text and text-edit widgets and backdrops here, so all their chunk parsers take part,
// and every 'hier' list builds its children through the same factory. Text widgets lay their text out
// and draw it (in the system's fallback font, kept in the application's font pool; without an
// application nothing is drawn) and read their text lists from the same file. A backdrop also reads what its block
// names from the same file: a fill image (PNG, JPEG or a document's preview), a gradient and cursor
// widgets. Image, mask, rounded-rectangle and shade widgets and the effect chunks of every colour class
// take part too; image and mask widgets read their pictures and image lists from the same file, and
// the lists are also read by ID, as is an effect chunk from the input's first bytes. Everything made
// is deleted again; nothing is printed.
//
// Budget: inputs above 64 KiB are skipped, at most four names are created, and once the widgets made
// for one input pass 20000 (more than one tree may hold) the remaining ways are skipped, so a file
// that fans out to the reader's limit is read once or twice, not thirteen times.
// Pictures: a few bytes can announce a picture of 16384 x 16384 (1 GiB at 32 bits), which the decoder
// allocates before it finds the data missing, and every backdrop of a tree loads its own fill image.
// So every place where the decoder would recognise a picture is probed for the size it announces
// (without allocating it): inputs with a picture wider or higher than 2048 pixels, or with more than
// 64 places to probe, are skipped, and the backdrops made for one input may load at most 32M pixels
// of pictures between them (the next backdrop fails to be made, as when memory runs out), so one
// input holds at most a few hundred MB. Image and mask widgets count as backdrops here; an image list
// can load one picture once per name, so an input holding a list tag is skipped unless its largest
// picture times the most names it could hold stays within the same budget.
// Text: a size chunk can ask for glyphs thousands of pixels high, and a text widget sizes its mask to
// its text; inputs holding a font-size chunk ('fsiz' or 'fpsz') whose value is above 32 (or not a
// number) are skipped, so masks stay within tens of MB (a 64 KiB input holds at most 32K characters).
//
// Links: px_widgets

#include "FuzzSupport.h"

#include <foundation/CMemBlock.h>
#include <foundation/CResourceFile.h>
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCString.h>
#include <host/HostJPEG.h>
#include <host/HostPNG.h>
#include <tests/support/StandInApp.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CRoRectWidget.h>
#include <widgets/CShadWidget.h>
#include <widgets/CTxEdWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetEffectData.h>
#include <widgets/vCImageList.h>
#include <widgets/vCImageList8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int32_t kMaxNames = 4;
constexpr int32_t kWidgetBudget = 20000;
constexpr int32_t kMaxPictureSide = 2048;
constexpr int32_t kMaxPictureProbes = 64;
constexpr int64_t kBackdropPixelBudget = int64_t { 32 } << 20;
constexpr float kMaxFontSize = 32.0f;

// Widgets the factory made for the current input, and the backdrops among them (and those loaded by
// ID); the pixels of the largest picture in the input.
int32_t g_widgetsMade = 0;
int32_t g_backdropsMade = 0;
int64_t g_largestPicture = 0;

bool WithinBudget()
{
    return g_widgetsMade <= kWidgetBudget;
}

// Whether one more backdrop may be made: each may load the largest picture of the input. Without
// pictures the readers' own limits alone bound the backdrops.
bool MayMakeBackdrop()
{
    if (g_largestPicture > 0 && (g_backdropsMade + 1) * g_largestPicture > kBackdropPixelBudget)
        return false;
    ++g_backdropsMade;
    return true;
}

// Takes the size a decoder announces and refuses the rows, so that nothing is allocated for them.
class SizeProbe final : public host::DecodeTarget {
public:
    uint8_t* PrepareRows(int32_t width, int32_t height, int32_t*) override
    {
        pixels = static_cast<int64_t>(width) * height;
        return nullptr;
    }
    int64_t pixels { 0 };
};

// The pixels of the largest picture that the decoders would accept anywhere in data, or -1 when a
// picture has a side above kMaxPictureSide or there are more than kMaxPictureProbes places to probe.
// A picture is recognised, as the image reader does, by FF D8 (JPEG) or "PNG" in its bytes 1 to 3, and
// may start anywhere: in an image resource's payload or in a document's preview inside one. The
// decoder reads the size from the header at the start, so probing up to the end of the input finds
// the size a shorter copy of the same bytes announces. The probe's own side limit keeps the JPEG
// decoder's working memory (a progressive picture's coefficients) small while it probes.
int64_t LargestPicture(const uint8_t* data, size_t size)
{
    int64_t largest = 0;
    int32_t probes = 0;
    for (size_t i = 0; i + 4 <= size; ++i) {
        const bool jpeg = data[i] == 0xFF && data[i + 1] == 0xD8;
        const bool png = data[i + 1] == 'P' && data[i + 2] == 'N' && data[i + 3] == 'G';
        if (!jpeg && !png)
            continue;
        if (++probes > kMaxPictureProbes)
            return -1;
        SizeProbe probe;
        const host::CodecError error = jpeg
            ? host::DecodeJPEG(data + i, size - i, host::CodecPixels::ARGB32, kMaxPictureSide, probe)
            : host::DecodePNG(data + i, size - i, host::CodecPixels::ARGB32, kMaxPictureSide, probe);
        if (error == host::CodecError::TooLarge)
            return -1;
        largest = std::max(largest, probe.pixels);
    }
    return largest;
}

// Whether an input may be read with image lists: every name of a list loads a picture, and a list can
// name one picture as many times as the input has room for names (four bytes each at least), so the
// largest picture times that bound must stay within the budget.
bool ListsWithinBudget(const uint8_t* data, size_t size)
{
    bool hasList = false;
    for (size_t i = 0; i + 4 <= size && !hasList; ++i)
        hasList = std::memcmp(data + i, "tlmi", 4) == 0 || std::memcmp(data + i, "8lmi", 4) == 0;
    return !hasList || g_largestPicture * static_cast<int64_t>(size / 4 + 1) <= kBackdropPixelBudget;
}

// Classes whose widgets load a picture of their own (a fill image, an image or a mask; the text-edit
// widget is an image widget).
constexpr bool LoadsPicture(uint32_t type)
{
    return type == CBackdrop::kType || type == CImWidget::kType || type == CMaskWidget::kType
        || type == CTxEdWidget::kType;
}

// Whether any 4 bytes that read as a font-size tag are followed by a size above kMaxFontSize (or one
// that is not a number).
bool AsksForLargeText(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 8 <= size; ++i) {
        uint32_t tag = 0;
        std::memcpy(&tag, data + i, 4);
        if (tag != 'fsiz' && tag != 'fpsz')
            continue;
        float value = 0;
        std::memcpy(&value, data + i + 4, 4);
        if (!(value >= -kMaxFontSize && value <= kMaxFontSize))
            return true;
    }
    return false;
}

// The factory's create function for class T.
template<typename T> CWidget* Create(const vCString& name, vCStream* stream)
{
    ++g_widgetsMade;
    if (LoadsPicture(T::kType) && !MayMakeBackdrop())
        return nullptr;
    return NewWidgetFromResByName<T>(name, stream, nullptr);
}

// Loads a widget of class T by ID through the index, as CWidget::CreateFromRes does for plain ones.
template<typename T> void LoadByID(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    T* widget = PXNew<T>();
    if (!widget)
        return;
    (void)widget->LoadFromRes(id, stream, index); // any result: the harness looks for faults only
    PXDelete(widget);
}

bool RegisterClasses()
{
    return RegisterWidgetClass(CWidget::kType, &Create<CWidget>, u"Widget Constructor widget create failed.") == 0
        && RegisterWidgetClass(CCoWidget::kType, &Create<CCoWidget>, u"Widget Constructor cowidget create failed.") == 0
        && RegisterWidgetClass(
               CFrameWidget::kType, &Create<CFrameWidget>, u"Widget Constructor framewidget create failed.")
        == 0
        && RegisterWidgetClass(CBackdrop::kType, &Create<CBackdrop>, u"Widget Constructor backdrop create failed.") == 0
        && RegisterWidgetClass(CImWidget::kType, &Create<CImWidget>, u"Widget Constructor imwidget create failed.") == 0
        && RegisterWidgetClass(
               CMaskWidget::kType, &Create<CMaskWidget>, u"Widget Constructor maskwidget create failed.")
        == 0
        && RegisterWidgetClass(
               CRoRectWidget::kType, &Create<CRoRectWidget>, u"Widget Constructor rorectwidget create failed.")
        == 0
        && RegisterWidgetClass(
               CShadWidget::kType, &Create<CShadWidget>, u"Widget Constructor shadwidget create failed.")
        == 0
        && RegisterWidgetClass(CTxWidget::kType, &Create<CTxWidget>, u"Widget Constructor txwidget create failed.") == 0
        && RegisterWidgetClass(
               CTxEdWidget::kType, &Create<CTxEdWidget>, u"Widget Constructor txedwidget create failed.")
        == 0;
}

// The application object, whose resource file is the input; its pools hold the text lists and the
// fallback fonts of text widgets.
class FuzzApp : public StandInApp {
public:
    explicit FuzzApp(CResourceFile* file)
        : m_file(file)
    {
    }
    ~FuzzApp() override
    {
        for (CResourcePool& pool : m_pools)
            pool.DeleteAll();
    }
    CResourceFile* GetResourceFile() override { return m_file; }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        return pool >= 0 && pool < kResourcePoolCount ? &m_pools[pool] : nullptr;
    }

private:
    CResourceFile* m_file;
    CResourcePool m_pools[kResourcePoolCount];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = RegisterClasses();
    if (!registered)
        std::abort();
    if (size > kMaxInput)
        return 0;
    g_largestPicture = LargestPicture(data, size);
    if (g_largestPicture < 0 || !ListsWithinBudget(data, size) || AsksForLargeText(data, size))
        return 0;

    // The stream reads the input's bytes in a block of exactly their size.
    CMemBlock block;
    if (!fuzz::CopyInput(&block, data, size))
        return 0;
    vCMemFile stream(&block);
    if (stream.Seek(0) != kResultOK)
        return 0;

    // The names to create: those of the chunks the index reached (a damaged file keeps the entries
    // before the damage), plus one that no chunk has, which makes the name scan walk the whole file.
    vCResIndex index;
    (void)index.Build(&stream); // see above: a damaged file keeps the entries before the damage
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
    g_backdropsMade = 0;
    // From the stream itself, scanned without an index.
    for (int32_t i = 0; i < nameCount && WithinBudget(); ++i)
        PXDelete(CreateWidgetByName(names[i], &stream));

    // By ID through the index, for each class that reads a different block.
    if (index.GetCount() > 0 && WithinBudget()) {
        const uint32_t id = index.GetAt(0)->m_nID;
        PXDelete(CWidget::CreateFromRes(id, &stream, &index));
        LoadByID<CCoWidget>(id, &stream, &index);
        LoadByID<CFrameWidget>(id, &stream, &index);
        LoadByID<CRoRectWidget>(id, &stream, &index);
        LoadByID<CShadWidget>(id, &stream, &index);
        LoadByID<CTxWidget>(id, &stream, &index);
        if (MayMakeBackdrop())
            LoadByID<CTxEdWidget>(id, &stream, &index);
        if (MayMakeBackdrop())
            PXDelete(CBackdrop::CreateFromRes(id, &stream, &index));
        if (MayMakeBackdrop())
            LoadByID<CImWidget>(id, &stream, &index);
        if (MayMakeBackdrop())
            LoadByID<CMaskWidget>(id, &stream, &index);
        // The image lists by ID, as push buttons and image widgets load them.
        if (MayMakeBackdrop()) {
            vCImageList list;
            (void)list.GetFromRes(id, &stream, &index); // any result: the harness looks for faults only
        }
        if (MayMakeBackdrop()) {
            vCImageList8 masks;
            (void)masks.GetFromRes(id, &stream, &index); // any result: the harness looks for faults only
        }
    }
    // The texture effect, which no widget chunk hands over, built from the input's first bytes.
    if (size >= 4) {
        vCMemFile effectData(&block);
        (void)effectData.Seek(0); // inside the block's 4 or more bytes, never refused
        CCoWidget owner;
        (void)owner.SetSize(16, 16, 0); // a plain widget's size, which cannot fail
        uint32_t tag = 0;
        std::memcpy(&tag, data, 4);
        (void)effectData.Seek(4); // as above
        CreateEffectFromData(tag, &owner, &effectData);
        CreateEffectFromData('txtr', &owner, &effectData);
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
