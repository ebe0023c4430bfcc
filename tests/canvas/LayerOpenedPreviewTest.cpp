// The preview of a layer read from a record (an opened document, an undo step) is not made by the read:
// it is made by whatever first reads it, and comes out bit for bit as the preview the read used to make
// at once, whichever reader comes first, with the refresh setting on and off.

#include "LayerTestSupport.h"
#include "PreviewBatchSupport.h"

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <widgets/CImWidget.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMarker = 0x12345678u;

class LayerOpenedPreview : public layertest::LayerFixture {
protected:
    void TearDown() override
    {
        CLayer::SetPreviewSize(0, 0);
        CLayer::SetPreviewRefresh(0);
        LayerFixture::TearDown();
    }
};

// A record of a layer of w x h painted all over with a varied pattern (some cells left empty, alphas
// from transparent to opaque).
std::vector<uint8_t> PaintedRecord(int32_t w, int32_t h)
{
    CLayer layer;
    EXPECT_EQ(layer.SetSize(w, h), kResultOK);
    uint32_t state = 7;
    CPaintCellNav nav(layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            if ((x + 2 * y) % 9 == 0)
                continue;
            const PaintCell cell { (state >> 24) << 24 | (state & 0xFFFFFFu), 3, 0, 0 };
            nav.WriteCellAt(x, y, &cell);
        }
    }
    vCMemFile stream;
    EXPECT_EQ(layer.WriteToStream(&stream, 0, 0, nullptr, nullptr), kResultOK);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
    std::memcpy(bytes.data(), stream.Data(), bytes.size());
    return bytes;
}

int32_t ReadInto(CLayer& layer, const std::vector<uint8_t>& bytes)
{
    vCMemFile stream;
    EXPECT_EQ(kResultOK, stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())));
    EXPECT_EQ(kResultOK, stream.Seek(0));
    return layer.ReadRecord(&stream, static_cast<int64_t>(bytes.size()), nullptr, LayerReadContext {});
}

vCRPoint Extent(CLayer& layer)
{
    return vCRPoint { static_cast<float>(layer.GetWidth()), static_cast<float>(layer.GetHeight()) };
}

// Reading a record leaves the preview as it was (a marker in every pixel, seen through the image the
// layer handed out before the read) and waiting; the first GetImage makes it.
TEST_F(LayerOpenedPreview, ReadingARecordDoesNoPreviewWork)
{
    CLayer::SetPreviewSize(40, 30);
    const std::vector<uint8_t> record = PaintedRecord(150, 97);
    CLayer layer;
    ASSERT_EQ(layer.SetSize(150, 97), kResultOK);
    CImage* image = layer.GetImage();
    CImNav(image).Fill(&kMarker);
    layer.SetFreshFlag(1);
    ASSERT_EQ(ReadInto(layer, record), kResultOK);
    EXPECT_EQ(layer.IsPreviewPending(), 1);
    const std::vector<uint32_t> untouched = ImagePixels(image);
    EXPECT_EQ(std::count(untouched.begin(), untouched.end(), kMarker), 40 * 30) << "the read drew the preview";
    EXPECT_FALSE(IsEmptyRect(layer.GetDirtyRect())) << "the whole layer is stale for its thumbnail";

    EXPECT_EQ(layer.GetImage(), image);
    EXPECT_EQ(layer.IsPreviewPending(), 0);
    const std::vector<uint32_t> made = ImagePixels(image);
    EXPECT_EQ(std::count(made.begin(), made.end(), kMarker), 0);
    EXPECT_EQ(layer.GetFreshFlag(), 1) << "reading the preview does not change the fresh flag";
}

// A new painting (the first step of every open) leaves its layer's preview to its first reader too,
// which gets the checkerboard of an empty layer.
TEST_F(LayerOpenedPreview, ANewPaintingLeavesItsLayerPreviewToItsFirstReader)
{
    CLayer::SetPreviewSize(40, 30);
    CLayerManager manager;
    CProjectInfo project;
    project.nWidth = 150;
    project.nHeight = 97;
    ASSERT_EQ(manager.NewDocument(&project), kResultOK);
    auto* layer = dynamic_cast<CLayer*>(manager.GetLayers()[0]);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->IsPreviewPending(), 1);
    CLayer empty;
    ASSERT_EQ(empty.SetSize(150, 97), kResultOK);
    ASSERT_EQ(empty.UpdateWholePreview(Extent(empty)), kResultOK);
    EXPECT_EQ(ImagePixels(layer->GetImage()), ImagePixels(empty.GetImage()));
    EXPECT_EQ(layer->GetFreshFlag(), 1);
}

// Who reads the preview first after a read.
enum class Reader {
    Image, // GetImage
    Thumbnail, // the layers screen's request (the stale part rebuilt)
    WholeLayerThumbnail, // a whole-layer request without refresh: the preview scaled as it is
    StaleThenThumbnail, // the stack's rebuild of stale previews, then the thumbnail
    PartialRebuild, // a rebuild of a few preview pixels from the cells
    StackImageQuery, // the stack's layer image message
};

// What the reader leaves: the preview, and the thumbnail it drew (empty when it drew none).
struct Seen {
    std::vector<uint32_t> preview;
    std::vector<uint32_t> thumbnail;
};

Seen ReadFirst(CLayer& layer, Reader reader)
{
    Seen seen;
    CImWidget widget;
    EXPECT_EQ(widget.SetSize(20, 15, 0), kResultOK);
    CThumbnailRequest request;
    request.widget = &widget;
    switch (reader) {
    case Reader::Image:
        break;
    case Reader::Thumbnail:
        EXPECT_EQ(layer.RenderThumbnail(request, Extent(layer)), kResultOK);
        break;
    case Reader::WholeLayerThumbnail:
        request.wholeLayer = 1;
        EXPECT_EQ(layer.RenderThumbnail(request, Extent(layer)), kResultOK);
        break;
    case Reader::StaleThenThumbnail:
        EXPECT_EQ(layer.RebuildStalePreview(Extent(layer)), kResultOK);
        EXPECT_EQ(layer.RenderThumbnail(request, Extent(layer)), kResultOK);
        break;
    case Reader::PartialRebuild:
        EXPECT_EQ(layer.UpdateImageFromCells(vCRect { 3, 4, 9, 7 }, Extent(layer), nullptr, nullptr), kResultOK);
        break;
    case Reader::StackImageQuery: {
        CLayerManager manager;
        EXPECT_EQ(manager.GetLayers().Add(&layer), kResultOK);
        CImage* image = nullptr;
        EXPECT_EQ(
            manager.OnMessage(ResourceIds::kMsgLayerImage, reinterpret_cast<PXMsgWord>(&image), 0, 0, 0), kResultOK);
        seen.thumbnail = ImagePixels(image);
        manager.GetLayers().RemoveAt(0); // the test owns the layer
        break;
    }
    }
    if (reader != Reader::Image && reader != Reader::PartialRebuild && reader != Reader::StackImageQuery)
        seen.thumbnail = ImagePixels(widget.GetImage());
    seen.preview = ImagePixels(layer.GetImage());
    return seen;
}

// Each reader coming first after a read sees what it saw when the read made the whole preview at once:
// over the box filter (layer sides not multiples of the preview's), bilinear upsampling (a layer
// smaller than its preview) and a scale near the limit between them, with the refresh setting off and
// on.
TEST_F(LayerOpenedPreview, TheFirstReaderSeesThePreviewTheReadUsedToMake)
{
    struct Size {
        int32_t width, height;
    };
    const Size sizes[] = { { 150, 97 }, { 23, 17 }, { 47, 37 } };
    const Reader readers[] = { Reader::Image, Reader::Thumbnail, Reader::WholeLayerThumbnail,
        Reader::StaleThenThumbnail, Reader::PartialRebuild, Reader::StackImageQuery };
    CLayer::SetPreviewSize(40, 30);
    for (const Size& size : sizes) {
        const std::vector<uint8_t> record = PaintedRecord(size.width, size.height);
        for (int32_t refresh : { 0, 1 }) {
            for (Reader reader : readers) {
                SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " refresh " << refresh
                                                << " reader " << static_cast<int>(reader));
                CLayer::SetPreviewRefresh(refresh);
                // The preview as the read used to make it: the whole preview over the layer's extent,
                // made as the cells arrived.
                CLayer eager;
                ASSERT_EQ(ReadInto(eager, record), kResultOK);
                ASSERT_EQ(eager.UpdateWholePreview(Extent(eager)), kResultOK);
                ASSERT_EQ(eager.IsPreviewPending(), 0);
                CLayer lazy;
                ASSERT_EQ(ReadInto(lazy, record), kResultOK);
                ASSERT_EQ(lazy.IsPreviewPending(), 1);
                const Seen expected = ReadFirst(eager, reader);
                const Seen got = ReadFirst(lazy, reader);
                ASSERT_EQ(got.preview.size(), 40u * 30u);
                EXPECT_EQ(got.preview, expected.preview);
                EXPECT_EQ(got.thumbnail, expected.thumbnail);
                EXPECT_EQ(lazy.IsPreviewPending(), 0);
            }
        }
    }
}

// The stack's layer image is the layer as it is now: a patch painted after the preview was made shows
// in it, with the refresh setting off and on.
TEST_F(LayerOpenedPreview, TheStacksLayerImageShowsPaintAddedSinceThePreviewWasMade)
{
    CLayer::SetPreviewSize(40, 30);
    const std::vector<uint8_t> record = PaintedRecord(150, 97);
    const vCRect patch { 30, 20, 70, 50 };
    for (int32_t refresh : { 0, 1 }) {
        SCOPED_TRACE(refresh);
        CLayer::SetPreviewRefresh(refresh);
        CLayerManager manager;
        auto* layer = new CLayer();
        ASSERT_EQ(manager.GetLayers().Add(layer), kResultOK);
        ASSERT_EQ(ReadInto(*layer, record), kResultOK);
        const std::vector<uint32_t> before = ImagePixels(layer->GetImage());
        CLayer twin;
        ASSERT_EQ(ReadInto(twin, record), kResultOK);
        for (CLayer* painted : { layer, &twin }) {
            CPaintCellNav nav(painted->GetCellMap(), nullptr);
            const PaintCell cell { 0xFF2080E0u, 5, 0, 0 };
            for (int32_t y = patch.top; y < patch.bottom; ++y)
                for (int32_t x = patch.left; x < patch.right; ++x)
                    nav.WriteCellAt(x, y, &cell);
            painted->AddDirtyRect(patch);
        }
        ASSERT_EQ(twin.UpdateWholePreview(Extent(twin)), kResultOK);
        CImage* image = nullptr;
        ASSERT_EQ(
            manager.OnMessage(ResourceIds::kMsgLayerImage, reinterpret_cast<PXMsgWord>(&image), 0, 0, 0), kResultOK);
        ASSERT_EQ(image, layer->GetImage());
        EXPECT_NE(ImagePixels(image), before);
        EXPECT_EQ(ImagePixels(image), ImagePixels(twin.GetImage()));
    }
}

} // namespace
