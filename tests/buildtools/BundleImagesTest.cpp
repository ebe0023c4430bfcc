#include <buildtools/pxrc/PxrcDriver.h>
#include <host/HostPNG.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

// A decoded picture: straight-alpha 0xAARRGGBB words, row after row.
struct Picture final : host::DecodeTarget {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> pixels;

    uint8_t* PrepareRows(int32_t w, int32_t h, int32_t* rowBytes) override
    {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        *rowBytes = w * 4;
        return reinterpret_cast<uint8_t*>(pixels.data());
    }

    uint64_t AlphaSum() const
    {
        uint64_t sum = 0;
        for (uint32_t p : pixels)
            sum += p >> 24;
        return sum;
    }
};

std::string Images()
{
    const char* bundle = std::getenv("PINXORA_BUNDLE");
    return bundle ? std::string(bundle) + "/AppResources/Images" : "";
}

// Reads and decodes one bundle picture with the program's own PNG reader.
::testing::AssertionResult Load(const std::string& path, Picture& picture)
{
    std::string bytes;
    if (ReadFileBytes(path, bytes) != 0)
        return ::testing::AssertionFailure() << path << " cannot be read";
    const host::CodecError error = host::DecodePNG(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), host::CodecPixels::ARGB32, 4096, picture);
    if (error != host::CodecError::None)
        return ::testing::AssertionFailure() << path << " does not decode (" << static_cast<int>(error) << ")";
    return ::testing::AssertionSuccess();
}

// The pictures the screens load by name, with their size in points (pixels at scale 1).
struct BundleImage {
    const char* name;
    int32_t width;
    int32_t height;
};

constexpr BundleImage kImages[] = {
    { "PXIP_ToolOil", 72, 72 },
    { "PXIP_ToolPencil", 72, 72 },
    { "PXIP_ToolKnife", 72, 72 },
    { "PXIP_ToolCrayon", 72, 72 },
    { "PXIP_ToolTube", 72, 72 },
    { "PXIP_ToolEraser", 72, 72 },
    { "PXIP_ToolFill", 72, 72 },
    { "PXIP_ToolInk", 72, 72 },
    { "PXIP_ToolPodBase", 72, 72 },
    { "PXIP_ColourPodBase", 72, 72 },
    { "PXIP_ColourPodAlpha", 72, 72 },
    { "PXIP_CurrentColPip", 40, 40 },
    { "PXIP_SampleDragPip", 40, 40 },
    { "PXIP_ColorSwatch", 44, 44 },
    { "PXIP_ColorSwatchFilled", 44, 44 },
    { "PXIP_ColorSwatchAlpha", 44, 44 },
    { "PXIP_Undo", 30, 30 },
    { "PXIP_Redo", 30, 30 },
    { "PXIP_EyeVisDark", 32, 32 }, // the layer rows' eye
    { "PXIP_EyeInvisDark", 32, 32 },
    { "Broken Painting", 64, 96 }, // the gallery draws it 64 x 96
    // The built-in tool presets' icons (carried inside the preset files at 2x).
    { "PXPR_Broad", 48, 48 },
    { "PXPR_Fine", 48, 48 },
    { "PXPR_Soft", 48, 48 },
    { "PXPR_Textured", 48, 48 },
    // The built-in sticker sheets' stickers (carried inside the sheet files at 2x).
    { "PXST_Dot", 48, 48 },
    { "PXST_Flower", 64, 64 },
    { "PXST_Heart", 64, 64 },
    { "PXST_Leaf", 64, 64 },
    { "PXST_Star", 64, 64 },
    { "XFormCornerHandle", 20, 20 },
    { "XFormEdgeHandle", 12, 20 }, // the transform overlay's handles
    // The tool picker: its drawer, the active preset's mark, the current tool's glow, a preset without icon.
    { "PXIP_PresetTray", 310, 72 },
    { "PXIP_PresetArrow", 16, 10 },
    { "PXIP_ToolSelected", 78, 72 },
    { "PXIP_NoPreset", 48, 48 },
    { "PXIP_HPicker", 240, 240 },
    { "PXIP_PickerIndicator", 20, 20 }, // the colour picker's ring and indicator
    // The colour picker panes' backs and shapes, at scale 1 as their layouts.
    { "PickerFloatingSkin", 260, 260 },
    { "PickerFloatingRing", 240, 240 },
    { "PickerPodSkin", 250, 250 },
    { "PickerPodTintSkin", 250, 250 },
    { "PickerPodRing", 250, 250 },
    { "PickerPodArea", 206, 206 },
    { "PickerPodFrame", 206, 206 },
    { "PickerPodMetallic", 86, 86 },
    // The help pages' pictures.
    { "PXHelp_Layers", 200, 200 },
    { "PXHelp_Painting", 200, 200 },
    // The style pictures the resource file holds by id: panes' skins and push buttons' backgrounds.
    { "PaneSkinStyle", 48, 48 },
    { "PanePopoverStyle", 48, 48 },
    { "PushButton24", 72, 24 },
    { "PushButton30", 90, 30 },
    { "PushButtonTall30", 30, 90 },
    { "PushButton40", 120, 40 },
    { "PushButton40Alternate", 120, 40 },
    { "PushButton50", 150, 50 },
    { "PushButton60", 180, 60 },
    // The compositor's reflection map, taken by id at scale 1.
    { "LightMap", 128, 128 },
};

TEST(BundleImages, EachImageIsInTheBundleAtBothScales)
{
    const std::string images = Images();
    ASSERT_FALSE(images.empty()) << "PINXORA_BUNDLE is not set";
    for (const BundleImage& image : kImages) {
        SCOPED_TRACE(image.name);
        Picture one;
        Picture two;
        ASSERT_TRUE(Load(images + "/" + image.name + ".png", one));
        ASSERT_TRUE(Load(images + "/" + image.name + "@2x.png", two));
        EXPECT_EQ(one.width, image.width);
        EXPECT_EQ(one.height, image.height);
        EXPECT_EQ(two.width, 2 * image.width);
        EXPECT_EQ(two.height, 2 * image.height);
        // Both are the same drawing: something is drawn, and the double-size picture covers four times
        // the area (within the antialiased edges), so neither is cropped, blank or drawn at another zoom.
        const uint64_t covered = one.AlphaSum();
        EXPECT_GT(covered, 0u);
        const double ratio = static_cast<double>(two.AlphaSum()) / (4.0 * static_cast<double>(covered));
        EXPECT_NEAR(ratio, 1.0, 0.06);
    }
}

// The drawings under resources/icons are exactly the images listed above: an icon added, renamed or
// removed without the list is noticed here.
TEST(BundleImages, TheDrawingsAreTheListedImages)
{
    std::set<std::string> expected;
    for (const BundleImage& image : kImages)
        expected.insert(image.name);
    std::set<std::string> drawings;
    for (const auto& entry : std::filesystem::directory_iterator(PX_SOURCE_DIR "/resources/icons")) {
        if (entry.path().extension() == ".svg")
            drawings.insert(entry.path().stem().string());
    }
    EXPECT_EQ(drawings, expected);
}

} // namespace
