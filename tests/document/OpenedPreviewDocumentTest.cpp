// An opened painting's layer previews are made when first read, not by the open: the open leaves every
// paint layer's preview waiting, and a save right after the open writes the bytes a save writes once
// every preview was made (the painting's own thumbnail and composite chunks included).

#include <tests/document/DocumentTestSupport.h>

#include <canvas/CLayer.h>
#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

namespace {

using namespace doctest;

class OpenedPreviewTest : public DocumentFixture {
protected:
    void SetUp() override
    {
        DocumentFixture::SetUp();
        // The layers screen's preview size; sides that do not divide the painting's.
        CLayer::SetPreviewSize(40, 30);
    }
    void TearDown() override
    {
        CLayer::SetPreviewSize(0, 0);
        DocumentFixture::TearDown();
    }
};

// Three paint layers of 150 x 97, each painted over a different part, the middle one in a group.
void BuildPainting(TestHost& host)
{
    PaintGroupedStack(host, 150, 97, vCRect { 0, 0, 150, 97 }, vCRect { 13, 5, 90, 61 }, vCRect { 100, 40, 150, 97 });
}

std::vector<CLayer*> PaintLayers(TestHost& host)
{
    std::vector<CLayer*> out;
    for (CLayerBase* layer : host.canvas.GetLayerManager()->GetLayers()) {
        if (auto* paint = dynamic_cast<CLayer*>(layer))
            out.push_back(paint);
    }
    return out;
}

TEST_F(OpenedPreviewTest, ASaveRightAfterAnOpenWritesWhatItWroteWithEveryPreviewMade)
{
    TestHost saved;
    BuildPainting(saved);
    CProjectInfo savedInfo;
    savedInfo.sName = vCString(u"Dunes");
    const std::string first = m_dir.File("first.ptg");
    ASSERT_EQ(Save(saved, savedInfo, first), kResultOK);

    TestHost lazy;
    NewPainting(lazy, 20, 20);
    CProjectInfo lazyInfo;
    ASSERT_EQ(Open(lazy, lazyInfo, first), kResultOK);
    const std::vector<CLayer*> opened = PaintLayers(lazy);
    ASSERT_EQ(opened.size(), 3u);
    for (CLayer* layer : opened)
        EXPECT_EQ(layer->IsPreviewPending(), 1) << "the open left the preview to its first reader";
    const std::string afterOpen = m_dir.File("after-open.ptg");
    ASSERT_EQ(Save(lazy, lazyInfo, afterOpen), kResultOK);
    for (CLayer* layer : opened)
        EXPECT_EQ(layer->IsPreviewPending(), 1) << "the save read no preview";

    // The same painting opened with every preview made at once, as the open used to.
    TestHost eager;
    NewPainting(eager, 20, 20);
    CProjectInfo eagerInfo;
    ASSERT_EQ(Open(eager, eagerInfo, first), kResultOK);
    for (CLayer* layer : PaintLayers(eager))
        ASSERT_EQ(layer->BuildPendingPreview(), kResultOK);
    const std::string afterPreviews = m_dir.File("after-previews.ptg");
    ASSERT_EQ(Save(eager, eagerInfo, afterPreviews), kResultOK);

    const std::vector<uint8_t> bytes = FileBytes(afterOpen);
    EXPECT_EQ(bytes, FileBytes(afterPreviews));
    const std::vector<uint32_t> tags = Tags(TopChunks(bytes));
    EXPECT_NE(std::find(tags.begin(), tags.end(), PaintingDocument::kTagThumbnail), tags.end());
    EXPECT_NE(std::find(tags.begin(), tags.end(), PaintingDocument::kTagComposite), tags.end());
}

} // namespace
