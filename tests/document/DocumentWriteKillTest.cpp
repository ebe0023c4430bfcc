// A save interrupted at any byte (the stream fails after N bytes) never damages the previous
// document: it reopens whole, no temporary file stays behind, and the layers are paged back in.

#include <tests/document/DocumentTestSupport.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <resources/ResourceIds.h>

#include <filesystem>

namespace {

using namespace doctest;
using namespace PaintingDocument;

// Forwards to a file stream and fails every write once budget bytes have gone through (the write that
// crosses the limit writes its first part, as a full device would).
class FailingStream : public ForwardingStream {
public:
    FailingStream(vCStream* target, int64_t budget)
        : ForwardingStream(target)
        , m_budget(budget)
    {
    }
    int32_t WriteBytes(const void* source, int32_t n) override
    {
        if (n <= 0)
            return m_target->WriteBytes(source, n);
        const int64_t allowed = std::min<int64_t>(n, std::max<int64_t>(0, m_budget));
        m_budget -= n;
        if (allowed > 0) {
            const int32_t written = m_target->WriteBytes(source, static_cast<int32_t>(allowed));
            if (written != kResultOK)
                return written;
        }
        return allowed < n ? kResultEndOfData : kResultOK;
    }
    int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) override
    {
        if (count > m_budget) {
            m_budget = -1;
            return kResultEndOfData;
        }
        m_budget -= count;
        return m_target->WriteFromStream(source, offset, count);
    }

private:
    int64_t m_budget;
};

class DocumentWriteKillTest : public DocumentFixture { };

TEST_F(DocumentWriteKillTest, AnInterruptedSaveLeavesThePreviousDocumentWhole)
{
    TestHost host;
    NewPainting(host, 64, 50);
    CLayerManager* stack = host.canvas.GetLayerManager();
    ASSERT_EQ(stack->CreateLayer(1, kLayerTypePaint), kResultOK);
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, 64, 50 }, 5);
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[1]), vCRect { 10, 10, 30, 30 }, 6);
    host.recordingState = 1;
    CProjectInfo current;
    current.sName = vCString(u"First");
    const std::string path = m_dir.File("kept.ptg");
    ASSERT_EQ(Save(host, current, path), 0);
    const std::string previous = ReadWholeFile(path);
    ASSERT_GT(previous.size(), 1000u);

    // The painting changes, then every save of it is cut short somewhere.
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[1]), vCRect { 0, 0, 64, 50 }, 7);
    current.sName = vCString(u"Second");
    int32_t interrupted = 0;
    for (int64_t budget = 0; budget < static_cast<int64_t>(previous.size()) + 64; budget += budget < 100 ? 1 : 37) {
        SCOPED_TRACE(budget);
        std::unique_ptr<FailingStream> failing;
        CProjectInfo request;
        request.sName = current.sName;
        EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(path));
        const int32_t result = SavePaintingDocument(&host, &current, &request, [&](vCFile* file) {
            failing = std::make_unique<FailingStream>(file, budget);
            return failing.get();
        });
        if (result == kResultOK)
            break;
        ++interrupted;
        EXPECT_EQ(ReadWholeFile(path), previous);
        // Nothing but the document stays in the folder.
        int32_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
            ++files;
        EXPECT_EQ(files, 1);
        // The shown layers are back in memory.
        for (CLayerBase* layer : stack->GetLayers())
            EXPECT_EQ(layer->IsPagedIn(), 1);
    }
    EXPECT_GT(interrupted, 100);

    // The previous document still opens whole.
    TestHost opened;
    CProjectInfo info;
    ASSERT_EQ(OpenIntoFresh(opened, info, path), 0);
    EXPECT_EQ(info.sName.View(), u"First");
    ASSERT_EQ(opened.canvas.GetLayerManager()->GetCount(), 2);
    TestHost reference;
    NewPainting(reference, 64, 50);
    PaintPattern(dynamic_cast<CLayer*>(reference.canvas.GetLayerManager()->GetLayers()[0]), vCRect { 0, 0, 64, 50 }, 5);
    EXPECT_EQ(CellWords(opened.canvas.GetLayerManager()->GetLayers()[0]),
        CellWords(reference.canvas.GetLayerManager()->GetLayers()[0]));
}

TEST_F(DocumentWriteKillTest, AFailedOpenOfTheTargetReportsAndKeepsTheDescriptionsPath)
{
    TestHost host;
    NewPainting(host, 60, 50);
    CProjectInfo current;
    CProjectInfo request;
    request.sName = vCString(u"Nowhere");
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(m_dir.File("missing/folder/a.ptg")));
    EXPECT_NE(SavePaintingDocument(&host, &current, &request), kResultOK);
    // The description adopted the request before the file was opened.
    EXPECT_EQ(current.sName.View(), u"Nowhere");
    EXPECT_EQ(std::count(host.notices.begin(), host.notices.end(), ResourceIds::kMsgRecentAdd), 0);
    EXPECT_EQ(IsDocumentBusy(), 0);
}

} // namespace
