// The tracing image placed with the real transform overlay through the real backbone's canvas host:
// the overlay takes it as its target in mode 3, keys move it, Return applies and Escape cancels, and a
// picture that goes while it is the target lets the overlay go. The folders the command line allows
// reach the tracing image through the same host.

#include <ui/panels/CXFormOverlayManager.h>

#include <app/AppKeyInput.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CTracingManager.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/ui/panels/PaneFixture.h>
#include <widgets/CBackdrop.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class TracingOverlayTest : public panetest::PaneFixture {
protected:
    void SetUp() override
    {
        panetest::PaneFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachOverlay(overlay, canvas, widget));
        const vCRPoint origin { 0.0f, 0.0f };
        canvas->SetViewTransform(1.0f, 0.0f, &origin);
        backbone->SetTransformOverlay(&overlay);
    }
    void TearDown() override
    {
        canvas->GetTracingManager()->Reset();
        backbone->SetTransformOverlay(nullptr);
        GetAppKeyInput()->ReleaseModifiers();
        overlay.AttachToWidget(nullptr);
        panetest::PaneFixture::TearDown();
    }
    int32_t Send(uint32_t id, PXMsgWord data) { return canvas->OnMessage(id, 0, data, 0, 1); }
    intptr_t Key(int32_t key)
    {
        intptr_t handled = 0;
        EXPECT_EQ(0, main->DispatchKeyDown(&handled, key));
        return handled;
    }
    CTracingManager& Tracing() { return *canvas->GetTracingManager(); }

    CCanvas* canvas { nullptr };
    CWidget* widget { nullptr };
    CXFormOverlayManager overlay;
};

TEST_F(TracingOverlayTest, TheOverlayPlacesThePictureAndLetsItGoWithIt)
{
    auto* picture = new CImage;
    ASSERT_EQ(kResultOK, picture->SetSize(40, 30));
    {
        CImNav nav(picture);
        uint32_t red = 0xFFFF0000u;
        nav.Fill(&red);
    }
    ASSERT_EQ(Send(ResourceIds::kMsgTracingImage, reinterpret_cast<PXMsgWord>(picture)), 1);
    ASSERT_EQ(Send(ResourceIds::kMsgTracingVisible, 1), kResultOK);
    int32_t mode = 0;
    ASSERT_EQ(Send(ResourceIds::kMsgTracingMode, reinterpret_cast<PXMsgWord>(&mode)), kResultOK);
    ASSERT_EQ(Send(ResourceIds::kMsgTracingModeChanged, 0), kResultOK);
    EXPECT_EQ(overlay.GetTarget(), nullptr) << "fit mode has nothing to place";

    mode = 3;
    ASSERT_EQ(Send(ResourceIds::kMsgTracingMode, reinterpret_cast<PXMsgWord>(&mode)), kResultOK);
    ASSERT_EQ(Send(ResourceIds::kMsgTracingModeChanged, 0), kResultOK);
    ASSERT_EQ(overlay.GetTarget(), &Tracing());
    EXPECT_EQ(overlay.IsOverlayShowing(), 1);
    EXPECT_NE(Key(CXFormOverlayManager::kKeyRight), 0);
    EXPECT_NE(Key(CXFormOverlayManager::kKeyDown), 0);
    EXPECT_NE(Key(CXFormOverlayManager::kKeyDown), 0);
    EXPECT_EQ(Tracing().GetOffset().x, 1);
    EXPECT_EQ(Tracing().GetOffset().y, 2);
    EXPECT_NE(Key(13), 0); // Return applies and lets go
    EXPECT_EQ(overlay.GetTarget(), nullptr);
    EXPECT_EQ(Tracing().GetOffset().x, 1);

    // Escape brings back the placement the overlay started from.
    ASSERT_EQ(Tracing().StartTransform(), kResultOK);
    EXPECT_NE(Key(CXFormOverlayManager::kKeyLeft), 0);
    EXPECT_EQ(Tracing().GetOffset().x, 0);
    EXPECT_NE(Key(27), 0);
    EXPECT_EQ(overlay.GetTarget(), nullptr);
    EXPECT_EQ(Tracing().GetOffset().x, 1);
    EXPECT_EQ(Tracing().GetOffset().y, 2);

    // The picture goes while it is the target: the overlay drops it and nothing reaches the manager
    // through a later key.
    ASSERT_EQ(Tracing().StartTransform(), kResultOK);
    ASSERT_EQ(overlay.GetTarget(), &Tracing());
    ASSERT_EQ(Send(ResourceIds::kMsgNoTracing, 0), kResultOK);
    EXPECT_EQ(overlay.GetTarget(), nullptr);
    EXPECT_EQ(overlay.IsOverlayShowing(), 0);
    (void)Key(CXFormOverlayManager::kKeyRight);
    EXPECT_EQ(Tracing().GetOffset().x, 1);
}

TEST_F(TracingOverlayTest, TheCommandLinesFoldersReachTheTracingImageThroughTheCanvasHost)
{
    std::vector<vCString> folders;
    canvas->InterfaceHost().GetAllowedFolders(&folders);
    EXPECT_TRUE(folders.empty());
    backbone->AllowFolder(vCString(u"/srv/pictures"));
    canvas->InterfaceHost().GetAllowedFolders(&folders);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_TRUE(folders[0] == vCString(u"/srv/pictures"));
}

} // namespace
