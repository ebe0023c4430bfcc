// Widget data of the second set of classes, with every effect chunk and image lists, written by the
// resource compiler, loads through the widget factory.
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CRoRectWidget.h>
#include <widgets/CShadWidget.h>
#include <widgets/CWidgetEffectBorder.h>
#include <widgets/CWidgetEffectCutout.h>
#include <widgets/CWidgetEffectGlow.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/CWidgetEffectShadow.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/vCImageList.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <host/HostPNG.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <tests/buildtools/PxrcTestHelpers.h>

#include <gtest/gtest.h>

namespace {

// A 3 x 2 PNG file of one colour, as the hex digits of a "bytes" statement.
std::string PNGHex(uint32_t colour)
{
    const uint32_t pixels[6] = { colour, colour, colour, colour, colour, colour };
    std::string png;
    // The lambda captures nothing, so it can serve as a plain function pointer; the string to
    // append to travels as the context. Returning true tells the encoder that the bytes were
    // taken.
    host::ByteWriter sink { [](void* context, const uint8_t* data, size_t n) {
                               static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(data), n);
                               return true;
                           },
        &png };
    // The row stride is 12 bytes: 3 pixels of 4 bytes each, with no padding between the two rows.
    EXPECT_EQ(host::EncodePNG(reinterpret_cast<const uint8_t*>(pixels), 3, 2, 12, host::CodecPixels::ARGB32, sink),
        host::CodecError::None);
    static const char* const kDigits = "0123456789ABCDEF";
    std::string out;
    // The loop variable has to be unsigned. A PNG file starts with the byte 0x89, which as a
    // signed char is negative and would give a negative index into the digits after the shift.
    for (unsigned char b : png) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

CWidget* Load(const std::string& bytes, vCMemFile& stream, const char16_t* name)
{
    // Emptying the stream first keeps old bytes from trailing behind shorter new data, and the
    // rewind puts the factory at the first byte. The stream belongs to the caller, so it is still
    // there after the widget is returned. The result may be null, which the caller has to check.
    EXPECT_EQ(kResultOK, stream.SetSize(0));
    EXPECT_EQ(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
    EXPECT_EQ(kResultOK, stream.Rewind());
    return CreateWidgetByName(vCString(name), &stream);
}

} // namespace

TEST(CompiledToolkitTest, EveryClassAndEffectLoadsThroughTheFactory)
{
    const std::string source = R"(resources {
        image 1 "Red" { bytes ")"
        + PNGHex(0xFFFF0000) + R"(" }
        image 2 "Blue" { bytes ")"
        + PNGHex(0x800000FF) + R"(" }
        imagelist 3 "Both" { exclusivity 1; entry "Red"; entry "Blue" }
        widget 'wdgt' 10 "Root" {
            frame 0 0 100 60
            visible 1
            children {
                widget 'imwg' 11 "Picture" {
                    visible 1
                    imagelist "Both"
                    imageindex 1
                    sizetoimage 1
                    shadow 0 0x00102030 3.0 2 2 200 0 0
                    glow 1 0xFFFFFF00 2.0 0 0 100 2 2
                }
                widget 'mkwg' 12 "Mark" { visible 1; image "Blue"; sizetoimage 1; colour 0xFF336699 }
                widget 'rrwg' 13 "Panel" {
                    frame 20 10 40 30
                    visible 1
                    colour 0xFFF0E0D0
                    radius 6.0
                    borderwidth 1.0
                    bordercolour 0xFF2060A0
                    roundtopleft 0
                    cutout 1 0x00000000 1.0 1 1 255 1
                    border 2 0xA0FFFFFF 0xA0FFFFFF 0x80000000 0x80000000 1 1 1 1 0 1.0 255 2
                    gradientfill 3 0.0 5 1 0.5 0.5 128 2 { point 0xFF0000FF 0.0; point 0xFF00FF00 0.5 }
                }
                widget 'shwg' 14 "Fade" { frame 0 50 100 10; visible 1; faderadius 2.0; fadetop 1; fadebottom 0 }
            }
        }
    })";
    CompileOutcome compiled = CompileResources(source);
    ASSERT_TRUE(compiled.ok) << compiled.error;
    vCMemFile stream;
    CWidget* root = Load(compiled.bytes, stream, u"Root");
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetChildCount(), 4);
    // Children are numbered against their source order: "Fade" is written last and is child 0,
    // "Picture" is written first and is child 3. The casts also prove that the factory chose the
    // right class for each type code.
    auto* fade = dynamic_cast<CShadWidget*>(root->GetChild(0));
    auto* panel = dynamic_cast<CRoRectWidget*>(root->GetChild(1));
    auto* mark = dynamic_cast<CMaskWidget*>(root->GetChild(2));
    auto* picture = dynamic_cast<CImWidget*>(root->GetChild(3));
    ASSERT_TRUE(fade && panel && mark && picture);

    // The index counts from 0, so 1 selects "Blue", the second entry of the list.
    EXPECT_EQ(picture->GetImageIndex(), 1);
    ASSERT_NE(picture->GetImageList(), nullptr);
    EXPECT_EQ(picture->GetImageList()->GetCount(), 2);
    // "Picture" has no frame statement; its width of 3 comes from sizetoimage and the 3 x 2 image.
    EXPECT_EQ(picture->GetWidth(), 3);
    // The first number of an effect statement is the one it is looked up by here, and the kind of
    // effect decides the group: a shadow is found under the widget, a glow, border or gradient
    // over it, a cutout on top.
    auto* shadow = dynamic_cast<CWidgetEffectShadow*>(picture->Effects().GetUnderEffect(0));
    ASSERT_NE(shadow, nullptr);
    EXPECT_NE(shadow->GetShadowMask(), nullptr); // shaped by the image's alpha
    // The source gives the colour as 0x00102030 with zero alpha, but the loaded effect reports it
    // as opaque.
    EXPECT_EQ(shadow->GetColour(), 0xFF102030u);
    auto* glow = dynamic_cast<CWidgetEffectGlow*>(picture->Effects().GetOverEffect(1));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetClipOutside(), 1);

    ASSERT_NE(mark->GetMask(), nullptr);
    EXPECT_EQ(mark->GetMask()->Width(), 3);

    EXPECT_EQ(panel->GetRadius(), 6.0f);
    // Four rounded corners would be 1 + 2 + 4 + 8 = 15; roundtopleft 0 takes away bit 1 and leaves
    // 14.
    EXPECT_EQ(panel->GetCorners(), 14u);
    // The source names no image for "Panel", so this one was made by the widget itself while
    // loading.
    ASSERT_NE(panel->GetImage(), nullptr);
    EXPECT_NE(dynamic_cast<CWidgetEffectCutout*>(panel->Effects().GetTopEffect(1)), nullptr);
    EXPECT_NE(dynamic_cast<CWidgetEffectBorder*>(panel->Effects().GetOverEffect(2)), nullptr);
    auto* gradient = dynamic_cast<CWidgetEffectGradient*>(panel->Effects().GetOverEffect(3));
    ASSERT_NE(gradient, nullptr);
    // Two points are written, at 0.0 and 0.5, but the loaded gradient holds three, so the count
    // can't be compared directly with the source.
    EXPECT_EQ(gradient->GetGradient().GetPointCount(), 3);
    EXPECT_EQ(gradient->GetBlendMode(), 5u);

    // fadetop 1 sets bit 1 and fadebottom 0 leaves its own bit clear, which gives 1.
    EXPECT_EQ(fade->GetSides(), 1u);
    EXPECT_EQ(fade->GetRadius(), 2.0f);

    // The whole tree draws.
    CImage target(100, 60);
    // The target has the size of the root's frame. The check is on the result code of the draw,
    // not on the pixels.
    EXPECT_EQ(root->DrawChild({ 0, 0, 100, 60 }, &target, 255), kResultOK);
    PXDelete(root);
}
