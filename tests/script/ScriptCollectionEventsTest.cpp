// What the collections hand the recorder: an applied tool preset, a new current gradient and a new fill
// texture become events whose data reads back to what was set, through the real preset, gradient and
// texture-fill managers; nothing is written while the recording is paused.

#include <tests/script/ScriptTestSupport.h>
#include <tests/ui/managers/ManagerHomeFixture.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <tools/CToolBase.h>
#include <ui/managers/CGradientManager.h>
#include <ui/managers/CPX3ToolPreset.h>
#include <ui/managers/CTextureFillManager.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The explicit length keeps zero bytes, which binary settings and pictures may hold.
std::string Bytes(vCMemFile& file)
{
    return std::string(reinterpret_cast<const char*>(file.Data()), static_cast<size_t>(file.GetSize64()));
}

// A failed conversion marks the test as failed but still returns, so the helper can be used inside
// expressions.
vCString Utf16(const std::string& text)
{
    vCString out;
    EXPECT_EQ(kResultOK, out.SetFromUTF8(text));
    return out;
}

// Runs the managers against a recorder that writes a real file under the test's home. Each test
// attaches the recorder to the manager it exercises, triggers a change and reads the file back
// through the recorder's own decoding methods.
class CollectionEventsTest : public uitest::ManagerHomeFixture {
protected:
    void SetUp() override
    {
        ManagerHomeFixture::SetUp();
        // The target has to be in place before the tool message below, which is sent through
        // GetBackboneTarget().
        SetBackboneTarget(backbone);
        Start();
        // The program starts with the oil brush current.
        (void)GetBackboneTarget()->NotifyBackbone(ResourceIds::kMsgSelectTool, 0, 4900, 0); // checked by the tests
        ASSERT_EQ(scripts.StartFreshRecording(), kResultOK);
        // Counted right after the recording starts, so that Events() can leave out whatever the
        // recorder writes at the top.
        headerLines = scripttest::RecordingLines(scripts.GetRecordingPath()).size();
    }
    void TearDown() override
    {
        // The target is cleared before the base fixture takes its objects down, the reverse of the
        // order in SetUp.
        SetBackboneTarget(nullptr);
        ManagerHomeFixture::TearDown();
    }
    // Reads the file afresh on each call and returns a copy, so a list taken earlier can be
    // compared with a later one to show that nothing was written.
    Lines Events()
    {
        const Lines lines = scripttest::RecordingLines(scripts.GetRecordingPath());
        return Lines(lines.begin() + static_cast<std::ptrdiff_t>(headerLines), lines.end());
    }
    // The bytes of the data block that starts after line first of the events, up to its closing line.
    std::string BlockBytes(const Lines& lines, size_t first)
    {
        scripts.BeginBinaryBlock(Utf16("Test"));
        // The event's own line ends with the opening brace, so the data begins one line further
        // on. A result of 2 means that the decoder took the line.
        for (size_t i = first + 1; i < lines.size(); ++i) {
            vCString line = Utf16(lines[i]);
            const int32_t result = scripts.DecodeBinaryLine(line);
            EXPECT_EQ(result, 2) << lines[i];
            // Searching backwards from position 0 tests whether the line starts with the text. The
            // closing line is decoded too before the loop ends, and a refused line ends it early
            // so that one fault does not fail every later line.
            if (lines[i].rfind("    }", 0) == 0 || result != 2)
                break;
        }
        const CMemBlock& data = scripts.GetBinaryData();
        return std::string(reinterpret_cast<const char*>(data.GetData()), data.GetCount());
    }

    // Declared before the recorder, which holds its address, so the host is built first and
    // destroyed last.
    scripttest::FakeHost scriptHost { Home() };
    CScriptManager scripts { &scriptHost };
    size_t headerLines { 0 };
};

// The preset goes through a stream and is applied from the copy that was read back. The event must
// come after the switch of tool and carry the settings in force once the apply is done.
TEST_F(CollectionEventsTest, AnAppliedPresetIsRecordedWithTheToolsSettingsAfterTheApply)
{
    manager->SetScriptRecorder(&scripts);
    CToolBase* oil = backbone->GetCurrentTool();
    ASSERT_NE(oil, nullptr);
    const int32_t toolId = oil->GetToolID();
    CPX3ToolPreset preset;
    vCMemFile file;
    ASSERT_EQ(preset.WriteToStream(&file, oil), kResultOK);
    CPX3ToolPreset read;
    ASSERT_EQ(read.ReadFromOpenStream(&file, 0), kResultOK);
    // Another tool current: the preset switches back and applies in one call, and the event follows.
    (void)GetBackboneTarget()->NotifyBackbone(
        ResourceIds::kMsgSelectTool, 0, toolId == 4900 ? 4901 : 4900, 0); // checked below
    // With the oil brush still current, the apply would have no switch to make and the test would
    // not show the order.
    ASSERT_NE(backbone->GetCurrentTool(), oil);
    ASSERT_EQ(read.Apply(manager.get()), kResultOK);
    ASSERT_EQ(backbone->GetCurrentTool(), oil);

    const Lines lines = Events();
    // The line count stands for not found. The loop does not stop at the first match, so the last
    // preset event wins.
    size_t event = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("CommandID: ToolPreset") != std::string::npos)
            event = i;
    }
    ASSERT_LT(event, lines.size());
    const std::string id = std::to_string(toolId);
    EXPECT_NE(lines[event].find("\tToolID: " + id + " (T" + id + ")\tTool Data: {"), std::string::npos) << lines[event];
    vCMemFile settings;
    // Written anew from the tool after the apply, so the recorded block is compared with the live
    // settings and not with the preset's stored bytes.
    ASSERT_EQ(oil->WriteSettings(&settings), kResultOK);
    EXPECT_EQ(BlockBytes(lines, event), Bytes(settings)) << "the block replays the settings the tool has now";
    EXPECT_TRUE(scripts.IsToolRecorded(static_cast<uint32_t>(toolId))) << "its first stroke needs no description";

    // Paused: applying records nothing.
    scripts.SetState(CScriptManager::kStatePaused);
    const Lines before = Events();
    // The apply itself still succeeds while paused; the file alone must stay as it was.
    ASSERT_EQ(read.Apply(manager.get()), kResultOK);
    EXPECT_EQ(Events(), before);
}

TEST_F(CollectionEventsTest, ANewCurrentGradientIsRecordedAndReadsBackWithItsPoints)
{
    CGradientManager gradients;
    gradients.SetScriptRecorder(&scripts);
    CGradientDef dusk;
    dusk.Init();
    dusk.name = u"Dusk";
    dusk.smooth = 0.5f;
    dusk.AddColourPoint({ 0.0f, 0.5f, CGradientDef::kUser, { 1.0f, 0.25f, 0.0f } });
    dusk.AddColourPoint({ 1.0f, 0.75f, CGradientDef::kBack, { 0.0f, 0.0f, 0.0f } });
    dusk.AddAlphaPoint({ 0.0f, 0.5f, 1.0f });
    dusk.AddAlphaPoint({ 0.5f, 0.25f, 0.5f });
    dusk.AddAlphaPoint({ 1.0f, 0.5f, 0.0f });
    // The message carries the address of this pointer, not of the gradient, so the manager reaches
    // the definition through two steps.
    CGradientDef* slot = &dusk;
    ASSERT_EQ(
        gradients.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&slot), 0, 1), kResultOK);

    const Lines lines = Events();
    ASSERT_EQ(lines.size(), 6u) << "the event, two colour lines, two alpha lines and the closing line";
    // Reading back follows the order of playback: the event line gives the name and smoothness,
    // the following lines the points, and the end of the block hands the finished gradient to the
    // host.
    ASSERT_EQ(scripts.BeginGradientFromEvent(Utf16(lines[0])), kResultOK);
    scripts.BeginBinaryBlock(Utf16("Gradient"));
    for (size_t i = 1; i < lines.size(); ++i) {
        vCString line = Utf16(lines[i]);
        ASSERT_EQ(scripts.ReadGradientPointLine(line), 2) << lines[i];
    }
    ASSERT_EQ(scripts.EndPointListBlock(), kResultOK);
    EXPECT_EQ(scriptHost.gradientName, "Dusk");
    // Exact comparison works because the values used, such as 0.5 and 0.25, have short decimal
    // forms that convert back without rounding.
    EXPECT_EQ(scriptHost.gradientSmooth, 0.5f);
    // The sizes are asserted first because the loop indexes the host's list by the gradient's own
    // points.
    ASSERT_EQ(scriptHost.colours.size(), dusk.colourPoints.size());
    for (size_t i = 0; i < dusk.colourPoints.size(); ++i) {
        const CGradientDef::CPXGradientPoint& set = dusk.colourPoints[i];
        const SScriptColourPoint& read = scriptHost.colours[i];
        EXPECT_EQ(read.position, set.position);
        EXPECT_EQ(read.midpoint, set.midpoint);
        EXPECT_EQ(read.type, set.type);
        EXPECT_EQ(read.red, set.rgb[0]);
        EXPECT_EQ(read.green, set.rgb[1]);
    }
    ASSERT_EQ(scriptHost.alphas.size(), dusk.alphaPoints.size());
    for (size_t i = 0; i < dusk.alphaPoints.size(); ++i) {
        EXPECT_EQ(scriptHost.alphas[i].alpha, dusk.alphaPoints[i].alpha);
        EXPECT_EQ(scriptHost.alphas[i].midpoint, dusk.alphaPoints[i].midpoint);
    }

    scripts.SetState(CScriptManager::kStatePaused);
    ASSERT_EQ(
        gradients.OnMessage(ResourceIds::kMsgCurrentGradient, 0, reinterpret_cast<PXMsgWord>(&slot), 0, 1), kResultOK);
    EXPECT_EQ(Events(), lines);
}

// The recorded data must be the file as it was supplied, not the decoded image written out again.
TEST_F(CollectionEventsTest, ANewFillTextureIsRecordedWithThePicturesOwnBytes)
{
    CTextureFillManager textures;
    textures.SetScriptRecorder(&scripts);
    // Our own PNG with bytes after its end that a decoder ignores: a re-encoding would lose them.
    CImage image(5, 3);
    vCMemFile png;
    ASSERT_EQ(WriteImageToStream(&png, &image, vCString(u"PNG"), nullptr), kResultOK);
    const std::string picture = Bytes(png) + "tail";
    vCMemFile source;
    ASSERT_EQ(source.WriteBytes(picture.data(), static_cast<int32_t>(picture.size())), kResultOK);
    // Writing leaves the position at the end, so without this the texture would be read from
    // there.
    ASSERT_EQ(source.Rewind(), kResultOK);
    CTextureFillDef linen;
    linen.Init();
    ASSERT_EQ(linen.SetImage(&source, &app), kResultOK);
    // The quotes in the name test the escaping: each is written with a backslash, so it does not
    // end the quoted field.
    linen.name = u"Linen \"fine\"";
    CTextureFillDef* slot = &linen;
    ASSERT_EQ(textures.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, reinterpret_cast<PXMsgWord>(&slot), 0, 1),
        kResultOK);
    Lines lines = Events();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0],
        "Wait: 0.000s\tEvType: Command\tCommandID: CurrentFillTexture\tName: \"Linen \\\"fine\\\"\"\tImage: {");
    // The expected bytes include the four of the tail, which shows that the block ran to the end
    // of the source.
    EXPECT_EQ(BlockBytes(lines, 0), picture);
    EXPECT_EQ(lines.back(), "    }    // End of fill texture image binary data.");

    // A texture without a picture: the name alone.
    CTextureFillDef none;
    none.Init();
    none.name = u"None";
    slot = &none;
    ASSERT_EQ(textures.OnMessage(ResourceIds::kMsgCurrentTextureFill, 0, reinterpret_cast<PXMsgWord>(&slot), 0, 1),
        kResultOK);
    lines = Events();
    // The first event is still in the file, so the last line is the one to check. It has no image
    // field and opens no block.
    EXPECT_EQ(lines.back(), "Wait: 0.000s\tEvType: Command\tCommandID: CurrentFillTexture\tName: \"None\"");
}

} // namespace
