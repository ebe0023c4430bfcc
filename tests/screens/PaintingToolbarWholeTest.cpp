// The painting screen's toolbar in the whole application with the program's view layer: its Layers
// button opens the layers screen (Ctrl+L goes the same way), and only from the painting screen itself.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_LayersView.h>

#include <host/HostKeys.h>
#include <ui/views/CButton.h>

#include <string>

using namespace viewlayertest;

namespace {

// The toolbar's button titled title, or null.
CButton* ToolbarButton(PXiPhone_CanvasView& painting, const std::string& title)
{
    if (!painting.m_pToolbar)
        return nullptr;
    for (int32_t i = 0; i < painting.m_pToolbar->SubviewCount(); ++i) {
        auto* button = dynamic_cast<CButton*>(painting.m_pToolbar->SubviewAt(i));
        if (button && button->CurrentTitle().ToUTF8() == title)
            return button;
    }
    return nullptr;
}

class PaintingToolbar : public ViewLayerSession {
protected:
    bool LayersShown() { return Top<PXiPhone_LayersView>() != nullptr; }
    // The layers screen's Done, then the flip back.
    void LeaveLayers()
    {
        Top<PXiPhone_LayersView>()->doDone();
        ASSERT_TRUE(PassUntil([this] { return Top<PXiPhone_CanvasView>() != nullptr; }));
        Pass(1.0);
    }
};

} // namespace

TEST_F(PaintingToolbar, TheLayersButtonOpensTheLayersScreenOnce)
{
    auto* painting = Top<PXiPhone_CanvasView>();
    ASSERT_NE(painting, nullptr);
    EXPECT_TRUE(painting->LayoutProblems().empty()) << painting->LayoutProblems();
    CButton* layers = ToolbarButton(*painting, "Layers");
    ASSERT_NE(layers, nullptr) << "the toolbar offers no Layers";
    for (const char* other : { "Tracing", "Help", "Gallery" })
        EXPECT_NE(ToolbarButton(*painting, other), nullptr) << other;

    Tap(layers);
    ASSERT_TRUE(PassUntil([this] { return LayersShown(); }));
    Pass(1.0); // the flip
    EXPECT_EQ(views.PaintingStack()->Depth(), 2);
    // Ctrl+L on the layers screen opens no second one.
    session.display.KeyDown(host::keys::kControl);
    session.display.PressKey('l');
    session.display.KeyUp(host::keys::kControl);
    Pass(1.0);
    EXPECT_EQ(views.PaintingStack()->Depth(), 2);
    LeaveLayers();
    EXPECT_EQ(views.PaintingStack()->Depth(), 1);
}
