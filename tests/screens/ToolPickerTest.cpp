// The tool picker in the whole application on a headless screen: the real backbone and its tools, the
// real interface manager with the built-in presets installed, the painting screen in the view layer
// over the main window, touches through the window's routing and the run loop's manual clock. Only the
// preview canvas is a stand-in that counts its renders.
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PXiPhone_ToolPod.h>
#include <screens/PaintingScreenStack.h>
#include <screens/ScreenClasses.h>

#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <imaging/CImage.h>
#include <ui/managers/CPX3PresetManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>
#include <ui/views/ViewImages.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/screens/PaintingScreenSession.h>
#include <tests/screens/ScreenFixture.h>
#include <tests/support/TempDir.h>
#include <tests/ui/views/LabelFit.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace wholeapp;

namespace {

// A preview canvas that renders a 4 x 4 dab and notes the tools it is pointed at.
class CountingPreview : public PXiPhone_PreviewCanvas {
public:
    void SelectTool(int32_t toolId) override { tools.push_back(toolId); }
    int32_t RenderBrushSizePreview(ViewImage* out) override
    {
        ++renders;
        if (backbone && backbone->GetCurrentTool())
            sizes.push_back(backbone->GetCurrentTool()->GetSize());
        *out = AdoptViewImage(PXNew<CImage>(4, 4));
        return kResultOK;
    }
    std::vector<int32_t> tools;
    std::vector<float> sizes; // the tool's size at each render
    int32_t renders { 0 };
    CHCRBackbone* backbone { nullptr };
};

// The whole application with the painting screen over its main window, as the program shows it.
class PickerSession : public WholeSession {
public:
    explicit PickerSession(const std::string& home, bool withManager = true, float scale = 1.0f)
        : WholeSession(home)
        , views(display, "")
    {
        if (!wholeapp::StartScreens(result, views))
            return;
        manager = withManager ? dynamic_cast<CPX3UIManager*>(app.GetUIManager()) : nullptr;
        auto made = std::make_unique<PXiPhone_CanvasView>(manager, &views.DocumentLock(), nullptr, scale);
        screen = made.get();
        preview.backbone = Backbone();
        screen->SetToolPickerFactory([this] { return PXiPhone_ToolPicker::Create(screen, nullptr); });
        screen->SetPreviewCanvas(&preview);
        stack = ShowPaintingScreen(*views.Window(), std::move(made));
    }
    ~PickerSession() { stack.reset(); } // before the views, which go before the main window closes

    CViewWindow& Window() { return *views.Window(); }
    PXiPhone_ToolPicker* Picker() { return dynamic_cast<PXiPhone_ToolPicker*>(screen->toolPicker()); }
    // Time passes: the clock moves and what falls due runs.
    void Pass(double seconds)
    {
        display.AdvanceTime(seconds);
        display.Loop().RunPending();
    }
    vCPoint Centre(CView* view) { return screentest::CentreOf(view, nullptr); }
    void Tap(CView* view) { screentest::TapCentre(Window(), view, nullptr); }
    // Opens the picker with a tap of the tool pod.
    PXiPhone_ToolPicker* Open()
    {
        Tap(screen->podTools);
        Pass(0.5); // the fade ends
        return Picker();
    }
    int32_t ToolId()
    {
        CToolBase* tool = Backbone() ? Backbone()->GetCurrentTool() : nullptr;
        return tool ? tool->GetToolID() : -1;
    }
    float Size()
    {
        CToolBase* tool = Backbone() ? Backbone()->GetCurrentTool() : nullptr;
        return tool ? tool->GetSize() : -1.0f;
    }
    void SetSize(float size) { Backbone()->GetCurrentTool()->SetSize(size); }
    // The current tool's preset collection.
    CPX3ResourceCollection* Presets(int32_t tool)
    {
        return manager->GetPresets()->GetPresetCollection(CPX3UIManager::CommandFromToolType(tool), 1);
    }

    CMainViewWindow views;
    CPX3UIManager* manager { nullptr };
    PXiPhone_CanvasView* screen { nullptr };
    CountingPreview preview;
    std::unique_ptr<CNavigationController> stack;
};

class ToolPicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(session.result, kResultOK);
        ASSERT_NE(session.manager, nullptr);
        picker = session.Open();
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(picker->LayoutProblems().empty()) << picker->LayoutProblems();
        ASSERT_EQ(picker->Alpha(), 1.0f);
    }
    CView* Tagged(int32_t tag) { return picker->ViewWithTag(tag); }
    CView* Preset(CView* drawer, int32_t index)
    {
        return drawer->ViewWithTag(PXiPhone_ToolPicker::kFirstPresetTag + index);
    }
    int32_t ArrowCentre(CView* arrow) { return arrow->Frame().left + arrow->Frame().Width() / 2; }
    std::string Text(CLabel* label) { return label->Text().ToUTF8(); }

    TempDir home;
    PickerSession session { home.Path() };
    PXiPhone_ToolPicker* picker { nullptr };
};

} // namespace

TEST(ToolPickerGeometry, RowsHighlightsAndArrowsFollowTheCommandTable)
{
    // Every tool of the engine: the four of row 1 by their commands, every other one in row 2.
    for (int32_t tool = 4900; tool <= 4923; ++tool) {
        const int32_t command = CPX3UIManager::CommandFromToolType(tool);
        const bool rowOne = tool == ResourceIds::kToolOilBrush || tool == ResourceIds::kToolPaletteKnife
            || tool == ResourceIds::kToolPaintTube || tool == ResourceIds::kToolFill;
        EXPECT_EQ(PXiPhone_ToolPicker::RowForCommand(command), rowOne ? 1 : 2) << tool;
    }
    EXPECT_EQ(PXiPhone_ToolPicker::RowForCommand(-1), 2);
    const int32_t highlights[] = { 11, 84, 158, 231 };
    const int32_t arrows[] = { 50, 123, 197, 270 };
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(PXiPhone_ToolPicker::HighlightX(k), highlights[k]);
        EXPECT_EQ(PXiPhone_ToolPicker::ArrowCentreX(k), arrows[k]);
    }
}

TEST(ToolPickerSize, APositionBecomesASizeWithinZeroToOne)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double start, dragStart, x;
        float size;
    };
    const Case cases[] = {
        { 0.25, 0, 50.9, 0.75f }, // the difference is truncated to 50 points before it is scaled
        { 0.25, 100, 150.9, 0.75f }, // the same drag elsewhere on the strip
        { 0.25, 0, -50.9, 0.0f }, // leftward: 0.25 - 0.50, held at 0
        { 0.5, 0, -10000, 0.0f }, // far left
        { 0.5, 0, 10000, 1.0f }, // far right
        { 0.5, 10, 10.99, 0.5f }, // less than a point
        { nan, 0, 30, 0.3f }, // a NaN start counts as 0
        { 0.4, 0, nan, 0.4f }, // a NaN position is no drag
        { 0.4, nan, 10, 0.4f },
        { 0.4, 0, inf, 1.0f },
        { 0.4, 0, -inf, 0.0f },
        { 7.0, 0, 0, 1.0f }, // a start beyond the range is held to it first
        { -3.0, 0, 20, 0.2f },
    };
    for (const Case& c : cases) {
        const float size = PXiPhone_BrushSizeDragView::SizeAfterDrag(c.start, c.dragStart, c.x);
        EXPECT_NEAR(size, c.size, 1e-6f) << c.start << " from " << c.dragStart << " to " << c.x;
        EXPECT_TRUE(size >= 0.0f && size <= 1.0f);
    }
}

TEST(ToolPickerLabel, TheToolsTextThenItsRememberedPreset)
{
    CPX3ResourceCollection withPreset;
    withPreset.SetCurrentItemPath(vCString(u"/presets/Pencil/Soft 6B.pxp"));
    CPX3ResourceCollection withoutPreset;
    const vCString missing(u"%%12345%%"); // the string table's answer for a missing text
    struct Case {
        const vCString text;
        const CPX3ResourceCollection* collection;
        const char16_t* label;
    };
    const Case cases[] = {
        { vCString(u"Pencil"), &withPreset, u"Pencil: Soft 6B" }, { missing, &withPreset, u": Soft 6B" },
        { vCString(u"Pencil"), &withoutPreset, u"Pencil: " }, { vCString(u"Pencil"), nullptr, u"Pencil" },
        { missing, nullptr, u"" }, { vCString(u"%"), nullptr, u"%" }, // one per cent sign is a text of its own
    };
    for (const Case& c : cases)
        EXPECT_EQ(PXiPhone_ToolPicker::NameLabelText(c.text, c.collection).ToUTF8(), vCString(c.label).ToUTF8());
}

TEST_F(ToolPicker, EachToolTagSelectsItsToolThroughItsCommandAndLaysOutItsRow)
{
    struct Case {
        int32_t tag;
        int32_t tool;
        int32_t row;
        int32_t highlightX;
        const char* name;
    };
    // The first showing applies the oil brush's first preset and names it.
    EXPECT_EQ(Text(picker->toolType), "Oil Brush: Soft Blender");
    const Case cases[] = {
        { 107, ResourceIds::kToolFill, 1, 231, "Fill" },
        { 102, ResourceIds::kToolPencil, 2, 11, "Pencil" },
        { 101, ResourceIds::kToolPaletteKnife, 1, 84, "Knife" },
        { 104, ResourceIds::kToolInkPen, 2, 84, "Ink Pen" },
        { 103, ResourceIds::kToolPaintTube, 1, 158, "Tube" },
        { 105, ResourceIds::kToolPastel, 2, 158, "Pastel" },
        { 106, ResourceIds::kToolEraser, 2, 231, "Eraser" },
        { 100, ResourceIds::kToolOilBrush, 1, 11, "Oil Brush" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* button = Tagged(c.tag);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(dynamic_cast<CControl*>(button)->IsEnabled());
        session.Tap(button);
        session.Pass(0.5);
        EXPECT_EQ(session.ToolId(), c.tool);
        // The pod follows the engine's tool-changed notice.
        EXPECT_EQ(session.screen->podTools->IconTool(), c.tool);
        CView* shown = c.row == 1 ? picker->toolSelected1 : picker->toolSelected2;
        CView* other = c.row == 1 ? picker->toolSelected2 : picker->toolSelected1;
        EXPECT_EQ(shown->Alpha(), 1.0f);
        EXPECT_EQ(shown->Frame().left, c.highlightX);
        EXPECT_EQ(other->Alpha(), 0.0f);
        // The tool's drawer opens under its row; row 2 takes the place of the drawer it does not use.
        EXPECT_EQ(picker->preset1->Alpha(), c.row == 1 ? 1.0f : 0.0f);
        EXPECT_EQ(picker->preset2->Alpha(), c.row == 1 ? 0.0f : 1.0f);
        const CView* place = c.row == 1 ? picker->preset2 : picker->preset1;
        EXPECT_EQ(picker->rank2->Frame().top, place->Frame().top);
        // The first preset of a tool without a remembered one is applied; the label names both.
        EXPECT_TRUE(Text(picker->toolType).starts_with(std::string(c.name) + ": ")) << Text(picker->toolType);
        EXPECT_GT(Text(picker->toolType).size(), std::string(c.name).size() + 2) << Text(picker->toolType);
        CView* drawer = c.row == 1 ? picker->preset1 : picker->preset2;
        EXPECT_EQ(ArrowCentre(c.row == 1 ? picker->presetArrow1 : picker->presetArrow2), 50);
        // Two built-in presets each, with their icons; the other places stay empty.
        for (int32_t i = 0; i < PXiPhone_ToolPicker::kPresetSlots; ++i) {
            auto* preset = dynamic_cast<CButton*>(Preset(drawer, i));
            ASSERT_NE(preset, nullptr);
            EXPECT_EQ(preset->Alpha(), i < 2 ? 1.0f : 0.0f) << i;
            if (i < 2)
                EXPECT_NE(preset->CurrentBackgroundImage(), nullptr) << i;
        }
    }
}

TEST_F(ToolPicker, APresetMovesTheArrowNamesItselfAndKeepsTheBrushSize)
{
    // The pencil's drawer with a third preset: the pencil's own settings saved without an icon.
    session.Tap(Tagged(102));
    session.Pass(0.5); // the rows settle
    CPX3ResourceCollection* presets = session.Presets(ResourceIds::kToolPencil);
    ASSERT_NE(presets, nullptr);
    CPX3ResourceCategory* category = presets->GetCategory(0);
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->GetItemCount(), 2);
    vCString first;
    category->GetItem(0)->GetFullPath(first);
    const std::filesystem::path saved = std::filesystem::path(first.ToUTF8()).parent_path() / "Tinted Copy.pxp";
    {
        vCFile file;
        ASSERT_EQ(kResultOK, file.Open(saved.string(), vCFile::kModeWrite));
        CPX3ToolPreset preset;
        ASSERT_EQ(kResultOK, preset.WriteToStream(&file, nullptr));
        ASSERT_EQ(kResultOK, file.Close());
    }
    (void)category->Scan(0);
    session.Tap(Tagged(102)); // the pencil again: the drawer is filled anew
    session.Pass(0.5);
    ASSERT_EQ(Preset(picker->preset2, 2)->Alpha(), 1.0f);
    // Without an icon it shows the picture for a preset without one; the built-in ones show their own.
    const ViewImage none = ViewImageNamed("PXIP_NoPreset", 1);
    ASSERT_NE(none, nullptr);
    const auto icon
        = [&](int32_t i) { return dynamic_cast<CButton*>(Preset(picker->preset2, i))->CurrentBackgroundImage(); };
    ASSERT_NE(icon(0), nullptr);
    ASSERT_NE(icon(2), nullptr);
    EXPECT_NE(icon(0)->Width(), none->Width()); // the built-in icons are drawn at twice the size
    EXPECT_EQ(icon(2)->Width(), none->Width());
    EXPECT_EQ(icon(2)->Height(), none->Height());

    struct Case {
        int32_t index;
        int32_t arrowCentre;
        const char* label;
    };
    const Case cases[] = {
        { 2, 197, "Pencil: Tinted Copy" }, { 1, 123, "Pencil: Soft 6B" },
        { 0, 50, "Pencil: Sharp HB" }, // this one carries a size of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        session.SetSize(0.33f);
        session.Tap(Preset(picker->preset2, c.index));
        session.Pass(0.5);
        EXPECT_EQ(ArrowCentre(picker->presetArrow2), c.arrowCentre);
        EXPECT_EQ(Text(picker->toolType), c.label);
        EXPECT_EQ(session.Size(), 0.33f); // the preset never changes the size
        EXPECT_EQ(Text(picker->toolSize), "33%");
        EXPECT_EQ(picker->LastPresetFailure(), kResultOK);
    }
    // A place past the drawer's presets does nothing: the arrow stays.
    picker->activatePresetWithIndex(3, true);
    EXPECT_EQ(ArrowCentre(picker->presetArrow2), 50);
    // The preset is remembered: the next showing applies it again and points at it.
    session.Tap(Preset(picker->preset2, 1));
    picker->closePicker();
    session.Pass(0.5);
    session.Tap(session.screen->podTools);
    session.Pass(0.5);
    EXPECT_EQ(picker->Alpha(), 1.0f);
    EXPECT_EQ(ArrowCentre(picker->presetArrow2), 123);
    EXPECT_EQ(Text(picker->toolType), "Pencil: Soft 6B");
}

TEST_F(ToolPicker, TheStripDragsTheSizeAndRendersThePreviewAtMostEvery20Ms)
{
    CView* strip = Tagged(PXiPhone_ToolPicker::kStripTag);
    ASSERT_EQ(strip, picker->brushSize);
    const vCPoint start = session.Centre(strip);
    // The oil brush keeps a size of at least 0.01 of its own; the label shows the dragged size.
    struct Case {
        float from;
        int32_t dx;
        const char* label;
        float engineSize;
    };
    const Case cases[] = {
        { 0.25f, 50, "75%", 0.75f },
        { 0.25f, -1000, "0%", 0.01f },
        { 0.25f, 1000, "100%", 1.0f },
        { 0.5f, -7, "43%", 0.43f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        session.SetSize(c.from);
        session.Window().SendTouch(TouchPhase::Began, start);
        session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x + c.dx, start.y });
        session.Window().SendTouch(TouchPhase::Ended, vCPoint { start.x + c.dx, start.y });
        EXPECT_NEAR(session.Size(), c.engineSize, 1e-6f);
        EXPECT_EQ(Text(picker->toolSize), c.label);
        session.Pass(0.05);
    }

    // Two moves within 20 ms set the size twice and render once; the next after 20 ms renders again.
    session.Pass(0.05);
    session.SetSize(0.5f);
    const int32_t before = session.preview.renders;
    session.Window().SendTouch(TouchPhase::Began, start);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x + 10, start.y });
    EXPECT_NEAR(session.Size(), 0.6f, 1e-6f);
    session.Pass(0.019);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x + 20, start.y });
    EXPECT_NEAR(session.Size(), 0.7f, 1e-6f);
    EXPECT_EQ(Text(picker->toolSize), "70%");
    EXPECT_EQ(session.preview.renders, before + 1);
    session.Pass(0.001);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x + 30, start.y });
    EXPECT_EQ(session.preview.renders, before + 2);
    // The throttle is the strip's own: reset, the next move renders at once.
    picker->brushSize->ResetThrottle();
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { start.x + 31, start.y });
    EXPECT_EQ(session.preview.renders, before + 3);
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { start.x + 31, start.y });
    EXPECT_NE(picker->brushSize->PreviewImage(), nullptr);
    // The preview canvas was pointed at the painting's tool.
    ASSERT_FALSE(session.preview.tools.empty());
    EXPECT_EQ(session.preview.tools.back(), session.ToolId());
}

TEST_F(ToolPicker, APodDragSizesOnTheStripAndPicksWhereItIsReleased)
{
    CView* pod = session.screen->podTools;
    CView* strip = picker->brushSize;
    const vCPoint onPod = session.Centre(pod);
    const vCPoint onStrip = session.Centre(strip);
    // Closed, the picker shows again on the drag's press.
    picker->closePicker();
    session.Pass(0.5);
    session.SetSize(0.2f);
    session.Window().SendTouch(TouchPhase::Began, onPod);
    EXPECT_EQ(picker->Alpha(), 1.0f);
    // Onto the strip: the size drag starts where the finger came in, then follows it.
    session.Window().SendTouch(TouchPhase::Moved, onStrip);
    EXPECT_TRUE(picker->hasDraggedSize());
    EXPECT_TRUE(picker->hideOnDragEnd());
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { onStrip.x + 30, onStrip.y });
    EXPECT_NEAR(session.Size(), 0.5f, 1e-6f);
    // Off the strip and back: a new drag from the point of re-entry.
    session.Window().SendTouch(TouchPhase::Moved, session.Centre(picker->toolType));
    EXPECT_FALSE(picker->hasDraggedSize());
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { onStrip.x - 40, onStrip.y });
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { onStrip.x - 30, onStrip.y });
    EXPECT_NEAR(session.Size(), 0.6f, 1e-6f);
    // Released over the eraser: it is picked and the picker fades out.
    session.Window().SendTouch(TouchPhase::Ended, session.Centre(Tagged(106)));
    session.Pass(0.5);
    EXPECT_EQ(session.ToolId(), ResourceIds::kToolEraser);
    EXPECT_EQ(picker->Alpha(), 0.0f);
    EXPECT_FALSE(picker->hideOnDragEnd());

    struct Case {
        const char* where;
        vCPoint release;
        float alpha;
    };
    const Case cases[] = {
        { "the header", session.Centre(Tagged(900)), 0.0f },
        { "the panel's plate", picker->controlContainer->ConvertTo(vCPoint { 300, 340 }, nullptr), 0.0f },
        { "the strip", onStrip, 0.0f },
        { "the canvas beside the panel", vCPoint { 900, 300 }, 1.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        session.Window().SendTouch(TouchPhase::Began, onPod);
        session.Window().SendTouch(TouchPhase::Moved, vCPoint { onPod.x, onPod.y - 100 });
        session.Window().SendTouch(TouchPhase::Ended, c.release);
        session.Pass(0.5);
        EXPECT_EQ(picker->Alpha(), c.alpha);
        if (picker->Alpha() != 0.0f) {
            picker->closePicker();
            session.Pass(0.5);
        }
    }
}

TEST_F(ToolPicker, ThePanelSitsAboveTheToolbarOrOnTheBottomEdgeAndThePickerIsAsHighAsTheScreen)
{
    const int32_t height = session.screen->View()->Bounds().Height();
    const int32_t toolbar = session.screen->m_pToolbar->Frame().Height();
    for (bool shown : { false, true }) {
        SCOPED_TRACE(shown ? "toolbar shown" : "toolbar hidden");
        picker->closePicker();
        session.screen->setToolbarVisibility(shown);
        session.Pass(0.5);
        session.Tap(session.screen->podTools);
        session.Pass(0.5);
        EXPECT_EQ(picker->Alpha(), 1.0f);
        EXPECT_EQ(picker->Frame().Height(), height);
        EXPECT_EQ(picker->controlContainer->Frame().bottom, shown ? height - toolbar : height);
        // The canvas beside the panel still takes its touches.
        EXPECT_EQ(picker->HitTestView(vCPoint { picker->Frame().Width() / 2, 10 }), nullptr);
    }
}

// On a screen of scale 2 the preview shows the brush at its size in points: half the tool's size for
// the render only.
TEST(ToolPickerAtScale2, ThePreviewIsRenderedAtTheSizeInPointsAndTheSizeRestored)
{
    TempDir home;
    PickerSession session(home.Path(), true, 2.0f);
    ASSERT_EQ(session.result, kResultOK);
    PXiPhone_ToolPicker* picker = session.Open();
    ASSERT_NE(picker, nullptr);
    session.SetSize(0.5f);
    session.preview.sizes.clear();
    const vCPoint strip = session.Centre(picker->brushSize);
    session.Window().SendTouch(TouchPhase::Began, strip);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { strip.x + 30, strip.y });
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { strip.x + 30, strip.y });
    EXPECT_EQ(session.preview.sizes, (std::vector<float> { 0.4f }));
    EXPECT_NEAR(session.Size(), 0.8f, 1e-6f);
    EXPECT_EQ(picker->toolSize->Text().ToUTF8(), "80%");
}

// The header names every tool with each of its presets inside its label at scale 1 and 2: the longest
// built-in name whole, and a painter's preset with a long name shrunk or ended in an ellipsis, never cut
// at the label's edge.
TEST(ToolPickerHeader, EveryToolAndPresetNameFitsTheHeader)
{
    for (const float scale : { 1.0f, 2.0f }) {
        SCOPED_TRACE(scale);
        TempDir home;
        PickerSession session(home.Path(), true, scale);
        ASSERT_EQ(session.result, kResultOK);
        PXiPhone_ToolPicker* picker = session.Open();
        ASSERT_NE(picker, nullptr);
        // A painter's oil-brush preset with a long name beside the built-in ones.
        CPX3ResourceCategory* category = session.Presets(ResourceIds::kToolOilBrush)->GetCategory(0);
        ASSERT_NE(category, nullptr);
        vCString first;
        category->GetItem(0)->GetFullPath(first);
        const std::string longName = "Soft Blender for Evening Skies over the Harbour";
        {
            vCFile file;
            const auto path = std::filesystem::path(first.ToUTF8()).parent_path() / (longName + ".pxp");
            ASSERT_EQ(kResultOK, file.Open(path.string(), vCFile::kModeWrite));
            CPX3ToolPreset preset;
            ASSERT_EQ(kResultOK, preset.WriteToStream(&file, nullptr));
            ASSERT_EQ(kResultOK, file.Close());
        }
        (void)category->Scan(0);
        std::string longest;
        bool painters = false;
        for (int32_t tag = 100; tag <= 107; ++tag) {
            session.Tap(picker->ViewWithTag(tag));
            session.Pass(0.5);
            CView* drawer = picker->preset1->Alpha() == 1.0f ? picker->preset1 : picker->preset2;
            for (int32_t i = 0; i < PXiPhone_ToolPicker::kPresetSlots; ++i) {
                CView* preset = drawer->ViewWithTag(PXiPhone_ToolPicker::kFirstPresetTag + i);
                if (!preset || preset->Alpha() != 1.0f)
                    continue;
                session.Tap(preset);
                session.Pass(0.5);
                const std::string text = picker->toolType->Text().ToUTF8();
                SCOPED_TRACE(text);
                EXPECT_EQ(labelfit::TextCut(*picker->toolType), "");
                if (text.find(longName) != std::string::npos) {
                    painters = true;
                    continue;
                }
                EXPECT_EQ(labelfit::TextWhole(*picker->toolType), "");
                if (text.size() > longest.size())
                    longest = text;
            }
        }
        EXPECT_GE(longest.size(), std::string("Oil Brush: Soft Blender").size());
        EXPECT_TRUE(painters) << "the painter's preset was not offered";
    }
}

TEST(ToolPickerWithoutManager, TouchesChangeNothing)
{
    TempDir home;
    PickerSession session(home.Path(), false);
    ASSERT_EQ(session.result, kResultOK);
    PXiPhone_ToolPicker* picker = session.Open();
    ASSERT_NE(picker, nullptr);
    const int32_t tool = session.ToolId();
    const float size = session.Size();
    session.Tap(picker->ViewWithTag(107));
    const vCPoint strip = session.Centre(picker->brushSize);
    session.Window().SendTouch(TouchPhase::Began, strip);
    session.Window().SendTouch(TouchPhase::Moved, vCPoint { strip.x + 40, strip.y });
    session.Window().SendTouch(TouchPhase::Ended, vCPoint { strip.x + 40, strip.y });
    EXPECT_EQ(picker->brushSize->startSize(), 0.5f);
    EXPECT_EQ(session.ToolId(), tool);
    EXPECT_EQ(session.Size(), size);
    EXPECT_TRUE(picker->toolType->Text().IsEmpty());
    EXPECT_TRUE(picker->toolSize->Text().IsEmpty());
    EXPECT_EQ(session.preview.renders, 0);
}

namespace {

// The painting screen over a backbone that makes no tools.
class ToolPickerWithoutTools : public screentest::ScreenFixture { };

} // namespace

// Every tool shows disabled, and picking one selects nothing.
TEST_F(ToolPickerWithoutTools, AToolTheEngineCannotMakeShowsDisabled)
{
    ASSERT_EQ(kResultOK, RegisterScreenClasses());
    screen->SetToolPickerFactory([this] { return PXiPhone_ToolPicker::Create(screen, nullptr); });
    Tap(screen->podTools);
    auto* picker = dynamic_cast<PXiPhone_ToolPicker*>(screen->toolPicker());
    ASSERT_NE(picker, nullptr);
    auto* fill = dynamic_cast<CControl*>(picker->ViewWithTag(107));
    ASSERT_NE(fill, nullptr);
    EXPECT_FALSE(fill->IsEnabled());
    const size_t before = backbone.notices.size();
    Tap(fill);
    picker->pickTool(*fill);
    EXPECT_EQ(backbone.Count(ResourceIds::kMsgSelectTool), 0);
    EXPECT_EQ(backbone.notices.size(), before);
}
