// The tracing image with the painting document and the undo history: a save and a reopen keep the
// record and the picture (a picture changed after opening is the one saved, not the bytes the document
// brought), and tracing into a layer is one pixel step in each of the five modes.

#include "UndoStepsSupport.h"

#include <tests/document/DocumentTestSupport.h>

#include <canvas/CTracingManager.h>
#include <document/CUndoCanvasHost.h>
#include <foundation/CPixel.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

CImage* Picture(int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& pixel)
{
    auto* image = new CImage;
    EXPECT_EQ(kResultOK, image->SetSize(w, h));
    CImNav nav(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            nav.PixelRow(y)[x] = pixel(x, y);
    return image;
}

std::vector<uint32_t> PixelsOf(CImage* image)
{
    std::vector<uint32_t> out;
    if (!image)
        return out;
    CImNav nav(image);
    for (int32_t y = 0; y < image->Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + image->Width());
    return out;
}

template<typename T> void SetValue(CTracingManager* tracing, uint32_t id, T value)
{
    EXPECT_EQ(tracing->OnMessage(id, 0, reinterpret_cast<PXMsgWord>(&value), 0, 1), kResultOK);
}

using namespace doctest;

class TracingDocumentTest : public DocumentFixture { };

TEST_F(TracingDocumentTest, SaveAndReopenKeepTheRecordAndThePicture)
{
    TestHost saved;
    saved.realTracing = true;
    NewPainting(saved, 30, 20);
    CTracingManager* tracing = saved.canvas.GetTracingManager();
    // Opaque and clear pixels only: straight alpha comes back exactly for those.
    CImage* picture = Picture(7, 5,
        [](int32_t x, int32_t y) { return (x + y) % 4 == 0 ? 0x00000000u : CPixel::Pack(255, 30 * x, 50 * y, 200); });
    const std::vector<uint32_t> pixels = PixelsOf(picture);
    ASSERT_EQ(tracing->OnMessage(ResourceIds::kMsgTracingImage, 0, reinterpret_cast<PXMsgWord>(picture), 0, 1), 1);
    ASSERT_EQ(tracing->OnMessage(ResourceIds::kMsgTracingVisible, 0, 1, 0, 1), kResultOK);
    SetValue(tracing, ResourceIds::kMsgTracingAuto, int32_t { 0 });
    SetValue(tracing, ResourceIds::kMsgTracingMode, int32_t { 3 });
    SetValue(tracing, ResourceIds::kMsgTracingOpacity, 0.3f);
    SetValue(tracing, ResourceIds::kMsgTracingScale, 1.75f);
    SetValue(tracing, ResourceIds::kMsgTracingThird, 0.25f);
    SetValue(tracing, ResourceIds::kMsgTracingOffset, vCPoint { -4, 9 });
    SetValue(tracing, ResourceIds::kMsgTracingName, vCString(u"photo"));
    CProjectInfo info;
    const std::string first = m_dir.File("traced.ptg");
    ASSERT_EQ(Save(saved, info, first), 0);

    auto expectRecord = [&](TestHost& host, const std::vector<uint32_t>& picturePixels, int32_t w) {
        const CTracingImageDef& r = host.canvas.GetTracingManager()->GetRecord();
        EXPECT_EQ(r.m_fVisible, 1);
        EXPECT_EQ(r.m_fAutoTrace, 0);
        EXPECT_EQ(r.m_nScaleMode, 3);
        EXPECT_EQ(r.m_rOpacity, 0.3f);
        EXPECT_EQ(r.m_rScale, 1.75f);
        EXPECT_EQ(r.m_rExtra, 0.25f);
        EXPECT_EQ(r.m_ptOffset.x, -4);
        EXPECT_EQ(r.m_ptOffset.y, 9);
        EXPECT_TRUE(r.m_sName == vCString(u"photo"));
        CImage* image = host.canvas.GetTracingManager()->GetImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->Width(), w);
        EXPECT_EQ(PixelsOf(image), picturePixels);
    };
    TestHost opened;
    opened.realTracing = true;
    NewPainting(opened, 10, 10);
    CProjectInfo openedInfo;
    ASSERT_EQ(Open(opened, openedInfo, first), 0);
    expectRecord(opened, pixels, 7);

    // A new picture after opening replaces the one the document brought: the next save carries it.
    CImage* second = Picture(4, 3, [](int32_t x, int32_t) { return CPixel::Pack(255, 0, 60 * x, 0); });
    const std::vector<uint32_t> secondPixels = PixelsOf(second);
    ASSERT_EQ(opened.canvas.GetTracingManager()->OnMessage(
                  ResourceIds::kMsgTracingImage, 0, reinterpret_cast<PXMsgWord>(second), 0, 1),
        1);
    const std::string again = m_dir.File("again.ptg");
    ASSERT_EQ(Save(opened, openedInfo, again), 0);
    TestHost third;
    third.realTracing = true;
    NewPainting(third, 10, 10);
    CProjectInfo thirdInfo;
    ASSERT_EQ(Open(third, thirdInfo, again), 0);
    expectRecord(third, secondPixels, 4);
}

} // namespace

namespace {

using namespace undosteps;

PaintCell CellAt(Painting& p, int32_t x, int32_t y)
{
    CPaintCellNav nav(p.PaintLayer(0)->GetCellMap(), nullptr);
    const PaintCell* cell = nav.SeekCell(x, y);
    return cell ? *cell : PaintCell {};
}

// Tracing an 8 x 3 picture into a 96 x 64 painting in each mode: what it covers, the cells it makes
// (an opaque sample over paint leaves the sample's colour, the traced thickness, no metal and the wet
// flag), and one pixel step that undo takes back bit for bit and redo brings again.
TEST(TracingIntoLayer, EachModeIsOnePixelStepThatUndoesBitForBit)
{
    struct Case {
        const char* name;
        int32_t mode;
        float scale;
        vCPoint covered; // a cell the picture lies over
        vCPoint bare; // a cell it leaves alone (-1: none, the picture covers everything)
    };
    const Case cases[] = {
        { "fit", 0, 0.5f, { 48, 32 }, { -1, -1 } },
        // A step of 1/12: the picture's three rows take 36 canvas rows, the rows above them stay bare.
        { "inside fit", 1, 0.5f, { 48, 32 }, { 48, 1 } },
        { "outside fit", 2, 0.5f, { 0, 0 }, { -1, -1 } },
        { "no scale", 3, 2.0f, { 48, 32 }, { 20, 20 } },
        { "tile", 4, 2.0f, { 20, 20 }, { -1, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painting p(96, 64);
        CUndoCanvasHost host(&p.m_history);
        p.m_canvas.SetHosts({ .undo = &host });
        p.CanvasStroke({ 0, 0, 96, 64 }, Cell(0xFF102030u, 500, 0x80, 90));
        const std::string before = Describe(p.m_canvas);
        CTracingManager* tracing = p.m_canvas.GetTracingManager();
        ASSERT_EQ(tracing->OnMessage(ResourceIds::kMsgTracingImage, 0,
                      reinterpret_cast<PXMsgWord>(
                          Picture(8, 3, [](int32_t x, int32_t y) { return CPixel::Pack(255, 30 * x, 40 * y, 0x99); })),
                      0, 1),
            1);
        SetValue(tracing, ResourceIds::kMsgTracingMode, c.mode);
        SetValue(tracing, ResourceIds::kMsgTracingScale, c.scale);
        ASSERT_EQ(p.m_canvas.OnMessage(ResourceIds::kMsgConvertTracing, 0, 0, 0, 1), kResultOK);
        const std::string after = Describe(p.m_canvas);
        ASSERT_NE(after, before);

        const PaintCell covered = CellAt(p, c.covered.x, c.covered.y);
        EXPECT_EQ(CPixel::A(covered.colour), 255u);
        EXPECT_EQ(CPixel::B(covered.colour), 0x99u) << "the sample's colour";
        // (500 x (256 - 255)) >> 8 left of the old thickness, the traced 60 added.
        EXPECT_EQ(covered.thickness, 61);
        EXPECT_EQ(covered.metal, 0);
        EXPECT_EQ(covered.sheen, 1) << "the sheen gone, the wet flag set";
        if (c.bare.x >= 0) {
            const PaintCell bare = CellAt(p, c.bare.x, c.bare.y);
            EXPECT_EQ(bare.colour, 0xFF102030u);
            EXPECT_EQ(bare.thickness, 560) << "paint the picture misses only gains the traced thickness";
            EXPECT_EQ(bare.metal, 90);
        }

        p.ExpectUndoRedoUndo(before, after);
        EXPECT_EQ(p.m_history.UndoRedo(true), kResultOK);
        EXPECT_FALSE(p.m_history.CanUndo()) << "the stroke and the trace: two steps";
        p.m_canvas.SetHosts({});
    }
}

// A locked layer and a layer that is not paint refuse, and nothing changes or is recorded.
TEST(TracingIntoLayer, LockedAndTextLayersRefuse)
{
    Painting p(32, 24);
    CUndoCanvasHost host(&p.m_history);
    p.m_canvas.SetHosts({ .undo = &host });
    CTracingManager* tracing = p.m_canvas.GetTracingManager();
    ASSERT_EQ(tracing->OnMessage(ResourceIds::kMsgTracingImage, 0,
                  reinterpret_cast<PXMsgWord>(Picture(4, 4, [](int32_t, int32_t) { return 0xFFFF0000u; })), 0, 1),
        1);
    const std::string before = Describe(p.m_canvas);
    p.PaintLayer(0)->SetLockAll(1);
    EXPECT_NE(p.m_canvas.OnMessage(ResourceIds::kMsgConvertTracing, 0, 0, 0, 1), kResultOK);
    EXPECT_EQ(p.m_backbone.Count(ResourceIds::kMsgLayerStackChanged), 0);
    p.PaintLayer(0)->SetLockAll(0);
    EXPECT_TRUE(Describe(p.m_canvas) == before);
    ASSERT_EQ(p.Stack()->AddLayer(true, false, 4, 1, false), kResultOK);
    const std::string withText = Describe(p.m_canvas);
    EXPECT_EQ(p.m_canvas.OnMessage(ResourceIds::kMsgConvertTracing, 0, 0, 0, 1), kResultBadArgument);
    EXPECT_TRUE(Describe(p.m_canvas) == withText);
    EXPECT_FALSE(p.m_history.CanUndo());
    p.m_canvas.SetHosts({});
}

} // namespace
