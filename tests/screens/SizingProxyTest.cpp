// The brush-size preview: the label's per cent, and the dab rendered at the size the painting sees on
// the screen (the tool's size divided by the scale for the render only), with the previous picture kept
// when a render fails.
#include <tests/screens/ScreenFixture.h>

#include <screens/PXiPhone_GestureSizingProxy.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <tools/CPencilNew.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>

#include <vector>

using namespace screentest;

namespace {

// A preview canvas that renders a 1 x 1 dab and notes the tool's size at each render.
class NotingPreview : public PXiPhone_PreviewCanvas {
public:
    explicit NotingPreview(ScreenBackbone& backbone)
        : m_backbone(backbone)
    {
    }
    void SelectTool(int32_t toolId) override { selected.push_back(toolId); }
    int32_t RenderBrushSizePreview(ViewImage* out) override
    {
        sizes.push_back(m_backbone.tool ? m_backbone.tool->GetSize() : -1.0f);
        if (result != kResultOK)
            return result;
        *out = AdoptViewImage(PXNew<CImage>(1, 1));
        return kResultOK;
    }
    std::vector<int32_t> selected;
    std::vector<float> sizes;
    int32_t result { kResultOK };

private:
    ScreenBackbone& m_backbone;
};

class SizingProxy : public ScreenFixture {
protected:
    SizingProxy()
        : ScreenFixture(2)
    {
    }
};

} // namespace

TEST(SizingProxyText, PerCentsRoundHalfAwayFromZero)
{
    struct Case {
        float size;
        const char16_t* text;
    };
    const Case cases[] = { { 0.256f, u"26%" }, { 1.0f, u"100%" }, { 0.005f, u"1%" }, { 0.0f, u"0%" } };
    for (const Case& c : cases)
        EXPECT_EQ(PXiPhone_GestureSizingProxy::PercentText(c.size), vCString(c.text)) << c.size;
}

TEST_F(SizingProxy, TheDabIsRenderedAtTheSizeDividedByTheScaleAndTheSizeRestored)
{
    CPencilNew tool;
    tool.SetSize(0.8f);
    backbone.tool = &tool;
    backbone.size = 0.8f;
    backbone.words[ResourceIds::kMsgCurrentToolId] = 4901;
    NotingPreview preview(backbone);
    screen->SetPreviewCanvas(&preview);
    screen->setBrushProxyVisibility(true);
    EXPECT_EQ(preview.selected, (std::vector<int32_t> { 4901 })); // the painting's tool
    EXPECT_EQ(preview.sizes, (std::vector<float> { 0.4f }));
    EXPECT_EQ(tool.GetSize(), 0.8f);
    EXPECT_EQ(screen->sizingProxy->sizeLabel()->Text(), vCString(u"80%"));
    ViewImage shown = screen->sizingProxy->brushProxy()->Image();
    EXPECT_NE(shown, nullptr);

    // A failed render keeps the picture; the label still follows.
    preview.result = kResultOutOfMemory;
    screen->sizingProxy->updateProxyWithSize(0.5f);
    EXPECT_EQ(screen->sizingProxy->brushProxy()->Image(), shown);
    EXPECT_EQ(screen->sizingProxy->sizeLabel()->Text(), vCString(u"50%"));
    EXPECT_EQ(tool.GetSize(), 0.5f);

    // Without a current tool object the dab is rendered at the tool's unchanged size.
    backbone.tool = nullptr;
    preview.result = kResultOK;
    screen->sizingProxy->updateProxyWithSize(0.3f);
    EXPECT_EQ(preview.sizes.back(), -1.0f);
    screen->SetPreviewCanvas(nullptr);
}
