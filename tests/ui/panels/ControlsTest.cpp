// Controls bound to widgets of a small tree over the real interface manager: what the owner hears, when a
// click or the command runs, the button's highlight fade, and the push button's shared backgrounds, label
// fitting, highlight, press lock and tint.

#include <tests/ui/panels/PaneFixture.h>

#include <foundation/CResourcePool.h>
#include <foundation/CTimeStep.h>
#include <foundation/vCAppServices.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CImageBase.h>
#include <ui/panels/CPX2Control.h>
#include <ui/panels/CPX3PushButton.h>
#include <ui/panels/PaneResources.h>
#include <widgets/CImWidget.h>
#include <widgets/CMaskWidget.h>
#include <widgets/CTxWidget.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/vCImageList8.h>

using namespace panetest;

namespace {

// The interface manager that counts the commands it is asked to run.
class CountingManager : public CPX3UIManager {
public:
    using CPX3UIManager::CPX3UIManager;
    [[nodiscard]] int32_t ExecuteCommand(uint32_t command, PXMsgWord, PXMsgWord, vCCmdTarget*, int32_t) override
    {
        commands.push_back(command);
        return 0;
    }
    std::vector<uint32_t> commands;
};

class ControlsTest : public PaneFixture {
protected:
    void SetUp() override
    {
        PaneFixture::SetUp();
        counting = &Start<CountingManager>();
        root = PXNew<CBackdrop>();
        ASSERT_EQ(root->SetSize(400, 300, 0), kResultOK);
    }
    void TearDown() override
    {
        controls.clear();
        PXDelete(root);
        PaneFixture::TearDown();
    }
    // A widget of the tree at (x, y) with the given opacity, taking left presses.
    template<typename W = CWidget>
    W* AddWidget(uint32_t id, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t opacity)
    {
        auto* widget = PXNew<W>();
        widget->SetID(id);
        EXPECT_EQ(widget->SetVisible(1, 0), kResultOK);
        widget->SetOpctFlag(1);
        widget->AddMessageMask(CWidget::kMaskLeft, 0);
        EXPECT_EQ(widget->SetOpacity(opacity, 0), kResultOK);
        EXPECT_EQ(root->AddChild(widget, 0), kResultOK);
        EXPECT_EQ(widget->SetPosition(x, y, 0), kResultOK);
        EXPECT_EQ(widget->SetSize(w, h, 0), kResultOK);
        return widget;
    }
    template<typename C, typename... Args> C* Bind(CWidget* widget, int32_t id, Args... args)
    {
        auto control = std::make_unique<C>(args...);
        C* made = control.get();
        EXPECT_EQ(made->Bind(widget, &owner, 0, 0, id), kResultOK);
        controls.push_back(std::move(control));
        return made;
    }
    // A press at one point of the widget and the release at another, as the root hands them on.
    static void Click(CWidget* widget, vCPoint press, vCPoint release)
    {
        intptr_t handled = 0;
        EXPECT_EQ(widget->CallPointerHook(&handled, press, 0), 0);
        EXPECT_EQ(widget->CallPointerHook(&handled, release, 2), 0);
    }
    void Heartbeat() { (void)root->DispatchHeartbeat(); } // the controls' hooks answer 0
    void AdvanceTree(double ms)
    {
        clockUs += static_cast<uint64_t>(ms * 1000.0);
        m_clock.Set(clockUs);
        Heartbeat();
    }

    CountingManager* counting { nullptr };
    CBackdrop* root { nullptr };
    RecordingOwner owner;
    std::vector<std::unique_ptr<CPX2Control>> controls;
};

TEST_F(ControlsTest, APressAndItsReleaseReachTheOwnerAndOnlyAReleaseOverTheWidgetActs)
{
    struct Case {
        const char* what;
        int32_t command;
        vCPoint release;
        int32_t ownerAnswer; // to the pointer message
        int32_t clicks;
        int32_t commands;
    };
    const Case cases[] = {
        { "release over it, no command", -1, { 10, 10 }, 0, 1, 0 },
        { "release over it, a command", 0x00C0FFEE, { 10, 10 }, 0, 0, 1 },
        { "release outside", -1, { 90, 10 }, 0, 0, 0 },
        { "release outside with a command", 0x00C0FFEE, { -5, 10 }, 0, 0, 0 },
        { "the owner takes the events", 0x00C0FFEE, { 10, 10 }, 2, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.heard.clear();
        owner.kinds.clear();
        counting->commands.clear();
        owner.answerId = ResourceIds::kMsgControlPointer;
        owner.answer = c.ownerAnswer;
        CWidget* widget = AddWidget(4711, 20, 20, 60, 30, 255);
        auto* button = Bind<CPX2Button>(widget, -1);
        button->SetCommandId(c.command);
        Click(widget, { 10, 10 }, c.release);
        // The owner hears every event first, whatever happens next.
        EXPECT_EQ(owner.kinds, (std::vector<int32_t> { 0, 2 }));
        EXPECT_EQ(owner.Count(ResourceIds::kMsgControlClicked), c.clicks);
        EXPECT_EQ(static_cast<int32_t>(counting->commands.size()), c.commands);
        if (c.commands)
            EXPECT_EQ(counting->commands[0], static_cast<uint32_t>(c.command));
        EXPECT_EQ(owner.heard[0].sender, reinterpret_cast<PXMsgWord>(button));
        EXPECT_EQ(owner.heard[0].set, 1);
    }
}

TEST_F(ControlsTest, BindingNeedsWidgetAndOwnerAndTakesTheWidgetsIdForMinusOne)
{
    CWidget* widget = AddWidget(200011, 0, 0, 20, 20, 255);
    CPX2Button button;
    EXPECT_EQ(button.Bind(nullptr, &owner, 0, 0, -1), kResultUnavailable);
    EXPECT_EQ(button.Bind(widget, nullptr, 0, 0, -1), kResultUnavailable);
    EXPECT_EQ(button.GetWidget(), nullptr);
    EXPECT_EQ(button.Bind(widget, &owner, 0, 0, -1), kResultOK);
    EXPECT_EQ(button.GetControlId(), 200011);
    EXPECT_EQ(button.GetKind(), 1);
}

TEST_F(ControlsTest, AButtonFadesBackFromItsHighlightAndAnOpaqueOneNeverFades)
{
    CWidget* opaque = AddWidget(1, 0, 0, 20, 20, 255);
    auto* still = Bind<CPX2Button>(opaque, -1);
    EXPECT_EQ(opaque->UserData().GetUserObject(0), nullptr);
    (void)still->SetHighlight(1, 1);
    AdvanceTree(50);
    EXPECT_EQ(opaque->GetOpacity(), 255u);

    CWidget* faded = AddWidget(2, 30, 0, 20, 20, 120);
    auto* button = Bind<CPX2Button>(faded, -1);
    EXPECT_EQ(button->GetNormalOpacity(), 120.0f);
    (void)button->SetHighlight(1, 1);
    EXPECT_EQ(faded->GetOpacity(), 240u);
    (void)button->EndHighlight();
    Heartbeat(); // the fade back starts now
    auto* record = dynamic_cast<CTimeStep*>(faded->UserData().GetUserObject(0));
    ASSERT_NE(record, nullptr);
    AdvanceTree(60);
    EXPECT_GT(faded->GetOpacity(), 120u);
    EXPECT_LT(faded->GetOpacity(), 240u);
    AdvanceTree(59);
    EXPECT_EQ(record->IsRunning(), 1);
    AdvanceTree(1);
    EXPECT_EQ(record->IsRunning(), 0);
    EXPECT_EQ(faded->GetOpacity(), 120u);
}

// --- Push buttons. ---

class PushButtonTest : public ControlsTest {
protected:
    // An image widget with a label (130301, DejaVu Sans at 24) and a highlight gradient on top.
    CImWidget* MakeButton(uint32_t id, int32_t w, int32_t h, const char16_t* label = u"OK")
    {
        auto* widget = AddWidget<CImWidget>(id, 10, 10, w, h, 255);
        auto* text = PXNew<CTxWidget>();
        text->SetID(CPX3PushButton::kLabelId);
        EXPECT_EQ(text->SetVisible(1, 0), kResultOK);
        EXPECT_EQ(text->SetFontName(vCString(u"DejaVu Sans"), 1, 0), kResultOK);
        EXPECT_EQ(text->SetPointSize(24.0f, 1, 0), kResultOK);
        EXPECT_EQ(text->SetText(vCString(label), 1, 0), kResultOK);
        EXPECT_EQ(widget->AddChild(text, 0), kResultOK);
        auto* effect = PXNew<CWidgetEffectGradient>();
        EXPECT_EQ(widget->AttachTopEffect(effect, 0, 0), kResultOK);
        return widget;
    }
    static CTxWidget* Label(CWidget* button)
    {
        return dynamic_cast<CTxWidget*>(button->FindByID(CPX3PushButton::kLabelId));
    }
    // The label's width at a font size, measured on a spare label.
    int32_t LabelWidthAt(const char16_t* text, float size)
    {
        CTxWidget probe;
        EXPECT_EQ(probe.SetFontName(vCString(u"DejaVu Sans"), 1, 0), kResultOK);
        EXPECT_EQ(probe.SetPointSize(size, 1, 0), kResultOK);
        EXPECT_EQ(probe.SetText(vCString(text), 1, 0), kResultOK);
        return probe.GetWidth();
    }
};

TEST_F(PushButtonTest, ButtonsOfOnePixelSizeShareOneGeneratedBackground)
{
    // The style image of buttons 60 points high, as the bundle would hold it.
    auto* style = PXNew<CImage>(30, 60);
    ASSERT_TRUE(style->IsValid());
    style->SetID(130009);
    ASSERT_EQ(ImagePool()->Add(style), kResultOK);
    CImWidget* first = MakeButton(11, 240, 60);
    CImWidget* second = MakeButton(12, 240, 60);
    CImWidget* other = MakeButton(13, 240, 35);
    Bind<CPX3PushButton>(first, -1);
    Bind<CPX3PushButton>(second, -1);
    Bind<CPX3PushButton>(other, -1);
    ASSERT_NE(first->GetImage(), nullptr);
    EXPECT_EQ(first->GetImage(), second->GetImage());
    // Kept compressed in the pool, and drawn from that form.
    EXPECT_TRUE(first->GetImage()->IsCompressed());
    EXPECT_EQ(first->GetImage()->GetName(), CPX3PushButton::BackgroundName(240, 60));
    EXPECT_EQ(first->GetImage()->Width(), 240);
    // 35 points high: no style, no generated background.
    EXPECT_NE(other->GetImage(), first->GetImage());
    EXPECT_EQ(ImagePool()->FindByName(CPX3PushButton::BackgroundName(240, 35)), nullptr);
}

// The icon (a mask widget) follows the text id: an 8-bit image list of that id sizes it to the list's
// first mask, an 8-bit image of that id (the bundle's paper grain, 80) is scaled into it no larger than
// the button, and an id with neither, or no text id, hides it.
TEST_F(PushButtonTest, TheIconShowsTheEightBitListOrImageOfTheTextId)
{
    constexpr int32_t kListId = 777001;
    auto* list = PXNew<vCImageList8>();
    list->SetID(kListId);
    for (const int32_t side : { 12, 5 }) {
        auto* mask = PXNew<CImage8>(side, side + 2);
        ASSERT_TRUE(mask->IsValid());
        ASSERT_EQ(list->AddImage(mask), kResultOK);
    }
    ASSERT_EQ(GetGlobalApp()->GetResourcePool(0)->Add(list), kResultOK);
    const struct Case {
        const char* what;
        int32_t textId;
        bool shown;
        int32_t w, h;
        bool fromList;
    } cases[] = {
        { "no text id", 0, false, 0, 0, false },
        { "an 8-bit list", kListId, true, 12, 14, true },
        { "an 8-bit image", 80, true, 120, 40, false },
        { "neither", 777002, false, 0, 0, false },
    };
    uint32_t id = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImWidget* widget = MakeButton(++id, 120, 40);
        auto* icon = PXNew<CMaskWidget>();
        icon->SetID(CPX3PushButton::kIconId);
        ASSERT_EQ(icon->SetVisible(1, 0), kResultOK);
        ASSERT_EQ(widget->AddChild(icon, 0), kResultOK);
        auto control = std::make_unique<CPX3PushButton>();
        ASSERT_EQ(control->Bind(widget, &owner, c.textId, 0, -1), kResultOK);
        controls.push_back(std::move(control));
        EXPECT_EQ(icon->IsVisible() != 0, c.shown);
        if (!c.shown)
            continue;
        ASSERT_NE(icon->GetMask(), nullptr);
        EXPECT_EQ(icon->GetWidth(), c.w);
        EXPECT_EQ(icon->GetHeight(), c.h);
        EXPECT_EQ(icon->GetMaskList() == list, c.fromList);
        if (c.fromList)
            EXPECT_EQ(icon->GetMask(), list->GetAt(0));
    }
}

TEST_F(PushButtonTest, ALabelShrinksToFitAndAMissingTextKeepsItsOwn)
{
    const char16_t* text = u"Add this preset to the collection";
    // Fits once shrunk to 20: placed at 18.
    const int32_t at20 = LabelWidthAt(text, 20.0f);
    ASSERT_GT(LabelWidthAt(text, 22.0f), at20);
    CImWidget* fits = MakeButton(21, at20 + 6, 60, text);
    Bind<CPX3PushButton>(fits, -1);
    EXPECT_EQ(Label(fits)->GetPointSize(), 20.0f);
    EXPECT_EQ(Label(fits)->GetFrame().top, 18);
    // Never fits: 24, 22, 20, 18, then 16, below 18, where it stops.
    CImWidget* tight = MakeButton(22, 20, 60, text);
    Bind<CPX3PushButton>(tight, -1);
    EXPECT_EQ(Label(tight)->GetPointSize(), 16.0f);
    // Widget ids 21 and 22 have no interface text: the labels keep their own.
    EXPECT_EQ(Label(tight)->GetTextString().View(), std::u16string_view(text));
}

TEST_F(PushButtonTest, TheHighlightFadesFrom180AndALockingPressIsClearedByItsRelease)
{
    CImWidget* widget = MakeButton(31, 120, 40);
    auto* button = Bind<CPX3PushButton>(widget, -1);
    CWidgetEffectGradient* effect = button->GetHighlightEffect();
    ASSERT_NE(effect, nullptr);
    intptr_t handled = 0;
    EXPECT_EQ(widget->CallPointerHook(&handled, { 5, 5 }, 0), 0);
    EXPECT_EQ(effect->GetOpacity(), 180u);
    // A second press while it is lit locks the presses; its release clears the lock.
    EXPECT_EQ(widget->CallPointerHook(&handled, { 5, 5 }, 0), 0);
    EXPECT_EQ(CPX3PushButton::IsPressLocked(), 1);
    EXPECT_EQ(widget->CallPointerHook(&handled, { 5, 5 }, 2), 0);
    EXPECT_EQ(CPX3PushButton::IsPressLocked(), 0);
    EXPECT_EQ(owner.Count(ResourceIds::kMsgControlClicked), 1);
    Heartbeat(); // the fade to 0 starts now
    auto* record = dynamic_cast<CTimeStep*>(widget->UserData().GetUserObject(0));
    ASSERT_NE(record, nullptr);
    AdvanceTree(90);
    EXPECT_GT(effect->GetOpacity(), 0u);
    EXPECT_LT(effect->GetOpacity(), 180u);
    AdvanceTree(89);
    EXPECT_EQ(record->IsRunning(), 1);
    AdvanceTree(1);
    EXPECT_EQ(record->IsRunning(), 0);
    EXPECT_EQ(effect->GetOpacity(), 0u);
    // Every push button highlights again.
    CImWidget* next = MakeButton(32, 120, 40);
    auto* other = Bind<CPX3PushButton>(next, -1);
    EXPECT_EQ(next->CallPointerHook(&handled, { 5, 5 }, 0), 0);
    EXPECT_EQ(other->GetHighlightEffect()->GetOpacity(), 180u);
    EXPECT_EQ(next->CallPointerHook(&handled, { 5, 5 }, 2), 0);
}

TEST_F(PushButtonTest, TheHighlightFollowsTheCurrentColourUnlessItIsGreyOrDark)
{
    CImWidget* widget = MakeButton(41, 120, 40);
    auto* button = Bind<CPX3PushButton>(widget, -1);
    struct Case {
        uint32_t colour;
        uint32_t highlight;
        uint32_t blend;
    };
    for (const Case& c : { Case { 0xFF000000u, 0xFFD0D0D0u, 5 }, Case { 0xFF808890u, 0xFFD0D0D0u, 5 },
             Case { 0xFFFF0000u, 0xFFFF0000u, 27 } }) {
        SCOPED_TRACE(c.colour);
        EXPECT_EQ(
            button->OnMessage(ResourceIds::kMsgInterfaceTint, 0, reinterpret_cast<PXMsgWord>(&c.colour), 0, 1), 0);
        CGradient& gradient = button->GetHighlightEffect()->GetGradient();
        for (int32_t i = 0; i < gradient.GetPointCount(); ++i)
            EXPECT_EQ(gradient.GetPoint(i).colour, c.highlight);
        EXPECT_EQ(button->GetHighlightEffect()->GetBlendMode(), c.blend);
    }
}

} // namespace
