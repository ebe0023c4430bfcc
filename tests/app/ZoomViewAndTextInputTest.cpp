// The pinch preview view and the modal text entry, on the headless tablet screen with the main view
// controller and main window of the painting application in small.
#include <app/CanvasZoomView.h>
#include <app/TextInputController.h>
#include <foundation/ResultCode.h>

#include <tests/app/WindowTestSupport.h>

#include <imaging/CImage.h>
#include <resources/ResourceIds.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// An image whose every pixel is colour, with the top-left pixel marked.
void FillImage(CImage* image, uint32_t colour, uint32_t corner)
{
    void* pixels = nullptr;
    // ASSERT_EQ leaves just this helper when it fails, so the calling test would carry on with an
    // unfilled image.
    ASSERT_EQ(image->LockPixels(&pixels), kResultOK);
    // Rows are found by RowBytes, not by Width times four, so padding at the end of a row is
    // stepped over. The corner is written after the fill, which would otherwise overwrite it, and
    // needs an image of at least one pixel.
    for (int32_t y = 0; y < image->Height(); ++y) {
        auto* row
            = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * image->RowBytes());
        for (int32_t x = 0; x < image->Width(); ++x)
            row[x] = colour;
    }
    *static_cast<uint32_t*>(pixels) = corner;
    (void)image->UnlockPixels();
}

// The interface target's messages: id and the float its data points to.
class RecordingUI : public vCCmdTarget {
public:
    // The data word is taken as the address of a float and read during the call, so the sender's
    // value need not outlive it. A null word is stored as NAN, which equals nothing and so fails
    // an equality check. Both lists grow together: an id and its value share an index.
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        ids.push_back(id);
        values.push_back(data ? *reinterpret_cast<const float*>(data) : NAN);
        return 0;
    }
    std::vector<uint32_t> ids;
    std::vector<float> values;
};

// The turning and scaling part has a tolerance because it comes from rounded sines and cosines.
// The translation must be exactly zero: the place of the view is carried by its centre, not by its
// transform.
void ExpectNear(const host::Affine& t, const host::Affine& expected)
{
    EXPECT_NEAR(t.a, expected.a, 1e-5f);
    EXPECT_NEAR(t.b, expected.b, 1e-5f);
    EXPECT_NEAR(t.c, expected.c, 1e-5f);
    EXPECT_NEAR(t.d, expected.d, 1e-5f);
    EXPECT_EQ(t.tx, 0.0f);
    EXPECT_EQ(t.ty, 0.0f);
}

} // namespace

TEST(CanvasZoomView, PlacesScalesAndTurnsTheSnapshotAndIsShownOnlyDuringThePinch)
{
    struct Case {
        float screenScale;
        int32_t width, height; // snapshot pixels
        float rotation;
        host::Point offset; // pixels
        float scale;
        host::Rect bounds; // points
        host::Point centre; // points
    };
    const float quarter = static_cast<float>(std::numbers::pi / 2);
    // Bounds are the snapshot's pixels divided by the screen scale; the centre is half the pixel
    // size plus the offset, divided by the same scale. In the fifth row x is (1024 + 200) / 2 =
    // 612 and y is (768 + 100) / 2 = 434. The pinch scale moves neither, as the second row shows:
    // 512 + 100 = 612 at scale 0.5. The last row has odd sizes, so halves of a point must survive:
    // 301 / 2 = 150.5.
    const Case cases[] = {
        { 1, 1024, 768, 0, { 0, 0 }, 1, { 0, 0, 1024, 768 }, { 512, 384 } },
        { 1, 1024, 768, 0, { 100, -50 }, 0.5f, { 0, 0, 1024, 768 }, { 612, 334 } },
        { 1, 300, 200, quarter, { -20, 30 }, 2, { 0, 0, 300, 200 }, { 130, 130 } },
        { 2, 2048, 1536, 0.3f, { 0, 0 }, 1.25f, { 0, 0, 1024, 768 }, { 512, 384 } },
        { 2, 2048, 1536, -1.0f, { 200, 100 }, 3, { 0, 0, 1024, 768 }, { 612, 434 } },
        { 2, 301, 201, 0, { 1, 1 }, 1, { 0, 0, 150.5f, 100.5f }, { 75.75f, 50.75f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.screenScale << ", " << c.width << " x " << c.height
                                        << ", rotation " << c.rotation);
        // The screen scale is fixed when the rig is built, so each case needs its own.
        MainWindowRig rig(c.screenScale);
        CImage snapshot(c.width, c.height);
        ASSERT_TRUE(snapshot.IsValid());
        // Declared after the rig and the snapshot, the view is destroyed before both, while its
        // superview and its image still exist.
        CanvasZoomView view;
        rig.View()->AddSubview(&view);
        EXPECT_TRUE(view.IsHidden());

        // A previous pinch's transform and place do not leak into the next.
        view.SetTransform(host::Affine::Scaling(7, 7));
        view.StartZoom(&snapshot, c.rotation, c.offset, c.scale);
        EXPECT_FALSE(view.IsHidden());
        EXPECT_EQ(view.GetSnapshot(), &snapshot);
        EXPECT_EQ(view.Bounds(), c.bounds);
        EXPECT_NEAR(view.Center().x, c.centre.x, 1e-4f);
        EXPECT_NEAR(view.Center().y, c.centre.y, 1e-4f);
        // The expected matrix is the rotation times the pinch scale. For the quarter turn at scale
        // 2 it is about (0, 2, -2, 0).
        const float cs = std::cos(c.rotation), sn = std::sin(c.rotation);
        ExpectNear(view.Transform(), { c.scale * cs, c.scale * sn, -c.scale * sn, c.scale * cs, 0, 0 });

        // Moving on keeps the start's rotation; offset (0, 0) centres the snapshot on the middle of the
        // image in points, whatever the offset before.
        view.ContinueZoom({ 0, 0 }, 1.5f);
        EXPECT_FALSE(view.IsHidden());
        // For the 301 pixel wide snapshot at screen scale 2 this is 75.25, where the start with
        // offset 1 gave 75.75.
        EXPECT_NEAR(view.Center().x, static_cast<float>(c.width) / 2 / c.screenScale, 1e-4f);
        EXPECT_NEAR(view.Center().y, static_cast<float>(c.height) / 2 / c.screenScale, 1e-4f);
        ExpectNear(view.Transform(), { 1.5f * cs, 1.5f * sn, -1.5f * sn, 1.5f * cs, 0, 0 });

        view.EndZoom();
        EXPECT_TRUE(view.IsHidden());
    }
}

TEST(CanvasZoomView, WithoutASnapshotNothingIsShown)
{
    MainWindowRig rig;
    CanvasZoomView view;
    rig.View()->AddSubview(&view);
    CImage empty;
    // A null pointer and a default-constructed image both count as no snapshot. The cast gives the
    // braced list a single element type; a bare nullptr beside a CImage pointer would not compile.
    for (CImage* image : { static_cast<CImage*>(nullptr), &empty }) {
        view.StartZoom(image, 0, { 0, 0 }, 1);
        EXPECT_TRUE(view.IsHidden());
        view.ContinueZoom({ 10, 10 }, 2); // no snapshot: nothing to move, nothing breaks
        EXPECT_TRUE(view.IsHidden());
        view.EndZoom();
    }
}

TEST(CanvasZoomView, TouchesPassThroughToTheCanvas)
{
    MainWindowRig rig;
    ASSERT_EQ(rig.result, 0);
    CImage snapshot(1024, 768);
    CanvasZoomView view;
    rig.View()->AddSubview(&view);
    view.StartZoom(&snapshot, 0, { 0, 0 }, 1);
    ASSERT_FALSE(view.IsHidden());
    // The preview covers the whole screen, yet the main view is what a finger hits.
    EXPECT_EQ(rig.display.RootView().HitTest({ 500, 400 }), rig.View());
    rig.display.Down(1, { 500, 400 });
    rig.display.AdvanceTime(0.2);
    rig.display.Move(1, { 520, 410 });
    rig.display.Up(1, { 520, 410 });
    const std::vector<std::string> kinds = Kinds(rig.log);
    // Calling front or back on an empty vector is undefined, so an empty log has to stop the test
    // here. Just the first and last events are pinned; how many moves come between is left open.
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.front(), "down");
    EXPECT_EQ(kinds.back(), "up");
    view.EndZoom();
}

TEST(CanvasZoomView, DrawsTheSnapshotOnePixelPerScreenPixel)
{
    // Offsets and screen reads are both in pixels, so the same positions hold at both scales. At
    // scale 2 the centre is (32 + 100) / 2 = 66 points and the width 32 points, which puts the
    // left edge at 50 points, pixel 100 again.
    for (float s : { 1.0f, 2.0f }) {
        SCOPED_TRACE(s);
        MainWindowRig rig(s);
        ASSERT_EQ(rig.result, 0);
        CImage snapshot(64, 32);
        FillImage(&snapshot, 0xFF2060A0u, 0xFFE01010u);
        CanvasZoomView view;
        rig.View()->AddSubview(&view);
        // Offset (100, 50) pixels: the snapshot's top-left pixel lands at (100, 50) on the screen.
        view.StartZoom(&snapshot, 0, { 100, 50 }, 1);
        // The screen is read row by row, so pixel (x, y) is at y * width + x, with the width in
        // pixels rather than points.
        const int32_t width = rig.display.FrameWidth();
        std::vector<uint32_t> screen = rig.display.ReadScreen();
        EXPECT_EQ(screen[static_cast<size_t>(50 * width + 100)], 0xFFE01010u);
        EXPECT_EQ(screen[static_cast<size_t>(50 * width + 101)], 0xFF2060A0u);
        // The 64 x 32 snapshot covers x 100 to 163 and y 50 to 81. This is its last pixel; the
        // next two checks look just outside, diagonally below it and directly above the top-left
        // corner.
        EXPECT_EQ(screen[static_cast<size_t>(81 * width + 163)], 0xFF2060A0u);
        EXPECT_NE(screen[static_cast<size_t>(82 * width + 164)], 0xFF2060A0u);
        EXPECT_NE(screen[static_cast<size_t>(49 * width + 100)], 0xFF2060A0u);

        // Once the pinch ends the screen shows the window again.
        view.EndZoom();
        // The earlier vector still holds the old picture, so the screen must be read again. Pixel
        // (120, 60) lay inside the snapshot.
        screen = rig.display.ReadScreen();
        EXPECT_NE(screen[static_cast<size_t>(60 * width + 120)], 0xFF2060A0u);
    }
}

TEST(CanvasZoomView, EndZoomTellsTheInterfaceManagerWhenThereIsOne)
{
    MainWindowRig rig;
    CImage snapshot(16, 16);
    for (bool withUI : { false, true }) {
        SCOPED_TRACE(withUI);
        RecordingUI ui;
        // The interface target is global while the recorder lives for one pass. It is put back
        // before the checks below, so a failing ASSERT that leaves the test cannot leave a
        // dangling target behind.
        vCCmdTarget* saved = GetUITarget();
        SetUITarget(withUI ? &ui : nullptr);
        CanvasZoomView view;
        view.StartZoom(&snapshot, 0, { 0, 0 }, 1);
        view.ContinueZoom({ 3, 4 }, 2);
        // Starting and moving the pinch send nothing; the single message belongs to the end.
        EXPECT_TRUE(ui.ids.empty());
        view.EndZoom();
        EXPECT_TRUE(view.IsHidden());
        SetUITarget(saved);
        if (withUI) {
            ASSERT_EQ(ui.ids.size(), 1u);
            EXPECT_EQ(ui.ids[0], ResourceIds::kMsgZoomReadout);
            EXPECT_EQ(ui.values[0], -1.0f);
        } else {
            EXPECT_TRUE(ui.ids.empty());
        }
    }
}

namespace {

// The count tells no answer, one answer and a repeated answer apart; id and text keep the latest
// call.
struct Answers {
    int calls { 0 };
    uint32_t id { 0 };
    std::string text;
};

// The handler must point to an Answers. The text is copied into a std::string, so the checks do
// not depend on the dialog's string after the callback, and a null text stays distinct from an
// empty one.
void Answer(void* handler, uint32_t id, vCString* text)
{
    auto* answers = static_cast<Answers*>(handler);
    ++answers->calls;
    answers->id = id;
    answers->text = text ? text->ToUTF8() : "<null>";
}

vCString Str(const char* utf8)
{
    vCString s;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(kResultOK, s.SetFromUTF8(utf8));
    return s;
}

} // namespace

TEST(TextInputDialog, TheCallbackRunsOnceWithTheTextAfterTheFade)
{
    MainWindowRig rig;
    Answers answers;
    const vCString title = Str("Painting size"), prefix = Str("Width"), text = Str("1024"), postfix = Str("px");
    // The id 77 and the address of answers come back through the callback, which runs from
    // AdvanceTime; answers therefore has to live until the fade is over.
    ShowTextInputDialog(&title, &prefix, &text, &postfix, 1, &Answer, &answers, 77, 5, 6);
    TextInputController* dialog = TextInputController::GetPresented();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetView()->Superview(), rig.View());
    EXPECT_EQ(dialog->GetView()->Center(), (host::Point { 512, 384 }));
    EXPECT_EQ(dialog->labelTitle().ToUTF8(), "Painting size");
    EXPECT_EQ(dialog->labelPrefixText().ToUTF8(), "Width");
    EXPECT_EQ(dialog->textEdit().ToUTF8(), "1024");
    EXPECT_EQ(dialog->labelPostfixText().ToUTF8(), "px");
    EXPECT_TRUE(dialog->IsFieldFirstResponder());

    // The user edits; Return ends the editing: the field inserts nothing and the dialog goes at once.
    dialog->textEdit() = Str("1536");
    EXPECT_FALSE(dialog->textFieldShouldReturn());
    EXPECT_FALSE(dialog->IsFieldFirstResponder());
    // The view has already left the main view here, although the answer is still outstanding.
    EXPECT_EQ(rig.View()->Subviews().size(), 0u);
    // A second end while fading (the field's end action after its Return) does not answer twice.
    dialog->textEditEnd();
    // The two steps bracket the end of the fade: no answer after 0.4 seconds, one after 0.6 in
    // total.
    rig.display.AdvanceTime(0.4);
    EXPECT_EQ(answers.calls, 0);
    rig.display.AdvanceTime(0.2);
    EXPECT_EQ(answers.calls, 1);
    EXPECT_EQ(answers.id, 77u);
    EXPECT_EQ(answers.text, "1536");
    EXPECT_EQ(TextInputController::GetPresented(), nullptr);
    // More time passes to catch a late second answer from the repeated end above.
    rig.display.AdvanceTime(1);
    EXPECT_EQ(answers.calls, 1);
}

TEST(TextInputDialog, KeyboardAndEndingByLosingTheFocus)
{
    struct Case {
        int32_t numeric;
        int32_t keyboard;
    };
    // Zero gives keyboard 0 and any other tested value gives 2. The -3 shows that the flag is
    // compared with zero, not checked for being positive.
    for (const Case& c : { Case { 0, 0 }, Case { 1, 2 }, Case { -3, 2 } }) {
        SCOPED_TRACE(c.numeric);
        MainWindowRig rig;
        Answers answers;
        const vCString text = Str("abc");
        // Null labels leave the labels empty; the text is handed back as it stands.
        ShowTextInputDialog(nullptr, nullptr, &text, nullptr, c.numeric, &Answer, &answers, 3, 0, 0);
        TextInputController* dialog = TextInputController::GetPresented();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetKeyboardType(), c.keyboard);
        EXPECT_TRUE(dialog->labelTitle().IsEmpty());
        // Losing the focus is enough to end the editing; Return is not involved here.
        dialog->ResignFirstResponder();
        rig.display.AdvanceTime(TextInputController::kFadeSeconds);
        EXPECT_EQ(answers.calls, 1);
        // Letters come back unchanged even with the numeric flag set, so a caller that wants a
        // number has to check the text itself.
        EXPECT_EQ(answers.text, "abc");
    }
}

TEST(TextInputDialog, NothingWithoutAMainViewControllerOrCallback)
{
    {
        MainWindowRig rig;
        // The main view itself still exists, so the check for subviews below can show that nothing
        // was added to it. The rig's destructor clears the controller again, which does no harm.
        SetMainViewController(nullptr);
        Answers answers;
        const vCString text = Str("x");
        ShowTextInputDialog(&text, &text, &text, &text, 0, &Answer, &answers, 1, 0, 0);
        EXPECT_EQ(TextInputController::GetPresented(), nullptr);
        EXPECT_TRUE(rig.View()->Subviews().empty());
        rig.display.AdvanceTime(2);
        EXPECT_EQ(answers.calls, 0);
    }
    {
        // Without a callback the dialog still shows and closes.
        MainWindowRig rig;
        ShowTextInputDialog(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0);
        TextInputController* dialog = TextInputController::GetPresented();
        ASSERT_NE(dialog, nullptr);
        dialog->textFieldShouldReturn();
        // The time runs well past the fade, so the point where the answer would be given is
        // reached with a null callback.
        rig.display.AdvanceTime(1);
        EXPECT_EQ(TextInputController::GetPresented(), nullptr);
    }
}
