// Backdrops written by the resource compiler load and draw through the engine's readers: a source that
// uses every backdrop, colour-widget and frame-widget property, and the bundle's own "Pinxora".
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CFrameWidget.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCString.h>
#include <imaging/CGradient.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <tests/buildtools/PxrcTestHelpers.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Bytes as the hex digits of a "bytes" statement.
std::string Hex(const unsigned char* data, int64_t size)
{
    // The high nibble goes out first, so the byte 0x4F becomes "4F". Each byte gives two digits,
    // and a size of 0 gives an empty string.
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    for (int64_t i = 0; i < size; ++i) {
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

// A 2 x 2 PNG file of one colour, as hex.
std::string PNGHex(uint32_t colour)
{
    CImage image(2, 2);
    CImNav nav(&image);
    for (int32_t y = 0; y < 2; ++y)
        nav.PixelRow(y)[0] = nav.PixelRow(y)[1] = colour;
    vCMemFile encoded;
    // EXPECT rather than ASSERT, since an ASSERT needs a void function and this one returns a
    // string. After a failed write the hex holds whatever reached the stream, and the test is
    // already marked as failed.
    EXPECT_EQ(WriteImageToStream(&encoded, &image, vCString(u"PNG"), nullptr), kResultOK);
    return Hex(encoded.Data(), encoded.GetSize());
}

// A stream over bytes that outlives the loads from it.
struct LoadedFile {
    explicit LoadedFile(const std::string& bytes)
    {
        // Writing leaves the position behind the last byte, so the rewind is needed for a load to
        // start at the first one. The length goes through int32_t, which limits the data to less
        // than 2 GB.
        EXPECT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
        EXPECT_EQ(kResultOK, stream.Rewind());
    }
    vCMemFile stream;
};

// The registered file types are shared by the whole process, so a test starts from a cleared table
// and clears it again afterwards. Registration is done before the test body calls PNGHex, which
// asks for the type by its name.
class CompiledBackdropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        EXPECT_EQ(kResultOK, RegisterImageFileTypes());
    }
    void TearDown() override { ClearRegisteredFileTypes(); }
};

} // namespace

TEST_F(CompiledBackdropTest, EveryPropertyReachesTheBackdrop)
{
    // The gradient is a raw chunk: its payload is the point count, then colour and position per point.
    const std::string source = R"(resources {
        image 1 "Paper" { bytes ")"
        + PNGHex(0xFF808080) + R"(" }
        raw 'grad' 2 "Dusk" { bytes "02000000" "402010FF" "00000000" "80C0F0FF" "0000803F" }
        widget 'wdgt' 3 "Arrow" { frame 0 0 8 8; visible 1 }
        widget 'bkdp' 4 "Main" {
            frame 0 0 64 48
            shown 0
            colour 0x10203040
            fillimage "Paper"
            gradient "Dusk"
            gradientopacity 128
            angle 0.125
            radial 1
            centre 0.25 0.75
            cursor "Arrow" 3 -2
            string 'curs' "Arrow|1.9,-0.5"
            defaultcursor "Arrow"
            children {
                widget 'cowg' 5 "Swatch" { frame 10 10 20 20; visible 1; colour 0x80FF0000 }
                widget 'fmwg' 6 "Frame" { frame 0 0 30 5; visible 1; colour 0xFF00FF00; framecolour 0xFF0000FF }
            }
        }
    })";
    CompileOutcome compiled = CompileResources(source);
    // The test ends here on a failed compile, with the compiler's own message in the report, as
    // there would be nothing sensible to load.
    ASSERT_TRUE(compiled.ok) << compiled.error;
    LoadedFile file(compiled.bytes);
    CBackdrop* b = CBackdrop::CreateFromResByName(vCString(u"Main"), &file.stream, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->IsShown(), 0);
    EXPECT_EQ(b->GetFillColour(), 0x10203040u);
    EXPECT_EQ(b->GetGradientOpacity(), 128);
    // The floats can be compared exactly because 0.125, 0.25 and 0.75 have exact binary forms. A
    // value such as 0.1 would bring rounding into the test.
    EXPECT_EQ(b->GetGradientAngle(), 0.125f);
    EXPECT_EQ(b->IsRadialGradient(), 1);
    EXPECT_EQ(b->GetGradientCentreX(), 0.25f);
    EXPECT_EQ(b->GetGradientCentreY(), 0.75f);
    ASSERT_NE(b->GetFillImage(), nullptr);
    EXPECT_EQ(b->GetFillImage()->Width(), 2);
    ASSERT_NE(b->GetGradient(), nullptr);
    ASSERT_EQ(b->GetGradient()->GetPointCount(), 2);
    // Chunk numbers are stored low byte first: the digits "80C0F0FF" of the second point read back
    // as 0xFFF0C080, and "0000803F" as 0x3F800000, which is 1.0f.
    EXPECT_EQ(b->GetGradient()->GetPoint(1).colour, 0xFFF0C080u);
    EXPECT_EQ(b->GetGradient()->GetPoint(1).position, 1.0f);
    // Three properties name "Arrow", yet there are two cursor entries: the current cursor widget
    // is the very object in entry 0, not a further copy.
    ASSERT_EQ(b->GetCursorCount(), 2);
    EXPECT_EQ(b->GetCursorWidget(), b->GetCursor(0));
    EXPECT_EQ(b->GetPositioner().width, 64.0f);
    ASSERT_EQ(b->GetChildCount(), 2);
    // Children come back in the reverse of their source order: "Swatch" is written first and is
    // child 1, "Frame" is written last and is child 0.
    auto* frame = dynamic_cast<CFrameWidget*>(b->GetChild(0));
    auto* swatch = dynamic_cast<CCoWidget*>(b->GetChild(1));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(swatch, nullptr);
    EXPECT_EQ(frame->GetFrameColour(), 0xFF0000FFu);
    EXPECT_EQ(swatch->GetColour(), 0x80FF0000u);
    // A frame statement gives left, top, width and height, while vCRect holds the right and bottom
    // edges: 10 10 20 20 becomes 10, 10, 10 + 20, 10 + 20.
    EXPECT_EQ(swatch->GetFrame(), (vCRect { 10, 10, 30, 30 }));
    PXDelete(b);
}

TEST_F(CompiledBackdropTest, TheBundlesBackdropDraws)
{
    const char* bundle = std::getenv("PINXORA_BUNDLE");
    // A missing variable fails the test instead of skipping it, so a run without the bundle can't
    // pass unnoticed.
    ASSERT_NE(bundle, nullptr) << "PINXORA_BUNDLE is not set";
    vCFile file;
    const std::string path = std::string(bundle) + "/AppResources/Resources/system_iPad.vrf";
    ASSERT_EQ(file.Open(std::string_view(path), vCFile::kModeRead), 0) << path;
    CBackdrop* b = CBackdrop::CreateFromResByName(vCString(u"Pinxora"), &file, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->SetSize(1024, 768, 0), kResultOK);
    b->EnableDrawing();
    // The size is set and drawing enabled before this, and the full area is marked before Update,
    // so the pass that the probes read covers all 1024 x 768 pixels.
    EXPECT_EQ(kResultOK, b->InvalidateRect({ 0, 0, 1024, 768 }, 0));
    ASSERT_EQ(b->Update(), kResultOK);
    // The canvas area (5) covers the backdrop and draws nothing until a canvas attaches to it; the
    // transform overlay's area (100912) is hidden. What shows is the backdrop's own colour.
    CWidget* canvasArea = b->FindByID(5);
    ASSERT_NE(canvasArea, nullptr);
    EXPECT_EQ(canvasArea->GetFrame(), (vCRect { 0, 0, 1024, 768 }));
    CWidget* overlay = b->FindByID(100912);
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->IsVisible());
    // Two opposite corners, the centre and a point near the lower left. As right and bottom edges
    // are exclusive, the last pixel of 1024 x 768 is 1023, 767.
    const vCPoint probes[] = { { 0, 0 }, { 4, 760 }, { 512, 384 }, { 1023, 767 } };
    for (const vCPoint& p : probes)
        EXPECT_EQ(b->GetPixelAt(p), 0xFFD5D5D5u) << p.x << ", " << p.y;
    PXDelete(b);
}
