// The layers screen in the whole application on a headless screen: the real backbone and layer stack,
// the real interface manager, the painting screen in the view layer over the main window with the
// layers screen pushed on it, touches through the window's routing and the run loop's manual clock.
// The rows' own cases that the real stack cannot answer (a visibility of 0.5) use a small stand-in
// backbone with a few layers.
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_LayerCell.h>
#include <screens/PXiPhone_LayersView.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/LayerMessages.h>
#include <foundation/GeometryHelpers.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <ui/views/CButton.h>
#include <ui/views/CImageView.h>
#include <ui/views/CLabel.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CModalView.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CViewWindow.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/ImagePixels.h>
#include <tests/support/TempDir.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

// The whole application with the painting screen, and the layers screen pushed on it.
class LayersSession : public PaintingScreenSession {
public:
    explicit LayersSession(const std::string& home)
        : PaintingScreenSession(home)
    {
    }

    CLayerManager* Layers() { return Canvas()->GetLayerManager(); }
    // Gives the painting count layers (adding them through the engine's command).
    void MakeLayers(int32_t count)
    {
        while (Layers()->GetCount() < count)
            ASSERT_EQ(manager->ExecuteCommand(ResourceIds::kCmdAddNewLayer, 0, 0, manager, 0), kResultOK);
    }
    PXiPhone_LayersView* Open()
    {
        auto made = std::make_unique<PXiPhone_LayersView>(manager, views.Services());
        PXiPhone_LayersView* screen = made.get();
        EXPECT_TRUE(stack->Push(std::move(made), NavigationAnimation::None));
        Pass(0.5);
        return screen;
    }
    vCPoint Centre(CView* view) { return screentest::CentreOf(view, nullptr); }
    void Tap(CView* view) { screentest::TapCentre(Window(), view, nullptr); }
    void SetLayerValue(uint32_t message, int32_t index, float value)
    {
        LayerValueRecord record;
        record.nIndex = index;
        record.value.f = value;
        ASSERT_EQ(Backbone()->OnMessage(message, 0, reinterpret_cast<PXMsgWord>(&record), 0, 1), kResultOK);
    }
};

class LayersScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(session.manager, nullptr);
        SetErrorHookHost(&sink);
    }
    void TearDown() override { SetErrorHookHost(nullptr); }
    PXiPhone_LayersView* Open(int32_t layers)
    {
        session.MakeLayers(layers);
        screen = session.Open();
        return screen;
    }
    int32_t Rows() { return screen->tableLayers->NumberOfRows(0); }
    PXiPhone_LayerCell* Row(int32_t row)
    {
        return dynamic_cast<PXiPhone_LayerCell*>(screen->tableLayers->CellForRow(IndexPath { 0, row }));
    }
    std::string MergeTitle(int32_t row) { return Row(row)->bMerge->CurrentTitle().ToUTF8(); }
    // The rows stand for the engine's layers, top first.
    void ExpectRowsMatchEngine()
    {
        ASSERT_EQ(Rows(), session.Layers()->GetCount());
        for (int32_t row = 0; row < Rows(); ++row) {
            PXiPhone_LayerCell* cell = Row(row);
            if (!cell)
                continue; // out of sight
            const int32_t layer = Rows() - 1 - row;
            EXPECT_EQ(cell->getLayerIndex(), layer);
            EXPECT_EQ(cell->bVisible->Tag(), session.Layers()->GetLayerAt(layer)->IsVisible() ? 1 : 0) << row;
        }
    }

    TempDir home;
    LayersSession session { home.Path() };
    uitest::RecordingHost sink;
    PXiPhone_LayersView* screen { nullptr };
};

TEST_F(LayersScreen, RowsShowTheLayersTopFirstWithTheirMergeTitles)
{
    Open(3);
    session.SetLayerValue(ResourceIds::kMsgLayerVisibility, 2, 0.0f); // the top layer hidden
    session.SetLayerValue(ResourceIds::kMsgLayerOpacity, 0, 0.5f);
    screen->tableLayers->ReloadData();
    ASSERT_EQ(Rows(), 3);
    struct Case {
        int32_t row;
        int32_t layer;
        const char* merge;
        int32_t eye;
        const char* opacity;
    };
    const Case cases[] = {
        { 0, 2, "Merge Down", 0, "100%" },
        { 1, 1, "Merge Down", 1, "100%" },
        { 2, 0, "Merge All", 1, "50%" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        PXiPhone_LayerCell* cell = Row(c.row);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->getLayerIndex(), c.layer);
        EXPECT_EQ(MergeTitle(c.row), c.merge);
        EXPECT_EQ(cell->bVisible->Tag(), c.eye);
        EXPECT_EQ(cell->lOpacityValue->Text().ToUTF8(), c.opacity);
        ASSERT_NE(cell->ImageView()->Image(), nullptr);
        EXPECT_EQ(cell->ImageView()->Image()->Width(), 64);
        EXPECT_EQ(cell->ImageView()->Image()->Height(), 96);
    }
    // The current layer's row is selected; a tap on another row makes its layer current.
    EXPECT_EQ(screen->tableLayers->SelectedRow().row, 3 - 1 - session.Layers()->GetCurrent());
    session.Tap(Row(2));
    EXPECT_EQ(session.Layers()->GetCurrent(), 0);
}

TEST_F(LayersScreen, DeletingDownToOneLayerLeavesEditModeATenthOfASecondLater)
{
    Open(2);
    EXPECT_TRUE(screen->EditButton()->IsEnabled());
    screen->SetEditing(true, false);
    EXPECT_FALSE(screen->bAdd->IsEnabled());
    EXPECT_EQ(Row(0)->bMerge->Alpha(), 1.0f);
    screen->deleteLayer(1);
    EXPECT_EQ(session.Layers()->GetCount(), 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(screen->EditButton()->IsEnabled());
    session.Pass(0.05);
    EXPECT_TRUE(screen->IsEditing()); // not yet
    session.Pass(0.06);
    EXPECT_FALSE(screen->IsEditing());
    EXPECT_FALSE(screen->tableLayers->IsEditing());
    EXPECT_TRUE(screen->bAdd->IsEnabled());
    // The last layer is never deleted.
    screen->deleteLayer(0);
    EXPECT_EQ(session.Layers()->GetCount(), 1);
    ExpectRowsMatchEngine();
}

TEST_F(LayersScreen, AScreenClosedBeforeItsDelayedCallsIsNotTouched)
{
    Open(3);
    screen->SetEditing(true, false);
    screen->deleteLayer(2);
    screen->deleteLayer(1); // two to one: leaving edit mode is queued
    Row(0)->doMergeDown(); // a merge is queued too
    ASSERT_TRUE(session.stack->Pop(NavigationAnimation::None));
    session.Pass(1.0); // the screen has gone: nothing runs on it (the sanitizer sees any use)
    EXPECT_EQ(session.Layers()->GetCount(), 1);
}

TEST_F(LayersScreen, SwipingARowDeletesItsLayer)
{
    Open(3);
    CTableView* table = screen->tableLayers;
    const vCPoint at = session.Centre(Row(1));
    session.Window().SendTouch(TouchPhase::Began, at);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { at.x - 40, at.y });
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { at.x - 80, at.y });
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { at.x - 80, at.y });
    ASSERT_EQ(table->ConfirmingRow().row, 1);
    session.Tap(Row(1)->ConfirmButton());
    session.Pass(0.5);
    EXPECT_EQ(session.Layers()->GetCount(), 2);
    ExpectRowsMatchEngine();
    EXPECT_EQ(table->SelectedRow().row, 2 - 1 - session.Layers()->GetCurrent());
}

TEST_F(LayersScreen, RefusedOperationsChangeNoRowAndAreTold)
{
    Open(3);
    // Layers 0 and 1 locked: layer 1 cannot go, nor merge down onto layer 0.
    session.SetLayerValue(ResourceIds::kMsgLayerLockAll, 0, 1.0f);
    session.SetLayerValue(ResourceIds::kMsgLayerLockAll, 1, 1.0f);
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        { "delete a locked layer", [&] { screen->deleteLayer(1); } },
        { "merge down onto a locked layer", [&] { screen->mergeLayerDown(1); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.reports.clear();
        c.act();
        session.Pass(0.2);
        EXPECT_EQ(session.Layers()->GetCount(), 3);
        ExpectRowsMatchEngine();
        EXPECT_FALSE(sink.reports.empty());
    }
}

TEST_F(LayersScreen, MergesRemoveTheirRowsAndMovesRetitleTheBottom)
{
    Open(5);
    screen->SetEditing(true, false);
    // Merging layer 3 of 5 down removes row 1 and gives row 2 (layer 2) a fresh thumbnail.
    const CImage* before = Row(2)->ImageView()->Image().get();
    screen->mergeLayerDown(3);
    EXPECT_EQ(session.Layers()->GetCount(), 4);
    EXPECT_EQ(Rows(), 4);
    session.Pass(0.5);
    ExpectRowsMatchEngine();
    EXPECT_NE(Row(2)->ImageView()->Image().get(), before);

    // A move to the bottom (a drag of the top row's grip): the moved row reads "Merge All", the old
    // bottom one "Merge Down", and the engine's layers follow.
    const vCPoint grip = session.Centre(Row(0)->ReorderControl());
    session.Window().SendTouch(TouchPhase::Began, grip);
    for (int32_t step = 1; step <= 6; ++step)
        session.Window().SendTouch(
            TouchPhase::Moved, vCPoint { grip.x, grip.y + step * PXiPhone_LayerCell::kRowHeight / 2 });
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { grip.x, grip.y + 3 * PXiPhone_LayerCell::kRowHeight });
    session.Pass(0.5);
    EXPECT_EQ(MergeTitle(3), "Merge All");
    EXPECT_EQ(MergeTitle(2), "Merge Down");
    EXPECT_EQ(session.Layers()->GetCurrent(), 0);
    ExpectRowsMatchEngine();

    // The bottom row's merge merges every layer and leaves edit mode.
    Row(3)->doMergeDown();
    EXPECT_EQ(session.Layers()->GetCount(), 4); // a tenth of a second later
    session.Pass(0.2);
    EXPECT_EQ(session.Layers()->GetCount(), 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_FALSE(screen->IsEditing());
}

TEST_F(LayersScreen, TheAddSheetOffersNewDuplicateAndPictureLayersCancelLast)
{
    Open(1);
    session.Tap(screen->bAdd);
    CModalTestDriver driver(session.Window());
    ASSERT_NE(driver.Top(), nullptr);
    const auto& list = screen->AddList();
    ASSERT_EQ(list.size(), 4u); // no camera entry
    EXPECT_EQ(list[2].second, ResourceIds::kTextLayerFromPhoto);
    EXPECT_EQ(list.back().second, ResourceIds::kTextCancel);
    EXPECT_EQ(driver.Top()->CancelButtonIndex(), 3);

    struct Case {
        int32_t button;
        int32_t layers;
    };
    const Case cases[] = { { 3, 1 }, { 0, 2 }, { 1, 3 } }; // cancel, new, duplicate
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        if (!driver.Top())
            session.Tap(screen->bAdd);
        ASSERT_TRUE(driver.PressButton(c.button));
        session.Pass(0.5);
        EXPECT_EQ(session.Layers()->GetCount(), c.layers);
        ExpectRowsMatchEngine();
        EXPECT_EQ(screen->tableLayers->SelectedRow().row, c.layers - 1 - session.Layers()->GetCurrent());
    }
}

TEST_F(LayersScreen, PicturesBecomeLayersAndBadOnesChangeNothing)
{
    Open(1);
    const std::string data = std::getenv("PX_TEST_DATA") ? std::getenv("PX_TEST_DATA") : "tests/data";
    const std::string broken = home.File("broken.png");
    std::ofstream(broken) << "\x89PNG\r\n\x1a\n not really";
    struct Case {
        std::string path;
        int32_t layers;
        bool told;
    };
    const Case cases[] = {
        { home.Path(), 1, true }, // a folder
        { broken, 1, true },
        { home.File("missing.png"), 1, true },
        { data + "/widgets/swirl.png", 2, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        sink.reports.clear();
        const int32_t result = screen->addLayerFromPicture(c.path);
        EXPECT_EQ(result == kResultOK, !c.told);
        EXPECT_EQ(session.Layers()->GetCount(), c.layers);
        EXPECT_EQ(!sink.reports.empty(), c.told);
        if (c.told)
            ExpectRowsMatchEngine();
    }
    // A picture taken goes back to the painting.
    session.Pass(1.0);
    EXPECT_EQ(session.stack->Depth(), 1);
}

TEST_F(LayersScreen, ThePhotoEntryListsThePicturesAndDroppedFiles)
{
    Open(1);
    CModalTestDriver driver(session.Window());
    // No pictures yet: the painter is told so, and nothing changes.
    session.Tap(screen->bAdd);
    ASSERT_TRUE(driver.PressButton(2));
    session.Pass(0.5);
    EXPECT_EQ(driver.Top(), nullptr);
    EXPECT_FALSE(sink.reports.empty());
    EXPECT_EQ(session.Layers()->GetCount(), 1);

    // A dropped picture is offered; taking it adds its layer and goes back to the painting.
    const std::string data = std::getenv("PX_TEST_DATA") ? std::getenv("PX_TEST_DATA") : "tests/data";
    ASSERT_EQ(session.views.Services()->AcceptDroppedFile(data + "/widgets/swirl.png"), kResultOK);
    session.Tap(screen->bAdd);
    ASSERT_TRUE(driver.PressButton(2));
    session.Pass(0.5);
    ASSERT_NE(driver.Top(), nullptr);
    ASSERT_EQ(driver.Top()->ButtonCount(), 2); // the picture, then cancel
    EXPECT_EQ(driver.Top()->Button(0)->CurrentTitle().ToUTF8(), "swirl.png");
    ASSERT_TRUE(driver.PressButton(0));
    session.Pass(1.0);
    EXPECT_EQ(session.Layers()->GetCount(), 2);
    EXPECT_EQ(session.stack->Depth(), 1);
}

// --- The rows against a small stand-in for the layer stack. ---

// A backbone with a few layers' opacity and visibility that records the opacity it is told.
class FewLayers : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (!data)
            return 0;
        if (id == ResourceIds::kMsgLayerCount && !set) {
            *reinterpret_cast<int32_t*>(data) = static_cast<int32_t>(opacity.size());
            return 0;
        }
        auto* record = reinterpret_cast<LayerValueRecord*>(data);
        const bool value = id == ResourceIds::kMsgLayerOpacity || id == ResourceIds::kMsgLayerVisibility;
        if (!value || record->nIndex < 0 || record->nIndex >= static_cast<int32_t>(opacity.size()))
            return 0;
        float& field = (id == ResourceIds::kMsgLayerOpacity ? opacity : visibility)[record->nIndex];
        if (set) {
            (id == ResourceIds::kMsgLayerOpacity ? toldOpacity : toldVisibility).push_back(record->value.f);
            field = record->value.f;
        } else {
            record->value.f = field;
        }
        return 0;
    }
    std::vector<float> opacity { 1.0f, 0.5f };
    std::vector<float> visibility { 1.0f, 0.5f };
    std::vector<float> toldOpacity;
    std::vector<float> toldVisibility;
};

// The screen appears with a thumbnail in every row in sight, each its layer's whole preview scaled,
// a layer changed in a patch since the screen last showed it included; the rows that were in sight
// only before the table scrolled to the current layer's row leave their layers' previews stale.
TEST_F(LayersScreen, RowsInSightShowWholeThumbnailsAndNoOtherPreviewIsRebuilt)
{
    constexpr int32_t kLayers = 28;
    session.MakeLayers(kLayers);
    session.Layers()->SetCurrentLayer(0); // the bottom row: the table scrolls to it
    auto layerAt = [this](int32_t index) { return dynamic_cast<CLayer*>(session.Layers()->GetLayerAt(index)); };
    auto checkRows = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(Rows(), kLayers);
        int32_t inSight = 0;
        for (int32_t row = 0; row < kLayers; ++row) {
            SCOPED_TRACE(row);
            const int32_t index = kLayers - 1 - row;
            CLayer* paint = layerAt(index);
            ASSERT_NE(paint, nullptr);
            PXiPhone_LayerCell* cell = Row(row);
            if (!cell) {
                EXPECT_FALSE(IsEmptyRect(paint->GetDirtyRect())) << "never in sight: its preview waits";
                continue;
            }
            ++inSight;
            EXPECT_TRUE(IsEmptyRect(paint->GetDirtyRect()));
            ASSERT_NE(cell->ImageView()->Image(), nullptr);
            // Asked again, nothing is stale: the layer's whole preview scaled.
            const std::shared_ptr<CImage> whole = screen->MakeThumbnail(index);
            ASSERT_NE(whole, nullptr);
            EXPECT_EQ(ImagePixels(cell->ImageView()->Image().get()), ImagePixels(whole.get()));
        }
        EXPECT_GT(inSight, 1);
        EXPECT_LE(2 * inSight, kLayers) << "the rows in sight at the top must be scrolled away for this test";
        EXPECT_NE(Row(kLayers - 1), nullptr) << "the current layer's row is in sight";
    };
    screen = session.Open();
    checkRows("first open");

    // A patch painted on the bottom layer while the painting shows, as a stroke leaves it.
    ASSERT_TRUE(session.stack->Pop(NavigationAnimation::None));
    session.Pass(0.5);
    CLayer* bottom = layerAt(0);
    const vCRect patch { 10, 10, 40, 30 };
    {
        CPaintCellNav nav(bottom->GetCellMap(), nullptr);
        const PaintCell cell { 0xFF3060C0u, 1, 0, 0 };
        for (int32_t y = patch.top; y < patch.bottom; ++y)
            for (int32_t x = patch.left; x < patch.right; ++x)
                nav.WriteCellAt(x, y, &cell);
    }
    bottom->AddDirtyRect(patch);
    screen = session.Open();
    checkRows("open again after a patch");
}

class LayerRow : public screentest::ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        SetBackboneTarget(&layers);
        auto made = std::make_unique<PXiPhone_LayersView>(&manager, nullptr);
        screen = made.get();
        ASSERT_TRUE(stack->Push(std::move(made), NavigationAnimation::None));
        Advance(0.5);
        top = dynamic_cast<PXiPhone_LayerCell*>(screen->tableLayers->CellForRow(IndexPath { 0, 0 }));
        ASSERT_NE(top, nullptr);
        ASSERT_EQ(top->getLayerIndex(), 1);
    }
    void TearDown() override
    {
        ScreenFixture::TearDown();
        SetBackboneTarget(&backbone);
    }
    // A finger on the track from one place to another, through the window.
    void Drag(int32_t fromX, int32_t toX, bool lift)
    {
        CButton* track = top->bSlider;
        const vCPoint a = track->ConvertTo(vCPoint { fromX, 12 }, &window);
        const vCPoint b = track->ConvertTo(vCPoint { toX, 12 }, &window);
        window.SendTouch(TouchPhase::Began, a);
        window.SendTouch(TouchPhase::Moved, b);
        if (lift)
            window.SendTouch(TouchPhase::Ended, b);
    }
    int32_t GripOffset() { return top->ivGrip->Frame().left - top->bSlider->Frame().left; }

    FewLayers layers;
    PXiPhone_LayersView* screen { nullptr };
    PXiPhone_LayerCell* top { nullptr };
};

TEST_F(LayerRow, TheGripPinsAtTheEndsAndTheOpacityChangesOnlyOnLift)
{
    // The track is 200 points with a 20-point grip: the grip travels 180 points.
    EXPECT_EQ(GripOffset(), 90); // opacity 0.5
    EXPECT_EQ(top->lOpacityValue->Text().ToUTF8(), "50%");
    struct Case {
        int32_t from, to;
        bool lift;
        int32_t grip;
        const char* label;
        std::vector<float> told;
    };
    const Case cases[] = {
        { 100, -300, false, 0, "0%", {} }, // past the left end, still down: nothing told
        { 100, 900, true, 180, "100%", { 1.0f } }, // past the right end, lifted
        { 100, 900, true, 180, "100%", {} }, // the same opacity again: not told
        { 100, 55, true, 45, "25%", { 0.25f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        layers.toldOpacity.clear();
        Drag(c.from, c.to, c.lift);
        EXPECT_EQ(GripOffset(), c.grip);
        EXPECT_EQ(top->lOpacityValue->Text().ToUTF8(), c.label);
        EXPECT_EQ(layers.toldOpacity, c.told);
        if (!c.lift)
            window.SendTouch(TouchPhase::Cancelled, vCPoint { 0, 0 });
    }
}

TEST_F(LayerRow, AHalfVisibilityShowsTheClosedEyeAndTogglesToHalf)
{
    EXPECT_EQ(top->bVisible->Tag(), 0);
    Tap(top->bVisible);
    EXPECT_EQ(layers.toldVisibility, std::vector<float> { 0.5f });
    EXPECT_EQ(top->bVisible->Tag(), 0);
}

class LayersWithoutManager : public screentest::ScreenFixture { };

TEST_F(LayersWithoutManager, ShowsNoRowsAndDoesNothing)
{
    auto made = std::make_unique<PXiPhone_LayersView>(nullptr, nullptr);
    PXiPhone_LayersView* screen = made.get();
    ASSERT_TRUE(stack->Push(std::move(made), NavigationAnimation::None));
    Advance(0.5);
    EXPECT_EQ(screen->tableLayers->NumberOfRows(0), 0);
    EXPECT_EQ(screen->layerIndexFromRowIndex(0), -1);
    Tap(screen->bAdd);
    EXPECT_EQ(CModalTestDriver(window).Top(), nullptr);
    screen->deleteLayer(0);
    screen->mergeAllLayers();
    EXPECT_TRUE(backbone.notices.empty());
}

} // namespace
