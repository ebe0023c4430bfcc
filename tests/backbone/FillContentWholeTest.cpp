// The fill tool's gradient and texture in the whole application: the interface manager's gradient and
// texture-fill managers reach the backbone, so a gradient made current through the backbone's message
// is the one the gradient fill lays (its Fore stop the current colour), and a picture handed to the
// fill tool's texture command (also before the tool's first stroke) becomes the texture the texture
// fill lays; without one it lays nothing.

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCFolderRef.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/GoldenPNG.h>
#include <tests/support/TempDir.h>
#include <tools/CFillTool.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CPX3FillManagers.h>
#include <ui/managers/CPX3UIManager.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Session = wholeapp::WholeSession;

// The composite's pixel word (0xAARRGGBB) at a fraction of its width, on its middle row.
uint32_t CompositeAt(Session& session, float across)
{
    CImage* image = session.Canvas()->GetCompositeImage();
    void* pixels = nullptr;
    if (!image || image->LockPixels(&pixels) != kResultOK || !pixels)
        return 0;
    const int32_t x = static_cast<int32_t>(across * static_cast<float>(image->Width() - 1));
    uint32_t word = 0;
    std::memcpy(&word,
        static_cast<const uint8_t*>(pixels) + static_cast<size_t>(image->Height() / 2) * image->RowBytes()
            + static_cast<size_t>(x) * 4,
        4);
    (void)image->UnlockPixels(); // a lock taken above is always released
    return word;
}

int32_t Red(uint32_t word)
{
    return static_cast<int32_t>((word >> 16) & 0xFF);
}
int32_t Green(uint32_t word)
{
    return static_cast<int32_t>((word >> 8) & 0xFF);
}
int32_t Blue(uint32_t word)
{
    return static_cast<int32_t>(word & 0xFF);
}

CFillTool* SelectFill(Session& session, int32_t type)
{
    EXPECT_EQ(GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4921, 0), kResultOK);
    auto* fill = dynamic_cast<CFillTool*>(session.Backbone()->GetCurrentTool());
    EXPECT_NE(fill, nullptr);
    if (fill)
        fill->SetFillType(type);
    return fill;
}

int32_t SetGradient(const CGradientDef& gradient)
{
    const CGradientDef* pointer = &gradient;
    return GetBackboneTarget()->NotifyBackbone(
        ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&pointer), 0);
}

CGradientDef TwoStops(CGradientDef::CPXGradientPoint first, CGradientDef::CPXGradientPoint second)
{
    CGradientDef gradient;
    gradient.Init();
    first.position = 0.0f;
    second.position = 1.0f;
    gradient.AddColourPoint(first);
    gradient.AddColourPoint(second);
    return gradient;
}

const CGradientDef::CPXGradientPoint kRed { 0, 0.5f, CGradientDef::kUser, { 1, 0, 0 } };
const CGradientDef::CPXGradientPoint kBlue { 0, 0.5f, CGradientDef::kUser, { 0, 0, 1 } };
const CGradientDef::CPXGradientPoint kFore { 0, 0.5f, CGradientDef::kFore, { 0, 0, 0 } };

} // namespace

TEST(FillContentWhole, TheGradientFillLaysTheCurrentGradient)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2);
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(ui->GetFillManagers(), nullptr);
    EXPECT_EQ(session.Backbone()->GetFillHost(), ui->GetFillManagers());
    // Before any texture is chosen, the texture fill lays nothing.
    ASSERT_NE(SelectFill(session, CFillTool::kTextureFill), nullptr);
    const std::vector<uint8_t> blank = session.Composite();
    session.Stroke({ 500, 380 }, { 500, 380 });
    EXPECT_TRUE(session.Composite() == blank) << "a fill without a texture painted";
    ASSERT_NE(SelectFill(session, CFillTool::kGradientFill), nullptr);

    // Each gradient is made current through the backbone and dragged from left to right: the painting's
    // left edge takes its first stop, the right edge its last; the Fore stop is the current colour.
    std::array<float, 7> green { 0.0f, 1.0f, 0.0f, 0, 0, 0, 1.0f };
    ASSERT_EQ(GetBackboneTarget()->NotifyBackbone(
                  ResourceIds::kMsgForegroundColour, 0, reinterpret_cast<PXMsgWord>(green.data()), 0),
        kResultOK);
    struct Case {
        const char* name;
        CGradientDef gradient;
        std::array<int32_t, 3> left; // red, green, blue
        std::array<int32_t, 3> right;
    };
    const Case cases[] = {
        { "red to blue", TwoStops(kRed, kBlue), { 255, 0, 0 }, { 0, 0, 255 } },
        { "blue to red", TwoStops(kBlue, kRed), { 0, 0, 255 }, { 255, 0, 0 } },
        { "fore to red", TwoStops(kFore, kRed), { 0, 255, 0 }, { 255, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SetGradient(c.gradient), kResultOK);
        EXPECT_EQ(ui->GetFillManagers()->Gradients().GetCurrent().colourPoints.size(), 2u);
        session.Stroke({ 300, 380 }, { 700, 380 });
        for (const auto& [across, expected] : { std::pair { 0.01f, c.left }, std::pair { 0.99f, c.right } }) {
            const uint32_t word = CompositeAt(session, across);
            EXPECT_NEAR(Red(word), expected[0], 24) << std::hex << word;
            EXPECT_NEAR(Green(word), expected[1], 24) << std::hex << word;
            EXPECT_NEAR(Blue(word), expected[2], 24) << std::hex << word;
        }
    }
}

TEST(FillContentWhole, TheTextureCommandsPictureIsWhatTheTextureFillLays)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    session.Wait(0.2);
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    ASSERT_NE(ui, nullptr);
    ASSERT_NE(SelectFill(session, CFillTool::kTextureFill), nullptr);

    // A one-colour picture in the documents folder, handed to the fill tool's texture command before
    // the tool's first stroke.
    vCFolderRef documents;
    ASSERT_EQ(GetDocumentsFolderPath(documents), kResultOK);
    std::string folder;
    ASSERT_TRUE(ToHostPath(documents.GetStoredPath(), folder));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/Moss.png";
    ASSERT_TRUE(goldenpng::WriteARGB(path, std::vector<uint32_t>(16 * 16, 0xFF20C040u), 16, 16));
    vCString text;
    ASSERT_EQ(text.SetFromUTF8(path.c_str()), kResultOK);
    ASSERT_EQ(
        GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgFillTexture, 0, reinterpret_cast<PXMsgWord>(&text), 0),
        kResultOK);
    const CTextureFillDef& current = ui->GetFillManagers()->Textures().GetCurrent();
    ASSERT_NE(current.image, nullptr);
    EXPECT_EQ(current.name.ToUTF8(), "Moss");

    session.Stroke({ 500, 380 }, { 500, 380 });
    const uint32_t word = CompositeAt(session, 0.5f);
    EXPECT_NEAR(Red(word), 0x20, 12) << std::hex << word;
    EXPECT_NEAR(Green(word), 0xC0, 12) << std::hex << word;
    EXPECT_NEAR(Blue(word), 0x40, 12) << std::hex << word;
}
