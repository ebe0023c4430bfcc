// The fill tool's gradient and texture in a recording: a gradient made current and a picture chosen as
// the texture while recording are written as events, and a fresh start that plays the recording (on one
// worker and on eight) makes them current again, so the fills land on the same cells. A texture event
// without a picture clears the texture.

#include <tests/script/ScriptPlaybackSupport.h>
#include <tests/support/GoldenPNG.h>

#include <foundation/FileSystemOps.h>
#include <foundation/vCFolderRef.h>
#include <tools/CFillTool.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CPX3FillManagers.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Outcome = CScriptHeadlessRun::Outcome;

void SelectFill(wholeapp::WholeSession& session, int32_t type)
{
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgSelectTool, 0, 4921, 0, 1), kResultOK);
    auto* fill = dynamic_cast<CFillTool*>(session.Backbone()->GetCurrentTool());
    ASSERT_NE(fill, nullptr);
    fill->SetFillType(type);
}

// A red-to-blue gradient with a half-transparent middle, made current through the backbone.
void SetGradient(wholeapp::WholeSession& session)
{
    CGradientDef gradient;
    gradient.Init();
    gradient.name = vCString(u"Dusk \"late\"");
    gradient.smooth = 0.25f;
    gradient.AddColourPoint({ 0.0f, 0.5f, CGradientDef::kUser, { 1, 0, 0 } });
    gradient.AddColourPoint({ 0.7f, 0.3f, CGradientDef::kBack, { 0, 0, 0 } });
    gradient.AddColourPoint({ 1.0f, 0.5f, CGradientDef::kUser, { 0, 0, 1 } });
    gradient.AddAlphaPoint({ 0.0f, 0.5f, 1.0f });
    gradient.AddAlphaPoint({ 0.5f, 0.5f, 0.4f });
    gradient.AddAlphaPoint({ 1.0f, 0.5f, 1.0f });
    const CGradientDef* pointer = &gradient;
    ASSERT_EQ(
        session.Backbone()->OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&pointer), 0, 1),
        kResultOK);
}

// A striped picture in the documents folder, handed to the fill tool's texture command.
void ChooseTexture(wholeapp::WholeSession& session)
{
    vCFolderRef documents;
    ASSERT_EQ(GetDocumentsFolderPath(documents), kResultOK);
    std::string folder;
    ASSERT_TRUE(ToHostPath(documents.GetStoredPath(), folder));
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/Stripes.png";
    std::vector<uint32_t> pixels(24 * 12);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i % 24) < 8 ? 0xFFE0A020u : ((i / 24) % 3 ? 0xFF2040C0u : 0x8010A030u);
    ASSERT_TRUE(goldenpng::WriteARGB(path, pixels, 24, 12));
    vCString text;
    ASSERT_EQ(text.SetFromUTF8(path.c_str()), kResultOK);
    ASSERT_EQ(session.Backbone()->OnMessage(ResourceIds::kMsgFillTexture, 0, reinterpret_cast<PXMsgWord>(&text), 0, 1),
        kResultOK);
}

} // namespace

TEST(ScriptFillEvents, RecordedGradientAndTextureFillsReplayIntoTheSameCells)
{
    struct Case {
        const char* what;
        const char* event; // the event the recording must hold
        void (*paint)(wholeapp::WholeSession&);
    };
    const Case cases[] = {
        { "a gradient fill", "CommandID: CurrentGradient",
            [](wholeapp::WholeSession& session) {
                session.Stroke({ 300, 300 }, { 520, 380 });
                SelectFill(session, CFillTool::kGradientFill);
                SetGradient(session);
                session.Stroke({ 250, 200 }, { 650, 500 });
            } },
        { "a texture fill", "CommandID: CurrentFillTexture",
            [](wholeapp::WholeSession& session) {
                session.Stroke({ 300, 300 }, { 520, 380 });
                SelectFill(session, CFillTool::kTextureFill);
                ChooseTexture(session);
                session.Stroke({ 400, 300 }, { 460, 420 });
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const playtest::Recording recorded
            = playtest::RecordSession([&](wholeapp::WholeSession& session, CPX3UIManager*) { c.paint(session); });
        ASSERT_TRUE(recorded.painted);
        // The recording is UTF-16 (little-endian).
        std::string event;
        for (const char* p = c.event; *p; ++p)
            event += std::string { *p, '\0' };
        EXPECT_NE(recorded.text.find(event), std::string::npos);
        for (int32_t workers : { 1, 8 }) {
            SCOPED_TRACE(workers);
            const playtest::Played played = playtest::PlayInFreshStart(recorded.text, workers);
            EXPECT_EQ(played.outcome, Outcome::Done) << played.reports;
            EXPECT_EQ(played.digest, recorded.digest) << played.reports;
        }
    }
}

TEST(ScriptFillEvents, ATextureEventWithoutAPictureClearsTheTexture)
{
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    ASSERT_EQ(session.result, 0);
    auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
    ASSERT_NE(ui, nullptr);
    SelectFill(session, CFillTool::kTextureFill);
    ChooseTexture(session);
    ASSERT_NE(ui->GetFillManagers()->Textures().GetCurrent().image, nullptr);
    CScriptHeadlessRun run(session.Backbone());
    testing::internal::CaptureStderr();
    const Outcome outcome
        = run.Play("<Events>\nEvType: Command\tCommandID: CurrentFillTexture\tName: \"None\"\n</Events>\n", u"/s.txt");
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, Outcome::Done) << run.GetReports();
    EXPECT_EQ(ui->GetFillManagers()->Textures().GetCurrent().image, nullptr);
    EXPECT_EQ(ui->GetFillManagers()->Textures().GetCurrent().name.ToUTF8(), "None");
}
