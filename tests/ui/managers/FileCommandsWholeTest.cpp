// Layer export, saving and opening through the whole application on a headless screen: the real
// backbone, canvas and layer stack; only the person's choices (which file, which answer) are given.
#include <ui/managers/CPX3UIManager.h>

#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFolderRef.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3FileLocationManager.h>

#include <tests/backbone/WholeSessionSupport.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The person's choice of file: always the one named here (empty: cancels).
class GivenChoice : public CContentFileChooser {
public:
    // Stands in for the file dialog. The location is recorded before the path is looked at, so a
    // cancelled choice is kept as well.
    int32_t ChooseFile(uint32_t location, int32_t, vCFRef& file, const vCFTypeList&, int32_t*) override
    {
        locations.push_back(location);
        if (path.empty())
            return kResultNotFound;
        vCString text;
        EXPECT_EQ(kResultOK, text.SetFromUTF8(path));
        return file.SetFullPath(text);
    }
    // Empty until a test sets it, so a command run before that counts as cancelled. It stays in
    // force for later commands until changed.
    std::string path;
    std::vector<uint32_t> locations;
};

// The questions the program asks, kept; the test answers them.
class KeptQuestions : public CPX3PromptHost {
public:
    int32_t ShowTextInput(const CPX3TextInputRequest&) override { return kResultOK; }
    int32_t ShowStringPrompt(const CPX3StringPromptSetup&) override { return kResultOK; }
    // Only records the question and returns at once. A test answers later by sending the yes or no
    // message, with the kept data, to the manager.
    int32_t ShowYesNo(const CPX3YesNoDialogSetup& setup) override
    {
        yes.push_back(setup.m_nYesMessage);
        no.push_back(setup.m_nNoMessage);
        data.push_back(static_cast<PXMsgWord>(setup.m_nAnswerData));
        return kResultOK;
    }
    std::vector<uint32_t> yes, no;
    // Filled in step with yes and no: the same index in all three belongs to one question.
    std::vector<PXMsgWord> data;
};

class FileCommandsWhole : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here skips the test body but not TearDown, which is why manager
        // starts as null and is checked there.
        ASSERT_EQ(session.result, kResultOK);
        manager = dynamic_cast<CPX3UIManager*>(session.app.GetUIManager());
        ASSERT_NE(manager, nullptr);
        ASSERT_NE(manager->GetFileLocations(), nullptr);
        manager->GetFileLocations()->SetChooser(&choice);
        manager->SetPromptHost(&questions);
    }
    void TearDown() override
    {
        if (manager) {
            // choice and questions are declared after session and so are destroyed before it; the
            // manager must let go of both while they still exist.
            manager->GetFileLocations()->SetChooser(nullptr);
            manager->SetPromptHost(nullptr);
        }
    }
    // The image a file holds, decoded; an empty image when it cannot be read.
    static std::pair<int32_t, int32_t> ImageSize(const std::string& path)
    {
        vCFile file;
        if (file.Open(std::string_view(path), vCFile::kModeRead) != kResultOK)
            return { 0, 0 };
        CImage image;
        if (ReadImageFromStream(&file, &image) != kResultOK)
            return { 0, 0 };
        return { image.Width(), image.Height() };
    }

    TempDir home;
    // Must stay below home, whose path it takes while being constructed; home is then also
    // destroyed after it.
    wholeapp::WholeSession session { home.Path() };
    GivenChoice choice;
    KeptQuestions questions;
    CPX3UIManager* manager { nullptr };
};

} // namespace

TEST_F(FileCommandsWhole, LayerExportWritesPngAndJpegOfTheLayer)
{
    session.Stroke({ 300, 300 }, { 700, 400 });
    ASSERT_TRUE(session.PaintingHasPaint());
    const int32_t width = session.Canvas()->GetWidth();
    const int32_t height = session.Canvas()->GetHeight();
    // Both rounds run the same command and differ only in the extension of the chosen name. The
    // image must have the size of the canvas, not of the stroke.
    for (const char* name : { "layer.png", "layer.jpg" }) {
        SCOPED_TRACE(name);
        choice.path = home.File(name);
        EXPECT_EQ(manager->ExecuteCommand(0xB2DFA057u, 0, 0, nullptr, 0), kResultOK); // "Export Layer"
        EXPECT_EQ(ImageSize(choice.path), std::make_pair(width, height));
    }
    // A cancelled choice writes nothing and says nothing.
    const auto files = [&] { return std::distance(std::filesystem::directory_iterator(home.Path()), {}); };
    // Counts the entries directly in the folder, so a file left behind under any name there would
    // show.
    const auto before = files();
    choice.path.clear();
    EXPECT_EQ(manager->ExecuteCommand(0xB2DFA057u, 0, 0, nullptr, 0), kResultOK);
    EXPECT_EQ(files(), before);
}

TEST_F(FileCommandsWhole, ChannelExportWritesTheFourPlanesOfTheLayer)
{
    session.Stroke({ 300, 300 }, { 700, 400 });
    choice.path = home.File("channels.png");
    EXPECT_EQ(manager->ExecuteCommand(0xB2DFA058u, 0, 0, nullptr, 0), kResultOK);
    // One chosen name leads to four files, the suffix going before the extension: channels.png,
    // channels_bm.png, channels_sh.png and channels_rf.png.
    for (const char* suffix : { "", "_bm", "_sh", "_rf" }) {
        const std::string path = home.File(std::string("channels") + suffix + ".png");
        ASSERT_TRUE(std::filesystem::exists(path)) << suffix;
        const std::string bytes = ReadWholeFile(path);
        // Compares the eight-byte signature that starts a PNG file; a shorter file fails too.
        EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << suffix << " is no PNG file";
    }
}

TEST_F(FileCommandsWhole, OpenOverAModifiedPaintingAsksThenOpensTheChosenPainting)
{
    // A painting saved with one stroke.
    session.Stroke({ 300, 300 }, { 700, 400 });
    const std::string saved = home.File("first.ptg");
    choice.path = saved;
    EXPECT_EQ(manager->ExecuteCommand(0xB2DFA045u, 0, 0, nullptr, 0), kResultOK); // "File Save As"
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(session.Modified(), 0);
    // Taken right after saving, as the reference for what the file must bring back.
    const std::vector<uint8_t> withOne = session.Composite();

    // A second stroke, not saved: opening asks first and opens nothing yet.
    session.Stroke({ 300, 600 }, { 700, 700 });
    // The question depends on unsaved changes, so the rest would prove nothing without them.
    ASSERT_EQ(session.Modified(), 1);
    const std::vector<uint8_t> withTwo = session.Composite();
    EXPECT_EQ(manager->ExecuteCommand(0xB2DFA043u, 0, 0, nullptr, 0), kResultOK); // "File Open"
    // Also guards the use of index 0 in the answer below.
    ASSERT_EQ(questions.yes.size(), 1u);
    EXPECT_TRUE(session.Composite() == withTwo);

    // "Don't save": the chosen painting opens, the second stroke is gone.
    EXPECT_EQ(manager->OnMessage(questions.no[0], 0, questions.data[0], 0, 1), kResultOK);
    session.Wait(0.2);
    EXPECT_EQ(session.Modified(), 0);
    EXPECT_TRUE(session.Composite() == withOne);
}

TEST_F(FileCommandsWhole, ImportOfASmallImageMakesAPaintingOfAtLeastFiftyPixels)
{
    struct Case {
        int32_t width, height;
        std::pair<int32_t, int32_t> painting;
    };
    // Each side is raised to 50 on its own: 20 x 30 becomes 50 x 50, while 640 x 30 keeps its
    // width and becomes 640 x 50.
    for (const Case& c : { Case { 20, 30, { 50, 50 } }, Case { 640, 30, { 640, 50 } } }) {
        SCOPED_TRACE(c.width);
        const std::string path = home.File("small" + std::to_string(c.width) + ".png");
        {
            CImage image(c.width, c.height);
            ASSERT_TRUE(image.HasBuffer());
            vCFile file;
            ASSERT_EQ(file.Open(std::string_view(path), vCFile::kModeWrite), kResultOK);
            ASSERT_EQ(WriteImageToStream(&file, &image, vCString(u"PNG"), nullptr), kResultOK);
            // The file is closed before the import opens it by name. Its pixels are never set, as
            // only the size is compared.
            ASSERT_EQ(file.Close(), kResultOK);
        }
        choice.path = path;
        EXPECT_EQ(manager->ImportFile(1, nullptr), kResultOK);
        EXPECT_EQ(std::make_pair(session.Canvas()->GetWidth(), session.Canvas()->GetHeight()), c.painting);
    }
}

TEST_F(FileCommandsWhole, AFileNamedByAScriptMustLieInTheProgramsFolders)
{
    session.Stroke({ 300, 300 }, { 700, 400 });
    vCFolderRef paintings;
    ASSERT_EQ(ResolveContentFolder(FileLocation::kPaintings, &paintings, 1), kResultOK);
    vCString folder;
    paintings.GetPath(folder);
    std::string base = folder.ToUTF8();
    // With a trailing slash, filename() further down would be empty and the path through ".."
    // would not lead back into the folder.
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string inside = base + "/kept.ptg";
    const std::string outside = home.File("elsewhere.ptg");
    // The same one-stroke painting is saved in both places, so a refusal cannot come from a
    // missing or unreadable file.
    for (const std::string& path : { inside, outside }) {
        choice.path = path;
        EXPECT_EQ(manager->ExecuteCommand(0xB2DFA045u, 0, 0, nullptr, 0), kResultOK); // "File Save As"
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
    }
    session.Stroke({ 300, 600 }, { 700, 700 });
    // Both files hold one stroke and the canvas now shows two, so a changed picture means that a
    // file was opened.
    const std::vector<uint8_t> withTwo = session.Composite();
    struct Case {
        std::string path;
        bool opened;
    };
    // The accepted path comes last because opening it replaces the picture the other cases are
    // compared with. The second path names the existing kept.ptg by way of "..", and is refused
    // all the same.
    const Case cases[] = {
        { outside, false },
        { base + "/../" + std::filesystem::path(base).filename().string() + "/kept.ptg", false },
        { inside, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t asked = questions.yes.size();
        vCString text;
        ASSERT_EQ(text.SetFromUTF8(c.path), kResultOK);
        vCFRef file(text);
        // Discarding the changes first, so that the open does not wait for the save question.
        int32_t unmodified = 0;
        ASSERT_EQ(kResultOK,
            session.Backbone()->OnMessage(
                ResourceIds::kMsgModifiedFlag, 0, reinterpret_cast<PXMsgWord>(&unmodified), 0, 1));
        // The command answers kResultOK for refused paths too, so only the picture tells the cases
        // apart. The file is passed by address and must outlive the call.
        EXPECT_EQ(manager->ExecuteCommand(0xB2DFA18Eu, reinterpret_cast<PXMsgWord>(&file), 0, nullptr, 0), kResultOK);
        session.Wait(0.2);
        EXPECT_EQ(session.Composite() != withTwo, c.opened);
        EXPECT_EQ(questions.yes.size(), asked);
    }
}
