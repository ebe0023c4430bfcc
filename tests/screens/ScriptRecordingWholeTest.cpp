// Recording and loading scripts in the whole application, through the painting screen as a painter
// uses it: the Scripts button's menu starts a recording, the screen shows that it records, "Stop Script"
// (in the menu, or a tap on the indicator) ends it, keeps it in the scripts folder and says where; the
// kept recording plays. "Load Script" offers only the scripts folder's scripts, and a damaged one chosen
// is told in the window.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>

#include <foundation/FileSystemOps.h>
#include <resources/ResourceIds.h>
#include <script/CScriptManager.h>
#include <script/CScriptWindowPlayer.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CTableViewCell.h>
#include <ui/views/CViewWindow.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace viewlayertest;
namespace fs = std::filesystem;

namespace {

// The size property's record in a tool-property notice.
struct PropertyValue {
    uint32_t id;
    float value;
};

class ScriptRecordingWhole : public ViewLayerSession {
protected:
    void SetUp() override
    {
        ViewLayerSession::SetUp();
        ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
        ASSERT_NE(ui, nullptr);
        // As the program's window function hands them out.
        scripts.Attach(session.Backbone(), ui);
        player = std::make_unique<CScriptWindowPlayer>(session.display, session.app);
        player->SetDialogWindow(views.DialogWindow());
        ui->SetScriptPlayer(player.get());
        painting = Top<PXiPhone_CanvasView>();
        ASSERT_NE(painting, nullptr);
        Pass(0.2);
    }
    void TearDown() override
    {
        if (ui) {
            ui->SetScriptPlayer(nullptr);
            if (player)
                player->Stop();
            CScriptManager::Detach(session.Backbone(), ui);
        }
        player.reset();
        ViewLayerSession::TearDown();
    }

    // Every view under view (itself first) that is a T.
    template<class T> static void Collect(CView* view, std::vector<T*>& out)
    {
        if (auto* found = dynamic_cast<T*>(view))
            out.push_back(found);
        for (int32_t i = 0; i < view->SubviewCount(); ++i)
            Collect(view->SubviewAt(i), out);
    }
    // The rows of the tables shown in the window (the popup's, the file list's), by their texts.
    std::vector<CTableViewCell*> Rows() const
    {
        std::vector<CTableViewCell*> cells;
        Collect(views.DialogWindow(), cells);
        return cells;
    }
    std::vector<std::string> RowTexts() const
    {
        std::vector<std::string> texts;
        for (CTableViewCell* cell : Rows())
            texts.push_back(cell->TextLabel()->Text().ToUTF8());
        return texts;
    }
    CTableViewCell* Row(const std::string& text) const
    {
        for (CTableViewCell* cell : Rows()) {
            if (cell->TextLabel()->Text().ToUTF8() == text)
                return cell;
        }
        return nullptr;
    }
    CButton* ScriptsButton() const
    {
        std::vector<CButton*> buttons;
        Collect(painting->View(), buttons);
        for (CButton* button : buttons) {
            if (button->CurrentTitle().ToUTF8() == "Scripts")
                return button;
        }
        return nullptr;
    }
    // The Scripts button's menu, shown; false when it did not show.
    bool OpenScriptMenu()
    {
        CButton* button = ScriptsButton();
        if (!button)
            return false;
        Tap(button);
        Pass(0.3);
        return Row("Record Script") != nullptr;
    }
    // Whether a menu row can be chosen (a dimmed row cannot).
    static bool Enabled(const CTableViewCell* row)
    {
        return row && row->IsUserInteractionEnabled() && row->TextLabel()->Alpha() == 1.0f;
    }
    void Choose(const std::string& text)
    {
        CTableViewCell* row = Row(text);
        ASSERT_NE(row, nullptr) << text;
        Tap(row);
        Pass(0.3);
    }
    std::vector<ModalRecord> Alerts() const { return views.DialogWindow()->AlertRecords(); }
    static std::string ScriptsFolder()
    {
        vCFolderRef folder;
        EXPECT_EQ(ResolveContentFolder(FileLocation::kScripts, &folder, 1), kResultOK);
        vCString path;
        folder.GetPath(path);
        return path.ToUTF8();
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A recording's text (UTF-16, little endian) with every unit beyond ASCII as '?'.
    static std::string Text(const std::string& bytes)
    {
        std::string out;
        const size_t start = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE' ? 2 : 0;
        for (size_t i = start; i + 1 < bytes.size(); i += 2)
            out.push_back(bytes[i + 1] == 0 && static_cast<unsigned char>(bytes[i]) < 0x80 ? bytes[i] : '?');
        return out;
    }

    CPX3UIManager* ui { nullptr };
    CScriptManager scripts;
    std::unique_ptr<CScriptWindowPlayer> player;
    PXiPhone_CanvasView* painting { nullptr };
};

// Record Script from the menu: the indicator shows, the menu offers Stop (and not Record or Load); a
// stroke and a size change are recorded; Stop (from the menu, then from the indicator) keeps each
// recording under a name of its own in the scripts folder and an alert says where; a kept recording
// plays the stroke again on a cleared layer.
TEST_F(ScriptRecordingWhole, ARecordingShowsItIsOnAndStopKeepsItWhereThePainterIsTold)
{
    ASSERT_NE(painting->bRecording, nullptr);
    EXPECT_TRUE(painting->bRecording->IsHidden());
    ASSERT_TRUE(OpenScriptMenu());
    EXPECT_FALSE(Enabled(Row("Stop Script"))); // nothing to stop
    Choose("Record Script");
    ASSERT_EQ(scripts.GetState(), CScriptRecordHost::State::Recording);
    EXPECT_FALSE(painting->bRecording->IsHidden());
    EXPECT_TRUE(ShownAsDrawn(painting->bRecording));

    session.Stroke({ 300, 250 }, { 520, 330 });
    const PropertyValue size { ResourceIds::kPropSize, 0.3f };
    (void)session.Backbone()->OnMessage(
        ResourceIds::kMsgProperty, 0, reinterpret_cast<PXMsgWord>(&size), 0, 1); // a notice: always 0
    Pass(0.2);

    ASSERT_TRUE(OpenScriptMenu());
    EXPECT_FALSE(Enabled(Row("Record Script")));
    EXPECT_FALSE(Enabled(Row("Load Script")));
    ASSERT_TRUE(Enabled(Row("Stop Script")));
    const size_t alertsBefore = Alerts().size();
    testing::internal::CaptureStderr();
    Choose("Stop Script");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(scripts.GetState(), CScriptRecordHost::State::Idle);
    EXPECT_TRUE(painting->bRecording->IsHidden());

    const std::string kept = ScriptsFolder() + "Recording.txt";
    ASSERT_TRUE(fs::exists(kept));
    ASSERT_EQ(Alerts().size(), alertsBefore + 1);
    EXPECT_EQ(Alerts().back().title, "Recording saved");
    EXPECT_NE(Alerts().back().message.find("\"Recording.txt\""), std::string::npos) << Alerts().back().message;
    EXPECT_NE(Alerts().back().message.find(kept), std::string::npos) << Alerts().back().message;
    EXPECT_NE(said.find(kept), std::string::npos) << said;
    const std::string recording = Read(kept);
    const std::string text = Text(recording);
    EXPECT_NE(text.find("<Events>"), std::string::npos);
    EXPECT_NE(text.find("<StrokeEvent>"), std::string::npos);
    // The size property is labelled by its own name, not by a text that shares its id.
    EXPECT_NE(text.find("0x0B2D05E64 (Size)"), std::string::npos) << text;
    CModalTestDriver(*views.DialogWindow()).PressButton(0);

    // A second recording, stopped by a tap on the indicator, gets a name of its own.
    ASSERT_EQ(ui->ExecuteMenuCommand(ResourceIds::kCmdRecordScript, nullptr), kResultOK);
    Pass(0.1);
    ASSERT_FALSE(painting->bRecording->IsHidden());
    Tap(painting->bRecording);
    Pass(0.1);
    EXPECT_EQ(scripts.GetState(), CScriptRecordHost::State::Idle);
    EXPECT_TRUE(fs::exists(ScriptsFolder() + "Recording 2.txt"));
    EXPECT_EQ(Read(kept), recording); // the first is never written over
    CModalTestDriver(*views.DialogWindow()).PressButton(0);

    // The kept recording plays: the stroke comes back on the cleared layer.
    ASSERT_EQ(ui->ExecuteMenuCommand(0xB2DFA055u /* Clear Layer */, nullptr), kResultOK);
    Pass(0.2);
    ASSERT_FALSE(session.PaintingHasPaint());
    const size_t alertsBeforePlay = Alerts().size();
    ASSERT_EQ(player->Play(kept), kResultOK);
    ASSERT_TRUE(PassUntil([this] { return !player->IsPlaying(); }));
    EXPECT_EQ(Alerts().size(), alertsBeforePlay) << Alerts().back().message;
    EXPECT_TRUE(session.PaintingHasPaint());
}

// Load Script lists the scripts folder's scripts only: no painting, export, picture or text elsewhere.
// A damaged script chosen is told in an alert in the window and on stderr, and nothing plays.
TEST_F(ScriptRecordingWhole, LoadScriptOffersOnlyScriptsAndTellsADamagedOne)
{
    vCString paintingPath;
    ASSERT_EQ(paintingPath.SetFromUTF8(wholeapp::WholeSession::PaintingsFolder() + "Sunset.ptg"), kResultOK);
    ASSERT_EQ(session.startHost.SavePainting(&session.app, paintingPath), kResultOK);
    vCFolderRef exports;
    ASSERT_EQ(ResolveContentFolder(FileLocation::kExports, &exports, 1), kResultOK);
    vCString exportsPath;
    exports.GetPath(exportsPath);
    ASSERT_TRUE(WriteWholeFile(exportsPath.ToUTF8() + "Sunset.png", "\x89PNG\r\n\x1a\n"));
    ASSERT_TRUE(WriteWholeFile(exportsPath.ToUTF8() + "notes.txt", "SetColourRGB(1, 0, 0)\n"));
    ASSERT_TRUE(WriteWholeFile(ScriptsFolder() + "Circles.txt", "SetColourRGB(0.25, 0, 0)\n"));
    ASSERT_TRUE(WriteWholeFile(ScriptsFolder() + "Damaged.txt", std::string("\x00\x81\xFE junk", 9)));
    ASSERT_TRUE(WriteWholeFile(ScriptsFolder() + "Sketch.ptg", "not a script"));

    ASSERT_TRUE(OpenScriptMenu());
    Choose("Load Script");
    std::vector<std::string> offered = RowTexts();
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string> { "Circles.txt", "Damaged.txt" }));

    const size_t alertsBefore = Alerts().size();
    testing::internal::CaptureStderr();
    Choose("Damaged.txt");
    Pass(0.3);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(player->IsPlaying());
    ASSERT_EQ(Alerts().size(), alertsBefore + 1);
    EXPECT_NE(Alerts().back().message.find("\"Damaged.txt\" is no script"), std::string::npos)
        << Alerts().back().message;
    EXPECT_NE(said.find("Damaged.txt"), std::string::npos) << said;
}

} // namespace
