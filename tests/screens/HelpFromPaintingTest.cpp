// The painting screen's way to help: its toolbar's Help button pushes the help screen, which shows the
// bar; going back hides the bar again over the painting.
#include <screens/PXiPhone_HelpView.h>
#include <tests/screens/ScreenFixture.h>

#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>

namespace {

using screentest::ButtonTitled;
using screentest::ScreenFixture;

class HelpFromPainting : public ScreenFixture { };

TEST_F(HelpFromPainting, TheToolbarsHelpButtonPushesTheTopicsAndBackHidesTheBar)
{
    CButton* help = ButtonTitled(screen->View(), "Help");
    ASSERT_NE(help, nullptr);
    Tap(help);
    Advance(CNavigationController::kFlipSeconds + 0.1);
    auto* topics = dynamic_cast<PXiPhone_HelpView*>(stack->TopViewController());
    ASSERT_NE(topics, nullptr);
    EXPECT_FALSE(stack->IsBarHidden());
    EXPECT_EQ(stack->BarTitle()->Text().ToUTF8(), "Help");
    ASSERT_NE(topics->tvTable(), nullptr);
    EXPECT_GT(topics->tvTable()->NumberOfRows(0), 0);

    Tap(stack->BackButton());
    Advance(CNavigationController::kFlipSeconds + 0.1);
    EXPECT_EQ(stack->TopViewController(), screen);
    EXPECT_TRUE(stack->IsBarHidden());
    EXPECT_TRUE(Alerts().empty());
}

} // namespace
