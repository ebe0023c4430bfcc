// A recording inside a painting document: the chunk a save appends, the copy an open makes of it, the
// state it resumes in, and damaged chunks from other people's paintings.

#include <tests/script/ScriptTestSupport.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <tests/support/FileInMemory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the lowest byte first on any machine: 0xABCD becomes CD AB 00 00.
void Put32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Goes through the unsigned type so that a negative size is shifted as its bit pattern: -5 is
// written as FB followed by seven FF bytes.
void Put64(Bytes& out, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

// claimedSize: the size the header states, when it is not the payload's.
Bytes Chunk(uint32_t tag, const Bytes& payload, std::optional<int64_t> claimedSize = std::nullopt)
{
    // A chunk is a 4-byte tag, an 8-byte size and the payload. The size does not count the 12
    // bytes of the header.
    Bytes out;
    Put32(out, tag);
    Put64(out, claimedSize.value_or(static_cast<int64_t>(payload.size())));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Word(uint32_t value)
{
    Bytes out;
    Put32(out, value);
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Takes the whole contents from the start, wherever the stream's position stands after writing.
Bytes StreamBytes(vCMemFile& stream)
{
    return Bytes(stream.Data(), stream.Data() + stream.GetSize64());
}

class ScriptDocumentTest : public ::testing::Test {
protected:
    // Reads a container chunk's payload (the bytes after its 12-byte header) as an open would.
    int32_t Open(CScriptManager& manager, const Bytes& container)
    {
        // Follows the order of a real open: the running recording is stopped, the chunk is read,
        // and then the recording is resumed, even when the reading failed.
        EXPECT_EQ(manager.StopForProjectLoad(), kResultOK);
        FileInMemory file(container);
        EXPECT_EQ(file.Stream()->Seek(12), kResultOK);
        int64_t size = 0;
        // The size stands after the 4-byte tag and is passed on as claimed, true or not. Copying
        // it straight into an integer relies on a machine that stores the low byte first.
        std::memcpy(&size, container.data() + 4, 8);
        const int32_t result = manager.ReadRecording(file.Stream(), size);
        EXPECT_EQ(manager.ResumeRecordingAfterLoad(kResultOK), kResultOK);
        return result;
    }

    size_t FileCount()
    {
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            ++files;
        return files;
    }

    // Declared before the host, which is built with its path and has to be destroyed first.
    TempDir folder;
    scripttest::FakeHost host { folder.Path() };
};

TEST_F(ScriptDocumentTest, ARecordingTravelsWithThePaintingAndResumesInItsState)
{
    for (int32_t state : { CScriptManager::kStateRecording, CScriptManager::kStatePaused }) {
        SCOPED_TRACE(state);
        CScriptManager saver(&host);
        // A manager that has not started recording must succeed and still write nothing.
        vCMemFile none;
        ASSERT_EQ(saver.WriteRecordingToProject(&none), kResultOK);
        EXPECT_EQ(none.GetSize64(), 0) << "idle: no chunk";

        ASSERT_EQ(saver.StartFreshRecording(), kResultOK);
        saver.SetFeatureFlags(1);
        vCMemFile settings;
        ASSERT_EQ(settings.WriteULong(0xABCD), kResultOK);
        saver.RecordToolPreset(4914, vCString(u"Airbrush"), &settings); // bit 0: the tool joins the set
        saver.RecordMenuCommand(vCString(u"Undo"));
        // Set last before saving, since the paused sub-chunk is expected to hold the state at the
        // moment of the save.
        saver.SetState(state);
        vCMemFile document;
        ASSERT_EQ(saver.WriteRecordingToProject(&document), kResultOK);
        const Bytes written = StreamBytes(document);
        const std::string recording = ReadWholeFile(saver.GetRecordingPath().ToUTF8());

        // The layout: the container, the recording whole, then the bookkeeping in order.
        const Bytes expected = Chunk(CScriptManager::kTagContainer,
            Cat({ Chunk(CScriptManager::kTagRecording, Bytes(recording.begin(), recording.end())),
                Chunk(CScriptManager::kTagPaused, Word(state == CScriptManager::kStatePaused ? 1 : 0)),
                Chunk(CScriptManager::kTagStamp, Bytes(8, 0)), Chunk(CScriptManager::kTagFeatures, Word(1)),
                Chunk(CScriptManager::kTagToolIds, Cat({ Word(1), Word(4914) })),
                Chunk(CScriptManager::kTagFillTexture, Word(0)) }));
        // Compared byte for byte, so the order of the sub-chunks counts as well as their contents.
        EXPECT_EQ(written, expected);

        // Saving again goes on at the recording's end.
        saver.SetState(CScriptManager::kStateRecording);
        saver.RecordMenuCommand(vCString(u"Redo"));
        EXPECT_GT(ReadWholeFile(saver.GetRecordingPath().ToUTF8()).size(), recording.size());

        CScriptManager opener(&host);
        // Drops what the saving manager sent, so that the comparison below sees the opener's
        // messages alone.
        host.sent.clear();
        ASSERT_EQ(Open(opener, written), kResultOK);
        EXPECT_EQ(opener.GetStateValue(), state);
        EXPECT_EQ(host.sent, (std::vector<scripttest::SentMessage> { { 'U', ResourceIds::kMsgScriptState, state } }));
        // Equal to the text at the time of the save, without the "Redo" recorded after it.
        EXPECT_EQ(ReadWholeFile(opener.GetRecordingPath().ToUTF8()), recording);
        // The opener works on a copy of its own; sharing the file would let it write into the
        // saver's recording.
        EXPECT_NE(opener.GetRecordingPath(), saver.GetRecordingPath());
        EXPECT_TRUE(opener.IsToolRecorded(4914));

        // Opening the next painting deletes this one's copy.
        const std::string copy = opener.GetRecordingPath().ToUTF8();
        // The path has to be kept beforehand, because stopping takes the manager back to idle.
        EXPECT_EQ(opener.StopForProjectLoad(), kResultOK);
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(opener.GetStateValue(), CScriptManager::kStateIdle);
    }
}

TEST_F(ScriptDocumentTest, ARecordingSubChunkIsCopiedWholeAcrossItsPieces)
{
    // An odd length, so that copying in pieces of any even size ends with a shorter piece that
    // must not be lost or filled up.
    Bytes recording(10001);
    for (size_t i = 0; i < recording.size(); ++i)
        recording[i] = static_cast<uint8_t>(i * 7);
    CScriptManager opener(&host);
    ASSERT_EQ(
        Open(opener, Chunk(CScriptManager::kTagContainer, Chunk(CScriptManager::kTagRecording, recording))), kResultOK);
    const std::string copied = ReadWholeFile(opener.GetRecordingPath().ToUTF8());
    EXPECT_EQ(Bytes(copied.begin(), copied.end()), recording);
    EXPECT_EQ(opener.GetStateValue(), CScriptManager::kStateRecording) << "no paused sub-chunk: recording";
}

TEST_F(ScriptDocumentTest, DamagedChunksAreSkippedOrDroppedWithoutHarm)
{
    // Two characters in UTF-16, low byte first, as a stand-alone recording text.
    const Bytes text = { 'W', 0, 'a', 0 };
    struct Case {
        const char* name;
        Bytes container;
        int32_t result;
        bool keepsRecording;
        // Tells whether tool 4900 is known after the open, which shows if the reading got as far
        // as the tool list and accepted it.
        bool toolRecorded;
    };
    // The first count times 4 bytes is 0x100000004, which cut to 32 bits is 4, just the size of
    // the one id that follows; multiplied in 32 bits it would pass for valid. The second list
    // holds 8 bytes but claims 1000. In the third, 2 bytes cannot hold the paused value, yet the
    // tool list after it is still read. The last two containers have an impossible size
    // themselves, so nothing of them is kept.
    const Case cases[] = {
        { "a tool count that wraps in 32 bits",
            Chunk(CScriptManager::kTagContainer,
                Cat({ Chunk(CScriptManager::kTagRecording, text),
                    Chunk(CScriptManager::kTagToolIds, Cat({ Word(0x40000001u), Word(4900) })) })),
            kResultOK, true, false },
        { "a sub-chunk larger than its container ends the reading",
            Chunk(CScriptManager::kTagContainer,
                Cat({ Chunk(CScriptManager::kTagRecording, text),
                    Chunk(CScriptManager::kTagToolIds, Cat({ Word(1), Word(4900) }), 1000) })),
            kResultOK, true, false },
        { "sub-chunks too short for their values are skipped",
            Chunk(CScriptManager::kTagContainer,
                Cat({ Chunk(CScriptManager::kTagRecording, text), Chunk(CScriptManager::kTagPaused, Bytes(2, 1)),
                    Chunk(CScriptManager::kTagStamp, Bytes(8, 0)),
                    Chunk(CScriptManager::kTagToolIds, Cat({ Word(1), Word(4900) })) })),
            kResultOK, true, true },
        { "a container claiming more than the document holds",
            Chunk(CScriptManager::kTagContainer, Chunk(CScriptManager::kTagRecording, text), 1 << 20), kResultEndOfData,
            false, false },
        { "a negative size", Chunk(CScriptManager::kTagContainer, Bytes(), -5), kResultEndOfData, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptManager opener(&host);
        // Counted anew for each case, so that files from earlier cases do not matter.
        const size_t filesBefore = FileCount();
        EXPECT_EQ(Open(opener, c.container), c.result);
        // A dropped recording leaves nothing behind in the scratch folder.
        EXPECT_EQ(FileCount(), filesBefore + (c.keepsRecording ? 1 : 0));
        // An empty path stands for having no recording, and has to agree with the number of files
        // in the folder.
        EXPECT_EQ(!opener.GetRecordingPath().IsEmpty(), c.keepsRecording);
        EXPECT_EQ(
            opener.GetStateValue(), c.keepsRecording ? CScriptManager::kStateRecording : CScriptManager::kStateIdle);
        EXPECT_EQ(opener.IsToolRecorded(4900), c.toolRecorded);
        // The length is given to the string because the text contains zero bytes; without it the
        // string would end after the "W".
        if (c.keepsRecording)
            EXPECT_EQ(ReadWholeFile(opener.GetRecordingPath().ToUTF8()), std::string("W\0a\0", 4));
    }
}

} // namespace
