// Deleting the open painting in the gallery, in the whole application with the program's view layer:
// the painter is put on a blank painting of another name, and the deleted file stays gone whatever
// follows (leaving the gallery, painting on, the next visit, keeping the restart painting at exit and
// starting again from it).
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GalleryView.h>

#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <resources/ResourceIds.h>
#include <ui/views/CButton.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewRuntime.h>

#include <filesystem>
#include <string>

using namespace viewlayertest;

namespace {

class DeleteOpenPainting : public ViewLayerSession {
protected:
    void SetUp() override
    {
        ViewLayerSession::SetUp();
        painting = Top<PXiPhone_CanvasView>();
        ASSERT_NE(painting, nullptr);
        Pass(0.2);
    }
    CProjectInfo* Info()
    {
        CProjectInfo* info = nullptr;
        (void)session.Backbone()->OnMessage(ResourceIds::kMsgDocumentInfo, 0, reinterpret_cast<PXMsgWord>(&info), 0, 0);
        return info;
    }
    static bool Exists(const std::string& file)
    {
        return std::filesystem::exists(wholeapp::WholeSession::PaintingsFolder() + file);
    }
    bool Idle()
    {
        CViewRuntime* runtime = views.PaintingStack()->View()->Runtime();
        return runtime && !runtime->IsIgnoringInteraction();
    }
    PXiPhone_GalleryView* ToGallery()
    {
        Tap(painting->bGallery);
        EXPECT_TRUE(PassUntil([this] { return Top<PXiPhone_GalleryView>() != nullptr; }));
        Pass(1.0); // the flip
        EXPECT_TRUE(PassUntil([this] { return Idle(); }));
        return Top<PXiPhone_GalleryView>();
    }
    bool BackToPainting(PXiPhone_GalleryView* gallery)
    {
        Tap(gallery->bBack);
        const bool back = PassUntil([this] { return Top<PXiPhone_CanvasView>() != nullptr; });
        Pass(1.0);
        return back;
    }
    // The row's delete control, then its confirmation, tapped.
    void DeleteRow(PXiPhone_GalleryView* gallery, int32_t row)
    {
        CTableViewCell* cell = gallery->tvTable->CellForRow(IndexPath { 0, row });
        ASSERT_NE(cell, nullptr);
        Tap(cell->DeleteControl());
        ASSERT_TRUE(cell->IsConfirmationShown());
        Tap(cell->ConfirmButton());
    }

    PXiPhone_CanvasView* painting { nullptr };
};

} // namespace

TEST_F(DeleteOpenPainting, TheDeletedFileStaysGoneAndThePainterIsOnAnotherPainting)
{
    session.Stroke({ 300, 300 }, { 500, 360 });
    PXiPhone_GalleryView* gallery = ToGallery();
    ASSERT_NE(gallery, nullptr);
    const int32_t row = gallery->indexOfCurrentLoadedPainting();
    ASSERT_GE(row, 0);
    const vCString deleted = gallery->filePaths()[static_cast<size_t>(row)];
    const std::string file = deleted.ToUTF8();
    ASSERT_TRUE(Exists(file));

    DeleteRow(gallery, row);
    ASSERT_TRUE(PassUntil([this, &file] { return !Exists(file) && Idle(); }));
    EXPECT_EQ(gallery->indexOfCurrentLoadedPainting(), -1);
    ASSERT_NE(Info(), nullptr);
    const std::string now = Info()->sName.ToUTF8();
    EXPECT_FALSE(now.empty());
    EXPECT_FALSE(PXiPhone_GalleryView::KeysMatch(Info()->sName, deleted));
    EXPECT_FALSE(session.PaintingHasPaint());

    // Back on the painting, painting on, and to the gallery again: the strokes go under the new name.
    ASSERT_TRUE(BackToPainting(gallery));
    session.Stroke({ 300, 400 }, { 500, 460 });
    gallery = ToGallery();
    ASSERT_NE(gallery, nullptr);
    EXPECT_FALSE(Exists(file));
    const int32_t listed = gallery->indexOfCurrentLoadedPainting();
    ASSERT_GE(listed, 0) << now;
    EXPECT_FALSE(PXiPhone_GalleryView::KeysMatch(gallery->filePaths()[static_cast<size_t>(listed)], deleted));

    // Kept as the restart painting at exit and started again from it: still not the deleted one.
    ASSERT_TRUE(BackToPainting(gallery));
    session.Stroke({ 300, 500 }, { 500, 560 });
    session.app.SaveRestartPainting();
    ASSERT_EQ(session.app.GetRestartSaveResult(), kResultOK);
    ASSERT_EQ(session.app.OpenRestartPainting(), kResultOK);
    Pass(0.2);
    EXPECT_FALSE(PXiPhone_GalleryView::KeysMatch(Info()->sName, deleted));
    session.Stroke({ 300, 600 }, { 500, 660 });
    ASSERT_NE(ToGallery(), nullptr);
    EXPECT_FALSE(Exists(file));
}

TEST_F(DeleteOpenPainting, AnotherRowGoesAloneAndTheOpenPaintingStays)
{
    session.Stroke({ 300, 300 }, { 500, 360 });
    // A second painting beside the one that is open (a copy under another name; the open one keeps its
    // name).
    ASSERT_EQ(SavePaintingAs(vCString(u"Other"), document_names::PaintingFolder::Documents), kResultOK);
    session.Stroke({ 300, 400 }, { 500, 460 }); // changed since: the way to the gallery files it
    PXiPhone_GalleryView* gallery = ToGallery();
    ASSERT_NE(gallery, nullptr);
    const int32_t open = gallery->indexOfCurrentLoadedPainting();
    ASSERT_GE(open, 0);
    const std::string openFile = gallery->filePaths()[static_cast<size_t>(open)].ToUTF8();
    int32_t other = -1;
    for (size_t i = 0; i < gallery->filePaths().size(); ++i) {
        if (gallery->filePaths()[i] == vCString(u"Other.ptg"))
            other = static_cast<int32_t>(i);
    }
    ASSERT_GE(other, 0);
    const vCString name = Info()->sName;
    DeleteRow(gallery, other);
    ASSERT_TRUE(PassUntil([this] { return !Exists("Other.ptg") && Idle(); }));
    EXPECT_EQ(Info()->sName, name);
    EXPECT_TRUE(session.PaintingHasPaint());
    EXPECT_TRUE(Exists(openFile));
}
