// Canvas presets: the file written and read back (records in any order), the failures the reader gives
// for damaged records without losing what came before, the grain named by tag 2 looked up in order and
// only inside the program's folders, and the current preset kept in the settings file.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CanvasPreset.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3StartHost.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace uitest;

namespace {

std::string Bytes(vCMemFile& m)
{
    return std::string(reinterpret_cast<const char*>(m.Data()), static_cast<size_t>(m.GetSize()));
}

// The first rewind makes the write start at byte 0 and the last one makes the reader start there.
// The assertions need a void function, and a failed one leaves only this helper, not the test that
// called it.
void Load(vCMemFile& m, const std::string& bytes)
{
    ASSERT_EQ(kResultOK, m.SetSize(0));
    ASSERT_EQ(kResultOK, m.Rewind());
    if (!bytes.empty())
        ASSERT_EQ(kResultOK, m.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_EQ(kResultOK, m.Rewind());
}

// One record of the file: a 4-byte tag, an 8-byte payload size, then the payload. The size does
// not count those 12 leading bytes.
struct Record {
    uint32_t tag;
    std::string payload;
};

// Splits a canvas preset file into its header line and records.
std::vector<Record> Records(const std::string& file, size_t& headerEnd)
{
    // The header is two-byte text, so its line feed is the byte pair 0A 00. The explicit length 2
    // is needed because the zero would otherwise end the literal. Adding 2 steps past the pair to
    // the first record.
    headerEnd = file.find(std::string("\n\0", 2)) + 2;
    std::vector<Record> out;
    for (size_t at = headerEnd; at + 12 <= file.size();) {
        uint32_t tag = 0;
        uint64_t size = 0;
        // The fields are copied out with memcpy because a record can start at any offset. A record
        // with a 4-byte payload moves the position on by 16.
        memcpy(&tag, file.data() + at, 4);
        memcpy(&size, file.data() + at + 4, 8);
        out.push_back({ tag, file.substr(at + 12, size) });
        at += 12 + size;
    }
    return out;
}

// The reverse of Records: each size is computed again from its payload, so records can be added or
// reordered freely before joining.
std::string Join(const std::string& header, const std::vector<Record>& records)
{
    std::string out = header;
    for (const Record& r : records)
        out += Le(r.tag, 4) + Le(r.payload.size(), 8) + r.payload;
    return out;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the lock fails,
// the failure is recorded and the returned pointer may be null.
uint8_t* Pixels(CImage8* image)
{
    void* pixels = nullptr;
    EXPECT_EQ(kResultOK, image->LockPixels(&pixels));
    return static_cast<uint8_t*>(pixels);
}

// Every pixel has the same value, so a test can tell which image was loaded from its first pixel
// alone.
std::string GrainPng(int32_t side, uint8_t value)
{
    CImage8 image(side, side);
    memset(Pixels(&image), value, static_cast<size_t>(image.RowBytes() * side));
    vCMemFile png;
    EXPECT_EQ(kResultOK, WriteImageToStream(&png, &image, vCString(u"PNG"), nullptr));
    return Bytes(png);
}

class CanvasPresetTest : public ManagerHomeFixture {
protected:
    CCanvasPresetInfo Sample()
    {
        CCanvasPresetInfo s;
        s.nColour = 0xFF336699u;
        s.nOpacity = 200;
        s.fScale = 0.25f;
        s.fDepth = 0.75f;
        s.fShine = 0.1f;
        s.fReflect = 0.2f;
        s.nCompositorFlag = 0;
        s.sName = u"Cold Press";
        return s;
    }
    // A second temporary folder apart from the home, for a grain file that lies outside the
    // program's folders.
    TempDir m_outside;
    // The floats are compared exactly on purpose: the file has to carry them unchanged, so the
    // same literals must come back bit for bit.
    void ExpectSample(CPX3CanvasPreset& p)
    {
        CCanvasPresetInfo* s = p.GetSettings();
        EXPECT_EQ(s->nColour, 0xFF336699u);
        EXPECT_EQ(s->nOpacity, 200);
        EXPECT_EQ(s->fScale, 0.25f);
        EXPECT_EQ(s->fDepth, 0.75f);
        EXPECT_EQ(s->fShine, 0.1f);
        EXPECT_EQ(s->fReflect, 0.2f);
        EXPECT_EQ(s->nCompositorFlag, 0);
        EXPECT_EQ(s->sName.ToUTF8(), "Cold Press");
        EXPECT_EQ(p.GetVersion(), 2);
    }
};

// Writes a preset, splits it into records, then reads it once as written and once reordered with
// additions. The values must be the same both times, and only the grain decides between failure
// and success.
TEST_F(CanvasPresetTest, WrittenFilesReadBackInAnyRecordOrder)
{
    CCanvasPresetInfo settings = Sample();
    CColouredPaperInfo paper;
    vCMemFile file;
    ASSERT_EQ(kResultOK, WriteCanvasPresetFile(&file, &settings, &paper));
    size_t headerEnd = 0;
    std::vector<Record> records = Records(Bytes(file), headerEnd);
    std::vector<uint32_t> tags;
    for (const Record& r : records)
        tags.push_back(r.tag);
    // Pins the order in which the writer puts its records. Tags 2 and 10, the grain's name and its
    // image, are absent because the sample has no grain.
    EXPECT_EQ(tags, (std::vector<uint32_t> { 0, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 15 }));
    // Removing the last 4 bytes, a two-byte carriage return and a two-byte line feed, must leave
    // whole two-byte characters. A 6-byte header would leave 2.
    EXPECT_EQ(Bytes(file).substr(0, headerEnd - 4).size() % 2, 0u);

    // Without a grain the values are all taken over and the reading still fails for want of one.
    CPX3CanvasPreset preset;
    EXPECT_EQ(preset.ReadFromStream(&file), kResultCreateFailure);
    ExpectSample(preset);

    // With a grain record, reversed order, and a record this reader does not know.
    records.push_back({ 10, GrainPng(4, 90) });
    records.push_back({ 77, "zz" });
    // After the reversal the unknown record 77 comes first, then the grain, then 15 down to 0. The
    // reader therefore has to step over 77 by its size to reach anything else.
    std::reverse(records.begin(), records.end());
    vCMemFile shuffled;
    Load(shuffled, Join(Bytes(file).substr(0, headerEnd), records));
    CPX3CanvasPreset again;
    EXPECT_EQ(again.ReadFromStream(&shuffled), kResultOK);
    ExpectSample(again);
    ASSERT_NE(again.GetGrainImage(), nullptr);
    EXPECT_EQ(again.GetSettings()->pGrain, again.GetGrainImage());
    EXPECT_EQ(Pixels(again.GetGrainImage())[0], 90);
}

// Every damaged record follows an intact colour record, so the colour shows whether the reader
// kept what it had taken before it stopped. The two cases with a bad header must not reach that
// record at all.
TEST_F(CanvasPresetTest, DamagedFilesKeepWhatCameBefore)
{
    CCanvasPresetInfo settings = Sample();
    CColouredPaperInfo paper;
    vCMemFile file;
    ASSERT_EQ(kResultOK, WriteCanvasPresetFile(&file, &settings, &paper));
    size_t headerEnd = 0;
    const std::string bytes = Bytes(file);
    const std::string header = bytes.substr(0, headerEnd = bytes.find(std::string("\n\0", 2)) + 2);
    // An intact record of 16 bytes: tag 3, size 4 and the colour value.
    const std::string colour = Le(3, 4) + Le(4, 8) + Le(0xFF112233u, 4);
    struct Case {
        const char* what;
        std::string file;
        int32_t expected;
        bool colourTaken;
    };
    // UINT64_MAX is -1 when the size is read as signed. The record past the end claims 1 GiB but
    // has 3 bytes behind it. The huge name really has all its 1,048,576 bytes, so it is refused
    // for its length and not for missing data. A grain that does not decode gives the same code as
    // no grain.
    const Case cases[] = {
        { "a record of size 0", header + colour + Le(4, 4) + Le(0, 8), kResultNotOpen, true },
        { "a negative size", header + colour + Le(4, 4) + Le(UINT64_MAX, 8), kResultNotOpen, true },
        { "a record past the end", header + colour + Le(10, 4) + Le(1u << 30, 8) + "PNG", kResultNotOpen, true },
        { "a value record too short", header + colour + Le(4, 4) + Le(2, 8) + "ab", kResultEndOfData, true },
        { "a cut header", header.substr(0, 7), kResultBadArgument, false },
        { "another header", std::string("x\0\r\0\n\0", 6) + colour, kResultBadArgument, false },
        { "a huge grain name", header + colour + Le(2, 4) + Le(1 << 20, 8) + std::string(1 << 20, 'a'),
            kResultEndOfData, true },
        { "a grain that does not decode", header + colour + Le(10, 4) + Le(3, 8) + "abc", kResultCreateFailure, true },
    };
    for (const Case& c : cases) {
        vCMemFile m;
        Load(m, c.file);
        CPX3CanvasPreset preset;
        EXPECT_EQ(preset.ReadFromStream(&m), c.expected) << c.what;
        // 0xFFFFFFFA is the colour a preset has before any colour record is read.
        EXPECT_EQ(preset.GetSettings()->nColour, c.colourTaken ? 0xFF112233u : 0xFFFFFFFAu) << c.what;
        EXPECT_EQ(preset.GetGrainImage(), nullptr) << c.what;
    }
    vCMemFile foreign;
    Load(foreign, "not a preset");
    CPX3CanvasPreset preset;
    // The same kind of foreign data gives a different code here: LoadFromStream reports the end of
    // the data, while ReadFromStream above reports a bad argument for a header it does not accept.
    EXPECT_EQ(preset.LoadFromStream(&foreign, vCString()), kResultEndOfData);
    EXPECT_EQ(preset.LoadFromStream(nullptr, vCString()), kResultBadArgument);
}

// Three files share the name Rough.png but hold different values: 40 in the content folder, 200
// outside and 120 in the collection. The first pixel of the result therefore tells which place
// answered, and 200 must never appear.
TEST_F(CanvasPresetTest, GrainNamesAreLookedUpInOrderAndOnlyInsideTheProgramsFolders)
{
    Start();
    // The grain folder of the bundle is not ours to write in a test: the collection's user side is
    // exercised through a manager whose grain collection is read from the content folder instead.
    vCFolderRef content;
    ASSERT_EQ(kResultOK, GetAppCachesFolder(&content));
    vCString contentPath;
    content.GetPath(contentPath);
    // The folder's path is joined without a separator, so it has to end with one.
    const std::string inside = contentPath.ToUTF8() + "Grains/Rough.png";
    std::filesystem::create_directories(std::filesystem::path(inside).parent_path());
    ASSERT_TRUE(WriteWholeFile(inside, GrainPng(2, 40)));
    const std::string outside = m_outside.File("Rough.png");
    ASSERT_TRUE(WriteWholeFile(outside, GrainPng(2, 200)));
    const std::string collected = Home() + "/grains/Set/Rough.png";
    std::filesystem::create_directories(std::filesystem::path(collected).parent_path());
    ASSERT_TRUE(WriteWholeFile(collected, GrainPng(2, 120)));
    CPX3ResourceCollection grains;
    grains.SetRootIsCategory(0);
    grains.SetItemFilter(&CPX3CanvasPresetManager::FilterGrainFile);
    vCString root;
    ASSERT_EQ(kResultOK, root.SetFromUTF8(Home() + "/grains"));
    vCFolderRef builtIn;
    ASSERT_EQ(kResultOK, builtIn.SetPath(root));
    // An empty folder reference, so the collection is filled from the built-in folder alone.
    vCFolderRef none;
    ASSERT_EQ(kResultOK, grains.Initialise(0, this, &builtIn, &none, 0, CPX3ResourceCollection::kNoSettingsTag));

    struct Case {
        const char* what;
        std::string name;
        int expectedValue; // -1: no grain
    };
    // The negative values cannot be mistaken for a pixel, which lies between 0 and 255: -1 expects
    // no grain, and -2 expects the bundle's image, recognised by its width. A refused path is not
    // the end of the search, since its file name is still looked up in the collection, which gives
    // 120. The bare name "rough" finds Rough.png without its extension and in another case.
    const Case cases[] = {
        { "a bundle image of that name comes first", "CanvasGrain", -2 },
        { "a file inside the content folder", inside, 40 },
        { "a file outside every allowed folder is not read; the collection answers", outside, 120 },
        { "a way out of the folder is refused", contentPath.ToUTF8() + "Grains/../../../x/Rough.png", 120 },
        { "a bare name goes to the collection", "rough", 120 },
        { "nothing anywhere", "Smooth", -1 },
    };
    for (const Case& c : cases) {
        // A new preset for each case, so a grain found earlier cannot stand in for one that was
        // not found.
        CPX3CanvasPreset preset(&grains);
        vCString name;
        ASSERT_EQ(kResultOK, name.SetFromUTF8(c.name));
        // The lookup succeeds even when it finds nothing, so a caller has to check the grain image
        // and not the result code.
        EXPECT_EQ(preset.ResolveGrainByName(name), kResultOK) << c.what;
        CImage8* grain = preset.GetGrainImage();
        if (c.expectedValue == -1) {
            EXPECT_EQ(grain, nullptr) << c.what;
        } else if (c.expectedValue == -2) {
            ASSERT_NE(grain, nullptr) << c.what;
            EXPECT_EQ(grain->Width(), 512) << c.what;
        } else {
            ASSERT_NE(grain, nullptr) << c.what;
            EXPECT_EQ(Pixels(grain)[0], c.expectedValue) << c.what;
        }
    }
}

// Sends a preset through the settings stream and a new start: one manager writes it, the bytes go
// into the settings file, and a second manager must come up with the same values and grain.
TEST_F(CanvasPresetTest, CurrentPresetIsKeptInTheSettingsFile)
{
    CPX3UIManager& ui = Start();
    {
        // The inner scope ends the first manager before the second start, so the preset found
        // later can only come from the settings file.
        CPX3CanvasPresetManager manager(&ui);
        (void)manager.Initialise(); // without the bundle's canvas folders there are no collections
        CCanvasPresetInfo settings = Sample();
        CImage8 grain(3, 3);
        settings.pGrain = &grain;
        ASSERT_EQ(kResultOK, manager.SetCurrentPreset(&settings, nullptr));
        // The manager must keep its own copy of the grain, because the caller's image is a local
        // that goes away with this scope.
        EXPECT_NE(manager.GetCurrentPreset()->GetGrainImage(), &grain);
        vCMemFile stream;
        // The stream's address travels as a message word, so the stream has to live until the call
        // returns.
        ASSERT_EQ(kResultOK,
            manager.OnMessage(ResourceIds::kMsgWriteSettings, 0, reinterpret_cast<PXMsgWord>(&stream), 0, 1));
        WriteSettings(Bytes(stream));
    }
    CPX3UIManager& again = Start();
    CPX3CanvasPresetManager reread(&again);
    (void)reread.Initialise(); // as above
    ASSERT_NE(reread.GetCurrentPreset(), nullptr);
    ExpectSample(*reread.GetCurrentPreset());
    ASSERT_NE(reread.GetCurrentPreset()->GetGrainImage(), nullptr);
    // The width of 3 shows that the image itself was stored, as this grain has no file it could be
    // loaded from again.
    EXPECT_EQ(reread.GetCurrentPreset()->GetGrainImage()->Width(), 3);
}

// Makes two paintings with the same host, before and after a current preset is set, and reads the
// paper back from the layer stack of each.
TEST_F(CanvasPresetTest, TheFirstPaintingTakesTheCurrentPresetsPaper)
{
    // The start host makes the first painting through the real backbone: its paper is the interface's
    // current canvas preset, and the default paper while there is none.
    SetBackboneTarget(backbone);
    CPX3UIManager& ui = Start();
    CPX3StartHost startHost;
    vCCmdTarget sender;
    const CCanvasPresetInfo defaults;
    // Makes sure the first painting really tests the defaults; a preset already current here would
    // supply the paper instead.
    ASSERT_EQ(ui.GetCanvasPresets()->GetCurrentPreset(), nullptr);
    ASSERT_EQ(kResultOK, startHost.NewPainting(&sender, 300, 200, vCString(u"first"), 0));
    CLayerManager* stack = backbone->GetCanvas()->GetLayerManager();
    EXPECT_EQ(stack->GetPaperColour(), defaults.nColour);
    EXPECT_EQ(stack->GetPaperDepth(), defaults.fDepth);

    CCanvasPresetInfo settings = Sample();
    ASSERT_EQ(kResultOK, ui.GetCanvasPresets()->SetCurrentPreset(&settings, nullptr));
    ASSERT_EQ(kResultOK, startHost.NewPainting(&sender, 300, 200, vCString(u"second"), 0));
    // The stack is fetched again because the second painting may come with a new canvas, and the
    // pointer taken from the first must not be used for it.
    stack = backbone->GetCanvas()->GetLayerManager();
    EXPECT_EQ(backbone->GetCanvas()->GetWidth(), 300);
    EXPECT_EQ(stack->GetPaperColour(), settings.nColour);
    EXPECT_EQ(stack->GetPaperScale(), settings.fScale);
    EXPECT_EQ(stack->GetPaperDepth(), settings.fDepth);
    EXPECT_EQ(stack->GetPaperShine(), settings.fShine);
    EXPECT_EQ(stack->GetPaperName().ToUTF8(), "Cold Press");
    // The target is cleared before the fixture is taken down, so it does not go on pointing at
    // this test's backbone.
    SetBackboneTarget(nullptr);
}

} // namespace
