// The restart painting's internal file name in the whole application with the program's view layer:
// keeping the painting as the restart painting (as leaving for the background or quitting does) and
// starting again from it never gives the painting that name, so the gallery files it under a painter's
// name ("Untitled", counted up) and never lists a "PXRestart".
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GalleryView.h>

#include <canvas/CCanvasPresetInfo.h>
#include <resources/ResourceIds.h>
#include <ui/views/CButton.h>

#include <filesystem>
#include <string>

using namespace viewlayertest;

namespace {

class RestartPaintingName : public ViewLayerSession {
protected:
    std::string PaintingName()
    {
        CProjectInfo* info = nullptr;
        (void)session.Backbone()->OnMessage(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0, 0);
        return info ? info->sName.ToUTF8() : std::string("(none)");
    }
    static std::string PaintingFiles()
    {
        std::string files;
        for (const auto& entry : std::filesystem::directory_iterator(wholeapp::WholeSession::PaintingsFolder()))
            files += entry.path().filename().string() + " ";
        return files;
    }
};

} // namespace

TEST_F(RestartPaintingName, TheRestartPaintingIsFiledUnderAPaintersName)
{
    auto* painting = Top<PXiPhone_CanvasView>();
    ASSERT_NE(painting, nullptr);
    const std::string first = PaintingName();
    session.Stroke({ 300, 300 }, { 500, 360 });
    // Kept as the restart painting, as leaving for the background does: the painting keeps its name.
    session.app.SaveRestartPainting();
    ASSERT_EQ(session.app.GetRestartSaveResult(), kResultOK);
    EXPECT_EQ(PaintingName(), first);

    // The next start opens it again.
    ASSERT_EQ(session.app.OpenRestartPainting(), kResultOK);
    Pass(0.2);
    EXPECT_EQ(PaintingName().find("PXRestart"), std::string::npos) << PaintingName();
    session.Stroke({ 300, 400 }, { 500, 460 });

    // Leaving for the gallery files it in the paintings under a painter's name.
    Tap(painting->bGallery);
    ASSERT_TRUE(PassUntil([this] { return Top<PXiPhone_GalleryView>() != nullptr; }));
    Pass(1.0);
    const std::string files = PaintingFiles();
    EXPECT_EQ(files.find("PXRestart"), std::string::npos) << files;
    EXPECT_NE(files.find("Untitled"), std::string::npos) << files;
    std::string listed;
    for (const vCString& file : Top<PXiPhone_GalleryView>()->filePaths())
        listed += file.ToUTF8() + " ";
    EXPECT_EQ(listed.find("PXRestart"), std::string::npos) << listed;
}

TEST_F(RestartPaintingName, ARestartPaintingKeptUnderItsFileNameOpensAsUntitled)
{
    // A restart painting written as an earlier version wrote it: the painting named after the file.
    vCString path;
    ASSERT_TRUE(session.app.GetRestartPaintingPath(path));
    CProjectInfo request;
    request.sPath = path;
    request.sName = vCString(u"PXRestart");
    request.nViewState = 1;
    session.Stroke({ 300, 300 }, { 500, 360 });
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgSave, 0, reinterpret_cast<PXMsgWord>(&request), 0, 1),
        kResultOK);
    ASSERT_EQ(session.app.OpenRestartPainting(), kResultOK);
    EXPECT_EQ(PaintingName(), "Untitled");
}
