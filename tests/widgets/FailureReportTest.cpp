// Failures deep in a widget operation reach its caller: a dirty area the root cannot take, a cursor
// that cannot be placed, pasted text that cannot be inserted.

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <tests/widgets/TextTestSupport.h>
#include <widgets/CBackdrop.h>
#include <widgets/CCoWidget.h>
#include <widgets/CTxEdWidget.h>
#include <widgets/CWidget.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A root whose dirty region refuses every area on demand, as a backdrop's does short of memory.
class RefusingRoot : public CWidget {
public:
    int32_t InvalidateRect(const vCRect& rect, int32_t redraw) override
    {
        return refuse ? kResultOutOfMemory : CWidget::InvalidateRect(rect, redraw);
    }
    int32_t refuse { 0 };
};

// A widget whose layout fails on demand (as when its image cannot be rebuilt).
template<typename Base> class FailingLayout : public Base {
public:
    int32_t Layout(int32_t redraw) override { return fail ? kResultOutOfMemory : Base::Layout(redraw); }
    int32_t fail { 0 };
};

class PointerHost : public CBackdropHost {
public:
    void ConvertPointFromScreen(float&, float&) override { }
    void ConvertPointToScreen(float&, float&) override { }
    void InvalidateViewRect(float, float, float, float) override { }
    void Show(int32_t) override { }
    vCPoint GetPointerPosition() override { return { 20, 10 }; }
};

class ClipboardHost : public CTextEditHost {
public:
    ClipboardHost() { gTextEditHost = this; }
    ~ClipboardHost() override { gTextEditHost = nullptr; }
    int32_t IsShiftDown() override { return 0; }
    int32_t IsCommandDown() override { return 0; }
    int32_t IsPointerDown() override { return 0; }
    void PumpEvents() override { }
    vCPoint GetPointerPosition() override { return {}; }
    int32_t SetClipboardText(const vCString&) override { return kResultOK; }
    int32_t GetClipboardText(vCString& out) override
    {
        out = vCString(u"pasted");
        return kResultOK;
    }
    void SetTextFocusFlag(int32_t) override { }
};

} // namespace

// A plain container (whose area is marked through its children) with one colour widget in it, under a
// root that refuses areas: every operation that marks the container's area reports the refusal.
TEST(FailureReport, AnAreaTheRootRefusesIsReportedByEveryMarkingOperation)
{
    struct Case {
        const char* what;
        std::function<int32_t(CWidget&)> operation;
    };
    const Case cases[] = {
        { "InvalidateAll", [](CWidget& c) { return c.InvalidateAll(0); } },
        { "InvalidateFrame", [](CWidget& c) { return c.InvalidateFrame(0); } },
        { "a move (Layout)", [](CWidget& c) { return c.SetPosition(7, 3, 0); } },
        { "RemoveAllChildren", [](CWidget& c) { return c.RemoveAllChildren(0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RefusingRoot root;
        ASSERT_EQ(kResultOK, root.SetSize(100, 100, 0));
        ASSERT_EQ(kResultOK, root.SetVisible(1, 0));
        CWidget* container = PXNew<CWidget>();
        ASSERT_EQ(kResultOK, container->SetSize(50, 50, 0));
        ASSERT_EQ(kResultOK, container->SetVisible(1, 0));
        ASSERT_EQ(kResultOK, root.AddChild(container, 0));
        CCoWidget* leaf = PXNew<CCoWidget>();
        ASSERT_EQ(kResultOK, leaf->SetSize(10, 10, 0));
        ASSERT_EQ(kResultOK, leaf->SetVisible(1, 0));
        ASSERT_EQ(kResultOK, container->AddChild(leaf, 0));

        root.refuse = 1;
        EXPECT_EQ(kResultOutOfMemory, c.operation(*container));
        root.refuse = 0;
        EXPECT_EQ(kResultOK, c.operation(*container)) << "the same operation succeeds once the root takes areas";
    }
}

TEST(FailureReport, SelectingACursorThatCannotBePlacedReportsIt)
{
    CBackdrop backdrop;
    PointerHost host;
    backdrop.SetHost(&host);
    ASSERT_EQ(kResultOK, backdrop.SetSize(40, 30, 0));
    auto* cursor = PXNew<FailingLayout<CWidget>>();
    ASSERT_EQ(kResultOK, cursor->SetSize(8, 8, 0));
    ASSERT_EQ(kResultOK, backdrop.AddCursor(cursor, { 2, 2 }));

    cursor->fail = 1;
    EXPECT_EQ(kResultOutOfMemory, backdrop.SelectCursor(0));
    cursor->fail = 0;
    EXPECT_EQ(kResultOK, backdrop.SelectCursor(0));
    EXPECT_EQ(cursor->GetFrame().left, 18) << "placed with its hot spot at the pointer";
}

TEST(FailureReport, APasteThatCannotBeInsertedIsReported)
{
    FontApp app;
    ClipboardHost host;
    FailingLayout<CTxEdWidget> field;
    ASSERT_EQ(kResultOK, field.SetSize(120, 30, 0));
    ASSERT_EQ(kResultOK, field.SetFontName(vCString(kTestFontName), 0, 0));
    ASSERT_EQ(kResultOK, field.SetFontSize(16, 0, 0));

    field.fail = 1;
    EXPECT_EQ(kResultOutOfMemory, field.Paste());
    field.fail = 0;
    EXPECT_EQ(kResultOK, field.Paste());
}
