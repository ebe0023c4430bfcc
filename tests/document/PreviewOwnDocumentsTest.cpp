// The gallery's quick preview reader over documents our own writer saved: the painting's size, the
// thumbnail for small requests and the full-size composite for large ones, the recording marker, and
// no preview from a save that keeps the view instead.

#include <document/GalleryPreview.h>
#include <foundation/ResultCode.h>

#include <tests/document/DocumentTestSupport.h>

#include <foundation/CMemBlock.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

namespace {

using namespace doctest;

// The size of the PNG picture in block.
vCPoint PictureSize(CMemBlock& block)
{
    CImage image;
    if (ReadImageFromMemBlock(&block, &image) != 0)
        return { -1, -1 };
    return { image.Width(), image.Height() };
}

class PreviewOwnDocumentsTest : public DocumentFixture {
protected:
    vCString SavePainting(int32_t width, int32_t height, uint32_t viewState = 0, int32_t recording = 0)
    {
        TestHost host;
        NewPainting(host, width, height);
        host.recordingState = recording;
        CProjectInfo current;
        current.sName = vCString(u"Orchard");
        current.nWidth = width;
        current.nHeight = height;
        const std::string path = m_dir.File("orchard.ptg");
        EXPECT_EQ(Save(host, current, path, viewState), 0);
        vCString text;
        EXPECT_EQ(kResultOK, text.SetFromUTF8(path));
        return text;
    }
};

TEST_F(PreviewOwnDocumentsTest, SavedDocumentsPreviewTheirThumbnailOrTheirCompositeBySize)
{
    const vCString path = SavePainting(1200, 800, 0, 1);
    struct Case {
        float requested;
        vCPoint picture;
        vCPoint drawn;
    };
    const Case cases[] = {
        { 100.0f, { 200, 133 }, { 100, 66 } },
        { 512.0f, { 1200, 800 }, { 512, 341 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        vCRPoint size {};
        uint32_t paper = gallery_preview::kDefaultPaperColour;
        uint32_t marker = 0;
        CMemBlock block;
        ASSERT_EQ(ReadPaintingPreview(path, c.requested, c.requested, &size, &paper, &block, &marker), kResultOK);
        EXPECT_EQ(size.x, 1200.0f);
        EXPECT_EQ(size.y, 800.0f);
        EXPECT_EQ(marker, 1u) << "a recording was running";
        EXPECT_EQ(paper, gallery_preview::kDefaultPaperColour);
        const vCPoint picture = PictureSize(block);
        EXPECT_EQ(picture.x, c.picture.x);
        EXPECT_EQ(picture.y, c.picture.y);
        CImage* image = DrawPaintingPreview(path, c.requested, c.requested, nullptr, nullptr);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), c.drawn.x);
        EXPECT_EQ(image->Height(), c.drawn.y);
        PXDelete(image);
    }
    vCRPoint info {};
    EXPECT_EQ(ReadPaintingInfoFromFile(path, &info), kResultOK);
    EXPECT_EQ(info.x, 1200.0f);
}

// A painting larger than a screen (every painting the program makes is within the canvas's limit)
// still gives its preview; a painting saved with a kept view gives none.
TEST_F(PreviewOwnDocumentsTest, LargePaintingsGiveTheirPreviewAndKeptViewsNone)
{
    vCString path = SavePainting(1600, 900);
    vCRPoint size {};
    CMemBlock large;
    EXPECT_EQ(ReadPaintingPreview(path, 100.0f, 100.0f, &size, nullptr, &large, nullptr), kResultOK);
    EXPECT_EQ(size.x, 1600.0f);
    EXPECT_EQ(size.y, 900.0f);
    EXPECT_GT(large.GetCount(), 0u);

    path = SavePainting(300, 200, 1);
    CMemBlock kept;
    uint32_t marker = 7;
    EXPECT_EQ(ReadPaintingPreview(path, 100.0f, 100.0f, &size, nullptr, &kept, &marker), kResultOK);
    EXPECT_EQ(size.x, 300.0f);
    EXPECT_EQ(kept.GetCount(), 0u);
    EXPECT_EQ(marker, 7u);
}

} // namespace
