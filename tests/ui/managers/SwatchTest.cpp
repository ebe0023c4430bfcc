// The swatch lists: sorting by every key, swatch files written and read back (global and local),
// blocks of the first version, and damaged or foreign files that leave every list as it was.

#include <tests/ui/managers/ManagerHomeFixture.h>

#include <canvas/CCanvasPresetInfo.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3SwatchManager.h>

#include <string>
#include <vector>

using namespace uitest;

namespace {

class SwatchTest : public ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        swatches = Start().GetSwatches();
        swatches->RemoveSwatches(-1, 0, 0);
    }
    // Fills a list with named colours in this order.
    void Fill(int32_t list, const std::vector<std::pair<uint32_t, const char16_t*>>& entries)
    {
        vCArray<CPX3SwatchInfo*>& into = *swatches->GetSwatchList(list);
        for (const auto& [colour, name] : entries) {
            auto* swatch = PXNew<CPX3SwatchInfo>(list, -1);
            swatch->m_colour = colour;
            swatch->m_name = vCString(name);
            ASSERT_EQ(into.Add(swatch), kResultOK);
        }
    }
    std::vector<std::string> Names(int32_t list)
    {
        std::vector<std::string> names;
        for (const CPX3SwatchInfo* swatch : *swatches->GetSwatchList(list))
            names.push_back(swatch->m_name.ToUTF8());
        return names;
    }
    vCFRef FileRef(const std::string& name)
    {
        vCFRef file;
        vCString path;
        EXPECT_EQ(path.SetFromUTF8(Home() + "/" + name), kResultOK);
        EXPECT_EQ(file.SetPath(path), kResultOK);
        return file;
    }
    // A swatch file around a data block, as the writer frames it.
    std::string SwatchFile(const std::string& block)
    {
        std::string header;
        for (char c : std::string("Pinxora Swatch File\r\n"))
            header += std::string(1, c) + '\0';
        return header + Record(CPX3SwatchManager::kDataTag, block);
    }

    CPX3SwatchManager* swatches { nullptr };
};

// Three colours whose order differs between the name, the red, the blue and the green keys (green,
// lightness and saturation agree, as do blue and hue).
TEST_F(SwatchTest, EveryKeySortsAndAskingForTheSameKeyAgainReverses)
{
    const struct Case {
        int32_t key;
        std::vector<std::string> ascending;
    } cases[] = {
        { 1, { "Amber", "bistre", "Cobalt" } }, { 0, { "Amber", "bistre", "Cobalt" } }, // below 1 sorts by name
        { 2, { "Cobalt", "bistre", "Amber" } }, { 3, { "bistre", "Cobalt", "Amber" } },
        { 4, { "bistre", "Amber", "Cobalt" } }, { 5, { "bistre", "Amber", "Cobalt" } },
        { 6, { "bistre", "Cobalt", "Amber" } }, { 7, { "bistre", "Cobalt", "Amber" } },
        { 9, { "bistre", "Cobalt", "Amber" } }, // above 7 sorts by saturation
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        swatches->RemoveSwatches(-1, 1, 0);
        Fill(1, { { 0xFFFFC040u, u"Amber" }, { 0xFF3D2B1Fu, u"bistre" }, { 0xFF2050A0u, u"Cobalt" } });
        // Each case starts from another key, so the first sort takes the direction asked for.
        ASSERT_EQ(swatches->SortSwatches(c.key == 4 ? 2 : 4, 1, 1, 0), kResultOK);
        ASSERT_EQ(swatches->SortSwatches(c.key, 1, 1, 0), kResultOK);
        EXPECT_EQ(Names(1), c.ascending);
        ASSERT_EQ(swatches->SortSwatches(c.key, 1, 1, 0), kResultOK);
        EXPECT_EQ(Names(1), std::vector<std::string>(c.ascending.rbegin(), c.ascending.rend()));
        ASSERT_EQ(swatches->SortSwatches(c.key, 1, 1, 0), kResultOK);
        EXPECT_EQ(Names(1), c.ascending);
    }
    // The global list keeps its own last key: sorting both lists sorts each by its own history.
    Fill(0, { { 0xFF0000FFu, u"b" }, { 0xFFFF0000u, u"r" } });
    ASSERT_EQ(swatches->SortSwatches(2, 1, CPX3SwatchManager::kBoth, 0), kResultOK);
    EXPECT_EQ(Names(0), (std::vector<std::string> { "b", "r" }));
    EXPECT_EQ(swatches->GetLastAscending(0), 1);
}

TEST_F(SwatchTest, FilesWrittenForEitherListReadBackWhole)
{
    for (int32_t list : { 0, 1 }) {
        SCOPED_TRACE(list);
        swatches->RemoveSwatches(-1, list, 0);
        Fill(list, { { 0xFF102030u, u"Umber" }, { 0x80FFFFFFu, u"%%" }, { 0xFF000000u, u"" } });
        const vCFRef file = FileRef("list.pxs");
        // An older, longer file at the same place leaves no tail behind.
        ASSERT_TRUE(WriteWholeFile(Home() + "/list.pxs", std::string(4096, 'x')));
        ASSERT_EQ(swatches->ExportSwatches(list, &file), kResultOK);
        EXPECT_LT(ReadWholeFile(Home() + "/list.pxs").size(), 200u);
        swatches->RemoveSwatches(-1, list, 0);
        ASSERT_EQ(swatches->ImportSwatches(list, &file, 1), kResultOK);
        const vCArray<CPX3SwatchInfo*>& read = *swatches->GetSwatchList(list);
        ASSERT_EQ(read.GetCount(), 3);
        EXPECT_EQ(read[0]->m_colour, 0xFF102030u);
        EXPECT_EQ(read[1]->m_colour, 0x80FFFFFFu);
        EXPECT_EQ(Names(list), (std::vector<std::string> { "Umber", "%%", "%%" }));
        EXPECT_EQ(read[0]->m_list, list);
        // Appending adds the file's swatches after those there.
        ASSERT_EQ(swatches->ImportSwatches(list, &file, 0), kResultOK);
        EXPECT_EQ(swatches->GetSwatchCount(list), 6);
    }
    EXPECT_TRUE(sink.reports.empty());
}

TEST_F(SwatchTest, BlocksOfTheFirstVersionHaveNoNames)
{
    vCMemFile block;
    const std::string bytes = U32(2) + U32(0xFF112233u) + U32(0xFF445566u);
    ASSERT_EQ(block.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
    ASSERT_EQ(block.Rewind(), kResultOK);
    ASSERT_EQ(swatches->ParseSwatches(1, &block, nullptr), kResultOK);
    EXPECT_EQ(Names(1), (std::vector<std::string> { "%%", "%%" }));
    EXPECT_EQ((*swatches->GetSwatchList(1))[1]->m_colour, 0xFF445566u);
}

// Files that are damaged or no swatch files at all: refused with their code, told to the painter, and
// the list (which the import was to replace) stays as it was.
TEST_F(SwatchTest, DamagedAndForeignFilesLeaveTheListAsItWas)
{
    const struct Case {
        const char* what;
        std::string file;
        int32_t code;
    } cases[] = {
        // 4 + 4n overflows 32 bits for this count.
        { "an overflowing count", SwatchFile(U32(0x40000001u) + U32(0xFF000000u)), kResultEndOfData },
        { "a negative count", SwatchFile(U32(0xFFFFFFFFu)), kResultEndOfData },
        { "more colours than bytes", SwatchFile(U32(3) + U32(1) + U32(2)), kResultEndOfData },
        { "another header", "Not swatches\r\n" + Record(CPX3SwatchManager::kDataTag, U32(0)), kResultNotOpen },
        { "another chunk", SwatchFile("").replace(42, 4, U32(0xFF003090u)), kResultNotOpen },
        { "an empty file", "", kResultNotOpen },
    };
    Fill(0, { { 0xFF0000FFu, u"Kept" } });
    const vCFRef file = FileRef("broken.pxs");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteWholeFile(Home() + "/broken.pxs", c.file));
        sink.reports.clear();
        EXPECT_EQ(swatches->ImportSwatches(0, &file, 1), kResultOK);
        ASSERT_EQ(sink.reports.size(), 1u);
        EXPECT_EQ(sink.reports[0].code, c.code);
        EXPECT_EQ(Names(0), std::vector<std::string> { "Kept" });
    }
}

TEST_F(SwatchTest, RemovingTellsTheInterfaceOnlyWhenSomethingWent)
{
    std::vector<std::string> log;
    Listener listener(manager.get(), "panel", &log);
    int32_t id = -1;
    ASSERT_EQ(swatches->AddSwatch(1, nullptr, nullptr, 1, &id), kResultOK);
    EXPECT_EQ(swatches->GetSwatchCount(0), 1); // added to the global list whatever the number
    swatches->RemoveSwatches(id + 1000, -1, 1);
    swatches->RemoveSwatches(id, -1, 1);
    EXPECT_EQ(swatches->GetSwatchCount(2), 0);
    std::vector<uint32_t> heard;
    for (const Message& m : listener.heard)
        heard.push_back(m.id);
    EXPECT_EQ(heard, (std::vector<uint32_t> { ResourceIds::kMsgSwatchAdded, ResourceIds::kMsgSwatchesRemoved }));
}

TEST_F(SwatchTest, AnOpenedPaintingBringsItsLocalSwatches)
{
    // A painting saved by the real backbone, with a swatch chunk after its records, opened again: the
    // chunk replaces the local list (the global list stays); a damaged chunk leaves the list as it was
    // and the painting still opens.
    SetBackboneTarget(backbone);
    CProjectInfo fresh;
    fresh.nWidth = 120;
    fresh.nHeight = 80;
    ASSERT_EQ(
        backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&fresh), 0, 1), kResultOK);
    const std::string path = Home() + "/Swatched.ptg";
    CProjectInfo target;
    target.sName = vCString(u"Swatched");
    ASSERT_EQ(kResultOK, target.sPath.SetFromUTF8(path));
    ASSERT_EQ(backbone->OnMessage(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&target), 0, 1), kResultOK);
    const std::string saved = ReadWholeFile(path);
    ASSERT_FALSE(saved.empty());

    // The chunk as the swatch writer frames a data block.
    vCArray<CPX3SwatchInfo*> source;
    for (const auto& [colour, name] : { std::pair { 0xFF1020A0u, u"Sky" }, std::pair { 0xFF304050u, u"Slate" } }) {
        auto* swatch = PXNew<CPX3SwatchInfo>(1, -1);
        swatch->m_colour = colour;
        swatch->m_name = vCString(name);
        ASSERT_EQ(source.Add(swatch), kResultOK);
    }
    vCMemFile written;
    ASSERT_EQ(swatches->WriteSwatchData(1, &written, &source), kResultOK);
    for (CPX3SwatchInfo* swatch : source)
        PXDelete(swatch);
    const std::string chunk(reinterpret_cast<const char*>(written.Data()), static_cast<size_t>(written.GetSize()));
    struct Case {
        const char* what;
        std::string chunk;
        std::vector<std::string> local;
    };
    const Case cases[] = {
        { "a swatch chunk", chunk, { "Sky", "Slate" } },
        { "a count beyond the chunk", Record(CPX3SwatchManager::kDataTag, U32(9) + U32(0xFF000000u)), { "Old" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swatches->RemoveSwatches(-1, 1, 0);
        Fill(1, { { 0xFF0000FFu, u"Old" } });
        Fill(0, { { 0xFF00FF00u, u"Global" } });
        ASSERT_TRUE(WriteWholeFile(path, saved + c.chunk));
        CProjectInfo source;
        source.sPath = target.sPath;
        EXPECT_EQ(backbone->OnMessage(ResourceIds::kMsgOpen, 0, reinterpret_cast<PXMsgWord>(&source), 0, 1), kResultOK);
        EXPECT_EQ(Names(1), c.local);
        EXPECT_EQ(Names(0).back(), "Global");
        if (c.local.size() == 2)
            EXPECT_EQ((*swatches->GetSwatchList(1))[1]->m_colour, 0xFF304050u);
        swatches->RemoveSwatches(-1, 0, 0);
    }
    SetBackboneTarget(nullptr);
}

} // namespace
