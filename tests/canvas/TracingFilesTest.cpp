// Pictures reaching the tracing image from outside: decoded from a stream (undecodable data changes
// nothing), and the whole-record message, whose name opens only inside the program's folders or one the
// command line allowed: "..", relative names, paths and links leading out count as missing and change
// nothing.

#include "TracingTestSupport.h"

#include <foundation/FileSystemOps.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCProgress.h>
#include <tests/support/GoldenPNG.h>
#include <tests/support/ManualClock.h>
#include <tests/support/StandInApp.h>
#include <tests/support/TempDir.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace tracingtest;

namespace {

// The PNG bytes of a w x h opaque picture.
std::string PngBytes(int32_t w, int32_t h)
{
    std::vector<uint32_t> pixels;
    // Rows go top to bottom, each left to right. The ramps fit a channel only for small pictures:
    // 6 x 4 reaches 40 * 5 = 200 and 60 * 3 = 180.
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            pixels.push_back(CPixel::Pack(255, static_cast<uint32_t>(40 * x), static_cast<uint32_t>(60 * y), 7));
    std::vector<uint8_t> bytes;
    // An ASSERT cannot be used in a function that returns a value, so a failed encoding is
    // reported here and the caller still gets whatever bytes there are.
    EXPECT_TRUE(goldenpng::EncodeARGB(pixels, w, h, &bytes));
    return std::string(bytes.begin(), bytes.end());
}

// Drops trailing slashes so that callers can append "/name" without doubling the separator. A path
// of slashes alone would come back empty.
std::string DocumentsFolder()
{
    vCFolderRef folder;
    EXPECT_EQ(GetDocumentsFolderPath(folder), kResultOK);
    std::string path = folder.GetStoredPath().ToUTF8();
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

class TracingFilesTest : public TracingFixture { };

TEST_F(TracingFilesTest, AStreamThatDoesNotDecodeChangesNothing)
{
    const std::string good = PngBytes(6, 4);
    struct Case {
        const char* name;
        std::string bytes;
        int32_t result;
    };
    // The 40 bytes of the cut picture cover the PNG signature (8) and the header chunk (25) and
    // end 7 bytes into the next chunk, so the size is there but no pixels are. All three kinds of
    // bad data give the same result.
    const Case cases[] = {
        { "a picture", good, kResultOK },
        { "not a picture", "not really an image", kResultEndOfData },
        { "cut short", good.substr(0, 40), kResultEndOfData },
        { "empty", "", kResultEndOfData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracing().Reset();
        // At 3 x 3 this picture cannot be mistaken for the 6 x 4 one being loaded. The pointer is
        // kept to check identity afterwards.
        CImage* before = MakePicture(3, 3, [](int32_t, int32_t) { return 0xFF00FF00u; });
        Install(before);
        vCMemFile stream;
        if (!c.bytes.empty()) {
            ASSERT_EQ(stream.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), kResultOK);
        }
        // Writing leaves the position behind the data, so the stream is rewound before it is
        // handed over to be read.
        ASSERT_EQ(stream.Seek(0), kResultOK);
        EXPECT_EQ(Send(ResourceIds::kMsgLoadTracing, reinterpret_cast<PXMsgWord>(&stream)), c.result);
        if (c.result == kResultOK) {
            ASSERT_NE(Tracing().GetImage(), nullptr);
            EXPECT_EQ(Tracing().GetImage()->Width(), 6);
            EXPECT_EQ(Tracing().GetImage()->Height(), 4);
        } else {
            // Compares the pointer, so the very same picture must still be installed, not an equal
            // copy.
            EXPECT_EQ(Tracing().GetImage(), before);
        }
    }
    EXPECT_EQ(Tracing().LoadFromStream(nullptr), kResultBadArgument);
}

// An application that follows the load's progress report and gives answer to its show message.
class ProgressApp : public StandInApp {
public:
    ProgressApp() { MarkMainThread(); }
    // Records every message in order. The sender is read as a progress object only for the begin
    // message, and its title is copied out at that moment. Only the show message gets the chosen
    // answer; the others get 0.
    int32_t BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord, PXMsgWord) override
    {
        ids.push_back(id);
        if (id == vCProgress::kMessageBegin)
            title = reinterpret_cast<const vCProgress*>(sender)->GetTitle().ToUTF8();
        return id == vCProgress::kMessageShow ? answer : 0;
    }
    std::vector<uint32_t> ids;
    // Starts as something no load here reports, so finding it empty later proves that a begin
    // message came with an empty title.
    std::string title { "?" };
    int32_t answer { 0 };
};

// A picture that takes its time to read: every read moves the clock on by a tenth of a second.
class SlowStream : public vCMemFile {
public:
    explicit SlowStream(ManualClock& clock)
        : m_clock(clock)
    {
    }
    int32_t ReadBytes(void* destination, int32_t n) override
    {
        // The clock moves even when the read delivers nothing, so the time that passes depends on
        // the number of reads, not on the bytes.
        m_clock.AdvanceMs(100);
        return vCMemFile::ReadBytes(destination, n);
    }

private:
    // Held by reference: the clock must outlive the stream.
    ManualClock& m_clock;
};

// A load reports its progress untitled from begin to end; a slow one shows the report and updates it
// once decoded, and a listener that cancels at the show (answers 4) keeps the picture that was; a
// quick one, or a failed one, just ends it.
TEST_F(TracingFilesTest, TheLoadReportsItsProgressAndMayBeCancelled)
{
    // Declared before the scope that takes its address, so it is destroyed after it.
    ManualClock clock { 1 };
    ClockScope scope { &clock };
    const std::string good = PngBytes(6, 4);
    constexpr uint32_t kBegin = vCProgress::kMessageBegin, kShow = vCProgress::kMessageShow,
                       kUpdate = vCProgress::kMessageUpdate, kEnd = vCProgress::kMessageEnd;
    struct Case {
        const char* name;
        std::string bytes;
        bool slow;
        int32_t answer;
        int32_t result;
        std::vector<uint32_t> ids;
    };
    // A cancelled load skips the update but still sends the end, and the listener's answer becomes
    // the load's result. The failing load uses the quick stream, so it never gets as far as a
    // show.
    const Case cases[] = {
        { "a quick load", good, false, 0, kResultOK, { kBegin, kEnd } },
        { "a slow load", good, true, 0, kResultOK, { kBegin, kShow, kUpdate, kEnd } },
        { "a slow load cancelled", good, true, kResultCancelled, kResultCancelled, { kBegin, kShow, kEnd } },
        { "not a picture", "not really an image", false, 0, kResultEndOfData, { kBegin, kEnd } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracing().Reset();
        CImage* before = MakePicture(3, 3, [](int32_t, int32_t) { return 0xFF00FF00u; });
        Install(before);
        SlowStream stream(clock);
        vCMemFile quick;
        // Reads through the base reference still reach SlowStream's override. With the plain
        // stream no read moves the clock, so no time passes and the show message is not sent.
        vCMemFile& file = c.slow ? stream : quick;
        ASSERT_EQ(file.WriteBytes(c.bytes.data(), static_cast<int32_t>(c.bytes.size())), kResultOK);
        ASSERT_EQ(file.Seek(0), kResultOK);
        // Made anew for each case and only after the set-up, so its list starts empty and holds
        // just what the load sends.
        ProgressApp app;
        app.answer = c.answer;
        EXPECT_EQ(Send(ResourceIds::kMsgLoadTracing, reinterpret_cast<PXMsgWord>(&file)), c.result);
        EXPECT_EQ(app.ids, c.ids);
        EXPECT_EQ(app.title, "");
        if (c.result == kResultOK)
            EXPECT_NE(Tracing().GetImage(), before);
        else
            EXPECT_EQ(Tracing().GetImage(), before);
    }
}

TEST_F(TracingFilesTest, TheRecordsNameOpensOnlyInsideTheProgramsFolders)
{
    const std::string docs = DocumentsFolder();
    std::filesystem::create_directories(docs + "/sub");
    // Lives until the test ends, because the link and several cases point into it.
    TempDir outside;
    const std::string png = PngBytes(6, 4);
    ASSERT_TRUE(WriteWholeFile(docs + "/trace.png", png));
    // The first 60 bytes keep the signature and the header chunk, so the file still starts as a
    // PNG and fails only when the data runs out, unlike the text file below.
    ASSERT_TRUE(WriteWholeFile(docs + "/broken.png", png.substr(0, 60)));
    ASSERT_TRUE(WriteWholeFile(docs + "/notes.txt", "just words"));
    ASSERT_TRUE(WriteWholeFile(outside.File("outside.png"), png));
    std::error_code error;
    // A link left by an earlier run would make the creation below fail. Removing a missing file is
    // no error, and the creation sets the error code afresh, so the check after it speaks for the
    // creation alone.
    std::filesystem::remove(docs + "/link.png", error);
    std::filesystem::create_symlink(outside.File("outside.png"), docs + "/link.png", error);
    ASSERT_FALSE(error);

    struct Case {
        const char* name;
        std::string path;
        bool allowOutside;
        int32_t result;
    };
    // A refused name gives the same 9 as a missing one. The dot-dot path leads to a file that
    // opens under its plain name, so its spelling is what gets refused. The link is judged by its
    // target: the same link fails at first and opens once the target's folder is allowed. Files
    // that may be opened but do not decode give other results.
    const Case cases[] = {
        { "inside the documents", docs + "/trace.png", false, kResultOK },
        { "dot-dot back inside", docs + "/sub/../trace.png", false, 9 },
        { "relative", "trace.png", false, 9 },
        { "missing", docs + "/nothing.png", false, 9 },
        { "outside", outside.File("outside.png"), false, 9 },
        { "a link leading out", docs + "/link.png", false, 9 },
        { "a folder", docs + "/sub", false, 9 },
        { "empty", "", false, 9 },
        { "allowed on the command line", outside.File("outside.png"), true, kResultOK },
        { "a link into an allowed folder", docs + "/link.png", true, kResultOK },
        { "not a picture", docs + "/notes.txt", false, kResultBadArgument },
        { "a picture cut short", docs + "/broken.png", false, kResultEndOfData },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracing().Reset();
        CImage* before = MakePicture(3, 3, [](int32_t, int32_t) { return 0xFF00FF00u; });
        Install(before);
        // A mode other than the record's 4, so a refused record that was applied in part would
        // show.
        ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, 2), kResultOK);
        // The host is shared by all cases; a folder allowed for one must not stay allowed for the
        // next.
        m_host.allowedFolders.clear();
        if (c.allowOutside)
            m_host.allowedFolders.push_back(outside.Path());

        CTracingImageDef record;
        record.m_nScaleMode = 4;
        record.m_rOpacity = 0.9f;
        record.m_ptOffset = { 2, 3 };
        ASSERT_EQ(kResultOK, record.m_sName.SetFromUTF8(c.path));
        EXPECT_EQ(Send(ResourceIds::kMsgTracingRecord, reinterpret_cast<PXMsgWord>(&record)), c.result);
        if (c.result != kResultOK) {
            // A refusal is all or nothing: picture, mode and name stay as they were, even when the
            // file was opened and failed only in decoding.
            EXPECT_EQ(Tracing().GetImage(), before);
            EXPECT_EQ(Tracing().GetScalingMode(), 2);
            EXPECT_TRUE(Tracing().GetName().IsEmpty());
            continue;
        }
        ASSERT_NE(Tracing().GetImage(), nullptr);
        EXPECT_EQ(Tracing().GetImage()->Width(), 6);
        EXPECT_EQ(Tracing().GetScalingMode(), 4);
        EXPECT_EQ(Tracing().GetOpacity(), 0.9f);
        EXPECT_EQ(Tracing().GetOffset().y, 3);
        // The name is kept as it was sent: for the link case that is the link's own path, not the
        // path of the file it leads to.
        EXPECT_TRUE(Tracing().GetName() == record.m_sName);
        EXPECT_EQ(Tracing().GetEnabled(), 1) << "a loaded picture shows";
    }
}

} // namespace
