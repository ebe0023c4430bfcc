// The text tool in the running application on a headless screen: a press on the painting makes a text
// layer, the application's text field opens over the painting, the display's scripted keys type into
// it and Return commits the text to the layer.
#include <app/AppKeyInput.h>
#include <app/AppTextToolField.h>
#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/CLayerManager.h>
#include <canvas/CTextLayer.h>
#include <foundation/ResultCode.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <host/HostKeys.h>
#include <imaging/CImage.h>
#include <resources/ResourceIds.h>
#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>
#include <tools/CTextTool.h>
#include <ui/managers/CPX3StartHost.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTxEdWidget.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using wholeapp::kTick;

// The application started on the tablet screen at scale 2 with the application's keyboard.
class Session : public wholeapp::WholeSession {
public:
    explicit Session(const std::string& home)
        : WholeSession(home)
    {
        GetAppKeyInput()->ReleaseModifiers();
        display.SetKeyResponder(GetAppKeyInput());
    }
    ~Session() { display.SetKeyResponder(nullptr); }

    // A finger held still, then lifted: a press and release at one place (points).
    void Press(host::Point at)
    {
        display.Down(1, at);
        Wait(0.2);
        display.Up(1, at);
        Wait(0.2);
    }
    std::u16string FieldText(CTxEdWidget* field)
    {
        vCString shown;
        field->GetText(shown);
        return std::u16string(shown.View());
    }
};

} // namespace

TEST(TextToolInTheWindow, APressOpensTheFieldTypedKeysEditItAndReturnCommits)
{
    TempDir home;
    Session session(home.Path());
    ASSERT_EQ(session.result, 0);
    CHCRBackbone* backbone = session.Backbone();
    ASSERT_NE(backbone, nullptr);
    // The interface would list the tool and make it the canvas's; here the test does.
    auto* tool = dynamic_cast<CTextTool*>(backbone->AddTool(ResourceIds::kToolText));
    ASSERT_NE(tool, nullptr);
    session.Canvas()->SetCurrentTool(tool);
    ASSERT_EQ(tool->SetText(vCString(u"Ab")), 0);
    EXPECT_EQ(GetTextToolField(), nullptr) << "no field before the first press";
    const std::vector<uint8_t> blank = session.Composite();

    // The press makes the fresh layer a text layer with the tool's text and opens the field, focused,
    // with that text selected whole; the platform's text input goes on.
    session.Press({ 400, 300 });
    CLayerManager* layers = session.Canvas()->GetLayerManager();
    auto* textLayer = dynamic_cast<CTextLayer*>(layers->GetLayerAt(layers->GetCurrent()));
    ASSERT_NE(textLayer, nullptr);
    const std::vector<uint8_t> placed = session.Composite();
    EXPECT_NE(placed, blank) << "the tool's text is drawn on the layer";
    CTxEdWidget* field = GetTextToolField();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(tool->GetEditor(), field);
    EXPECT_TRUE(field->IsVisible());
    EXPECT_EQ(CBackdrop::GetMainBackdrop()->GetFocusedWidget(), field);
    EXPECT_EQ(session.FieldText(field), u"Ab");
    EXPECT_EQ(0, session.display.Run());
    EXPECT_TRUE(session.display.IsTextInputOn());
    // The field shows at the top of the screen, white right of its text.
    const int32_t scale = 2;
    (void)session.display.ReadScreen();
    EXPECT_EQ(session.display.PixelAt(512 * scale + 150 * scale, 31 * scale) & 0xFFFFFFu, 0xFFFFFFu);

    // Typing replaces the selection; the layer keeps the old text until Return.
    session.display.Type("Hi \xC3\xA9");
    session.display.PressKey(host::keys::kBackspace);
    session.display.PressKey('!');
    EXPECT_EQ(session.FieldText(field), u"Hi !");
    EXPECT_EQ(session.Composite(), placed);
    session.display.PressKey(host::keys::kReturn);
    EXPECT_EQ(std::u16string(tool->GetTextSettings().text.View()), u"Hi !");
    const std::vector<uint8_t> committed = session.Composite();
    EXPECT_NE(committed, placed) << "the layer shows the committed text";
    EXPECT_FALSE(field->IsVisible()) << "Return ends the editing";
    EXPECT_EQ(0, session.display.Run());
    EXPECT_FALSE(session.display.IsTextInputOn());
    session.display.Type("zz");
    EXPECT_EQ(std::u16string(tool->GetTextSettings().text.View()), u"Hi !");

    // A second press moves the text and shows the same field again with the tool's text; a press while
    // typing moves the text and keeps what is typed; Escape puts the tool's text back and hides the
    // field.
    session.Press({ 500, 400 });
    EXPECT_EQ(GetTextToolField(), field);
    EXPECT_TRUE(field->IsVisible());
    EXPECT_EQ(session.FieldText(field), u"Hi !");
    const std::vector<uint8_t> moved = session.Composite();
    EXPECT_NE(moved, committed) << "the text moved";
    session.display.Type("xyz");
    session.Press({ 300, 200 });
    EXPECT_EQ(session.FieldText(field), u"xyz");
    EXPECT_NE(session.Composite(), moved) << "the text moved again";
    session.display.PressKey(host::keys::kEscape);
    EXPECT_EQ(session.FieldText(field), u"Hi !");
    EXPECT_EQ(std::u16string(tool->GetTextSettings().text.View()), u"Hi !");
    EXPECT_FALSE(field->IsVisible());
}
