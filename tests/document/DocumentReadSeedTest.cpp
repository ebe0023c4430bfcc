// The seed corpus of the document reader's fuzz harness (fuzz/corpus/PaintingDocument) is written by
// our own writer from the small paintings below. This test rebuilds every seed and compares it with
// the committed file; run it with PX_WRITE_FUZZ_SEEDS=1 to write the files instead (after changing a
// writer or a seed).

#include <tests/document/DocumentTestSupport.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <tests/support/SeedCorpus.h>

#include <functional>

namespace {

using namespace doctest;
using namespace PaintingDocument;

class DocumentReadSeedTest : public DocumentFixture { };

std::string Document(TestHost& host, CProjectInfo& current, uint32_t viewState, uint32_t flags)
{
    vCMemFile stream;
    EXPECT_EQ(WritePaintingDocument(&host, &host.canvas, &current, viewState, &stream, flags), kResultOK);
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.Tell()));
}

// A 60 x 50 painting: a painted ground, a group with a painted layer, a text layer; two tools, a
// tracing image.
void Painting(TestHost& host)
{
    NewPainting(host, 60, 50);
    CLayerManager* stack = host.canvas.GetLayerManager();
    EXPECT_EQ(stack->CreateLayer(1, kLayerTypeGroupOpen), kResultOK);
    EXPECT_EQ(stack->CreateLayer(2, kLayerTypePaint), kResultOK);
    EXPECT_EQ(stack->CreateLayer(3, kLayerTypeGroupEnd), kResultOK);
    EXPECT_EQ(stack->CreateLayer(4, kLayerTypeText), kResultOK);
    stack->Normalise();
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[0]), vCRect { 0, 0, 60, 50 }, 11);
    PaintPattern(dynamic_cast<CLayer*>(stack->GetLayers()[2]), vCRect { 5, 5, 25, 20 }, 12);
    stack->GetLayers()[2]->SetBlendMode(3);
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4900)));
    EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4901)));
    host.current = host.tools[1];
    host.tracingImage = std::make_unique<CImage>();
    EXPECT_EQ(host.tracingImage->SetSize(6, 4), 0);
    host.tracing.sName = vCString(u"trace");
}

const std::pair<const char*, std::function<std::string()>> kSeeds[] = {
    { "full-save",
        [] {
            TestHost host;
            Painting(host);
            CProjectInfo current;
            current.sName = vCString(u"Seed");
            return Document(host, current, 0, kFullSave);
        } },
    { "view-state",
        [] {
            TestHost host;
            Painting(host);
            CProjectInfo current;
            return Document(host, current, 1, kFullSave);
        } },
    { "scalars-only",
        [] {
            TestHost host;
            NewPainting(host, 50, 50);
            CProjectInfo current;
            return Document(host, current, 0, kSaveColour | kSaveView | kSaveResolution | kSaveTracing);
        } },
    { "one-plain-layer",
        [] {
            TestHost host;
            NewPainting(host, 50, 50);
            PaintPattern(
                dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]), vCRect { 0, 0, 9, 9 }, 3);
            CProjectInfo current;
            return Document(host, current, 0, kSaveInfoAlways | kSaveLayers);
        } },
    // Three layers of 256 x 256 cells of one colour each: a few hundred bytes of runs a layer that
    // stand for twelve tiles, more than the harness's cell budget.
    { "cells-past-the-budget",
        [] {
            TestHost host;
            NewPainting(host, 256, 256);
            CLayerManager* stack = host.canvas.GetLayerManager();
            for (int32_t i = 1; i < 3; ++i)
                EXPECT_EQ(stack->CreateLayer(i, kLayerTypePaint), kResultOK);
            stack->Normalise();
            for (int32_t i = 0; i < 3; ++i) {
                CPaintCellNav nav(dynamic_cast<CLayer*>(stack->GetLayers()[i])->GetCellMap(), nullptr);
                const PaintCell cell { 0xFF102030u + static_cast<uint32_t>(i), 5, 0, 0 };
                nav.FillRect(&cell);
            }
            CProjectInfo current;
            return Document(host, current, 0, kSaveInfoAlways | kSaveLayers);
        } },
};

TEST_F(DocumentReadSeedTest, SeedsAreWhatTheWriterWritesNow)
{
    std::vector<Seed> seeds;
    for (const auto& [name, write] : kSeeds)
        seeds.emplace_back(name, write());
    ExpectSeedCorpus("PaintingDocument", seeds);
}

// Every seed reads back whole into a fresh painting.
TEST_F(DocumentReadSeedTest, SeedsRead)
{
    for (const auto& [name, write] : kSeeds) {
        SCOPED_TRACE(name);
        const std::string bytes = write();
        vCMemFile stream;
        EXPECT_EQ(kResultOK, stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
        EXPECT_EQ(kResultOK, stream.Rewind());
        TestHost host;
        EXPECT_EQ(kResultOK, host.tools.Add(new CTestTool(4900)));
        NewPainting(host, 50, 50);
        CProjectInfo info;
        EXPECT_EQ(
            ReadPaintingStream(&host, &stream, static_cast<int64_t>(bytes.size()), vCString(), &info, &host.canvas), 0);
    }
}

} // namespace
