// The undo history's store: scratch names and exclusive creation, the store's size, the step file
// format, walking steps both ways across step files, the roll-over size, dropping redo steps, steps
// dropped whole on failure, and every file gone when the history closes.

#include "UndoTestSupport.h"

#include <foundation/ResultCode.h>
#include <host/HostChildProcess.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace undotest;
namespace fs = std::filesystem;

namespace {

class UndoHistoryTest : public UndoFixture {
protected:
    std::string NameAt(uint32_t counter)
    {
        history.SetNameCounter(counter);
        return Utf8(history.MakeTempFileName());
    }
    std::string StepFile(int32_t n) { return Utf8(history.GetStepFileName(n)); }

    CHCRUndoManager history;
};

} // namespace

TEST_F(UndoHistoryTest, NamesComeFromTheCounterFiveBitsAtATimeInThePrivateScratchFolder)
{
    struct Case {
        uint32_t counter;
        const char* name;
    };
    const Case cases[] = {
        { 0, "PXU_AAAAAA.tmp" },
        { 33, "PXU_BBAAAA.tmp" },
        { 31, "PXU_9AAAAA.tmp" },
        { 0xFFFFFFFFu, "PXU_999999.tmp" },
        { 1u << 25, "PXU_AAAAAB.tmp" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameAt(c.counter), Scratch() + "/" + c.name);
        EXPECT_EQ(history.GetNameCounter(), c.counter + 1);
    }
    EXPECT_EQ(fs::path(Scratch()).parent_path(), fs::path(m_home.Path() + "/cache"));
    EXPECT_EQ(fs::status(Scratch()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(UndoHistoryTest, ATakenNameIsPassedOverAndNothingInTheWayIsOpenedOrFollowed)
{
    // Far more taken names than the hundred tries a name maker might give up after, then a dangling
    // link: the file is made at the first free name, and what was there is left as it was.
    const std::string folder = Scratch();
    for (uint32_t n = 0; n < 130; ++n)
        ASSERT_TRUE(WriteWholeFile(NameAt(n), "keep"));
    const std::string linkTarget = m_home.File("planted");
    fs::create_symlink(linkTarget, NameAt(130));

    history.SetNameCounter(0);
    vCFile file;
    vCString path;
    ASSERT_EQ(history.CreateTempFile(&file, &path), kResultOK);
    EXPECT_EQ(Utf8(path), NameAt(131));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(ReadWholeFile(NameAt(7)), "keep");
    EXPECT_FALSE(fs::exists(linkTarget)) << "the link was followed";
    EXPECT_TRUE(fs::is_symlink(NameAt(130)));
}

TEST_F(UndoHistoryTest, TheStoreHasABytePerBlockAndAPendingFileThatStartsEmpty)
{
    // The pending-block file grows as blocks arrive: even the largest painting needs no disk space
    // before its first stroke.
    struct Case {
        int32_t width, height, columns, rows;
    };
    const Case cases[] = { { 1, 1, 1, 1 }, { 800, 600, 50, 38 }, { 100, 100, 7, 7 }, { 32000, 32000, 2000, 2000 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        ASSERT_EQ(history.OpenStore(c.width, c.height), kResultOK);
        EXPECT_EQ(history.GetBlockColumns(), c.columns);
        EXPECT_EQ(history.GetBlockRows(), c.rows);
        const std::string pending = Utf8(history.GetPendingFilePath());
        EXPECT_EQ(fs::path(pending).parent_path().string(), Scratch());
        EXPECT_EQ(fs::file_size(pending), 0u);
    }
    EXPECT_EQ(history.OpenStore(0, 10), kResultOutOfMemory);
}

TEST_F(UndoHistoryTest, AStepIsItsHeadItsDataAndTheHeadAgain)
{
    ASSERT_EQ(history.OpenStore(64, 64), kResultOK);
    vCStream* stream = history.OpenRecordStep(CHCRUndoManager::kStepLayerMoved, 3, 4);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(history.IsStepOpen());
    ASSERT_EQ(stream->WriteBytes("abcdefghijkl", 12), kResultOK);
    ASSERT_EQ(history.FinishStep(), kResultOK);
    // A pipeline step of a type other than pixels is kept even when it holds nothing.
    history.BeginStep(CHCRUndoManager::kStepStickerRemoved, 2, 0);
    ASSERT_EQ(history.CommitStep(), kResultOK);

    const std::string expected = HeadBytes(5, 3, 4, 12) + "abcdefghijkl" + HeadBytes(5, 3, 4, 12)
        + HeadBytes(28, 2, 0, 0) + HeadBytes(28, 2, 0, 0);
    EXPECT_EQ(ReadWholeFile(StepFile(0)), expected);
    EXPECT_EQ(history.GetStepPosition(), 76);
    EXPECT_EQ(history.GetEndOffset(0), 76);
    EXPECT_EQ(Notices(), 2);

    // An empty pixel step records nothing and says nothing.
    history.BeginStep(CHCRUndoManager::kStepPixels, 0, 0);
    ASSERT_EQ(history.CommitStep(), kResultOK);
    EXPECT_EQ(history.GetStepPosition(), 76);
    EXPECT_EQ(Notices(), 2);
}

TEST_F(UndoHistoryTest, UndoAndRedoWalkTheStepsAndTheButtonsFollow)
{
    ASSERT_EQ(history.OpenStore(64, 64), kResultOK);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    for (int32_t a = 1; a <= 3; ++a)
        ASSERT_EQ(RecordBytes(history, 40, a, 10 * a), kResultOK);

    struct Move {
        bool undo;
        int32_t a; // 0: nothing to move over
        bool canUndo, canRedo;
    };
    const Move moves[] = {
        { true, 3, true, true },
        { true, 2, true, true },
        { true, 1, false, true },
        { true, 0, false, true },
        { false, 1, true, true },
        { false, 2, true, true },
        { false, 3, true, false },
        { false, 0, true, false },
        { true, 3, true, true },
    };
    for (size_t i = 0; i < std::size(moves); ++i) {
        SCOPED_TRACE(i);
        const CUndoStepHeader head = Position(history, moves[i].undo);
        if (moves[i].a == 0) {
            EXPECT_EQ(head.nType, 999u);
        } else {
            EXPECT_EQ(head.nType, 40u);
            EXPECT_EQ(head.nA, moves[i].a);
            EXPECT_EQ(head.nCount, static_cast<uint32_t>(10 * moves[i].a));
        }
        EXPECT_EQ(history.CanUndo(), moves[i].canUndo);
        EXPECT_EQ(history.CanRedo(), moves[i].canRedo);
    }
}

TEST_F(UndoHistoryTest, AStepFileIsFollowedByANewOneOnlyOncePastItsSize)
{
    // A step that starts exactly at the limit stays in the file; one a byte later starts the next.
    struct Case {
        int64_t firstEnd;
        int32_t filesAfterSecond;
    };
    const Case cases[] = { { CHCRUndoManager::kStepFileLimit, 1 }, { CHCRUndoManager::kStepFileLimit + 1, 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstEnd);
        CHCRUndoManager store;
        ASSERT_EQ(store.OpenStore(16, 16), kResultOK);
        ASSERT_EQ(RecordBytes(store, 40, 1, c.firstEnd - 32), kResultOK);
        ASSERT_EQ(store.GetStepPosition(), c.firstEnd);
        ASSERT_EQ(RecordBytes(store, 40, 2, 100), kResultOK);
        EXPECT_EQ(store.GetStepFileCount(), c.filesAfterSecond);
        EXPECT_EQ(store.GetStepFileIndex(), c.filesAfterSecond - 1);

        // Undo crosses back into the first file from the start of the second, and redo forward again.
        EXPECT_EQ(Position(store, true).nA, 2);
        EXPECT_EQ(Position(store, true).nA, 1);
        EXPECT_EQ(store.GetStepFileIndex(), 0);
        EXPECT_EQ(Position(store, true).nType, 999u);
        EXPECT_EQ(Position(store, false).nA, 1);
        EXPECT_EQ(Position(store, false).nA, 2);
        EXPECT_EQ(store.GetStepFileIndex(), c.filesAfterSecond - 1);
        EXPECT_FALSE(store.CanRedo());
    }
}

TEST_F(UndoHistoryTest, ANewStepAfterUndoDropsEveryLaterStepAndItsFiles)
{
    ASSERT_EQ(history.OpenStore(16, 16), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 1, CHCRUndoManager::kStepFileLimit), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 2, 50), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 3, 50), kResultOK);
    ASSERT_EQ(history.GetStepFileCount(), 2);
    const std::string second = StepFile(1);
    for (int32_t i = 0; i < 3; ++i)
        ASSERT_NE(Position(history, true).nType, 999u);
    ASSERT_TRUE(history.CanRedo());

    ASSERT_EQ(RecordBytes(history, 41, 4, 8), kResultOK);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(Position(history, false).nType, 999u);
    EXPECT_EQ(history.GetStepFileCount(), 1);
    EXPECT_FALSE(fs::exists(second));
    // The new step took the place of the first one; undo finds it and nothing before it.
    EXPECT_EQ(Position(history, true).nA, 4);
    EXPECT_EQ(Position(history, true).nType, 999u);
}

// A step file is reopened when undo crosses back into it: something put in its place meanwhile (a link
// or a hard link to another file) is neither read as steps nor written, and the other file keeps its
// bytes.
TEST_F(UndoHistoryTest, UndoNeverReadsOrWritesAFilePutInPlaceOfAStepFile)
{
    enum class Planted { LinkToAnotherFile, HardLinkToAnotherFile };
    for (Planted planted : { Planted::LinkToAnotherFile, Planted::HardLinkToAnotherFile }) {
        SCOPED_TRACE(planted == Planted::LinkToAnotherFile ? "a link" : "a hard link");
        CHCRUndoManager store;
        ASSERT_EQ(store.OpenStore(16, 16), kResultOK);
        ASSERT_EQ(RecordBytes(store, 40, 1, CHCRUndoManager::kStepFileLimit), kResultOK);
        ASSERT_EQ(RecordBytes(store, 40, 2, 100), kResultOK);
        ASSERT_EQ(store.GetStepFileCount(), 2);
        const std::string first = Utf8(store.GetStepFileName(0));
        // The other file holds the very steps, so that a reader that followed the name would pass.
        const std::string victim = m_home.File("victim.bin");
        fs::copy_file(first, victim, fs::copy_options::overwrite_existing);
        const std::string before = ReadWholeFile(victim);
        fs::remove(first);
        if (planted == Planted::LinkToAnotherFile)
            fs::create_symlink(victim, first);
        else
            fs::create_hard_link(victim, first);

        EXPECT_EQ(Position(store, true).nA, 2);
        EXPECT_EQ(Position(store, true).nType, 999u) << "the first file's step is not read from the other file";
        // A new step goes where the history stands, never into the other file.
        (void)RecordBytes(store, 41, 4, 8); // refused or written to the second file: either keeps the other
        EXPECT_EQ(ReadWholeFile(victim), before);
        store.CloseHistory();
        EXPECT_EQ(ReadWholeFile(victim), before);
        fs::remove(first);
        fs::remove(victim);
    }
}

TEST_F(UndoHistoryTest, AStepWhoseDataDidNotAllGetWrittenIsDroppedWhole)
{
    ASSERT_EQ(history.OpenStore(16, 16), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 1, 20), kResultOK);
    const int32_t notices = Notices();

    // The recorder reports a failure; a write through the record stream fails.
    vCStream* stream = history.OpenRecordStep(41, 2, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->WriteBytes("abc", 3), kResultOK);
    EXPECT_EQ(history.FinishStep(kResultOutOfMemory), kResultOutOfMemory);
    stream = history.OpenRecordStep(41, 3, 0);
    ASSERT_NE(stream, nullptr);
    EXPECT_NE(stream->Seek(-1), kResultOK);
    ASSERT_EQ(stream->WriteBytes("abc", 3), kResultOK);
    EXPECT_NE(history.FinishStep(), kResultOK);

    EXPECT_EQ(history.GetStepPosition(), 52);
    EXPECT_EQ(history.GetEndOffset(0), 52);
    EXPECT_EQ(Notices(), notices);
    EXPECT_FALSE(history.IsStepOpen());
    EXPECT_EQ(Position(history, true).nA, 1);
    EXPECT_EQ(Position(history, false).nA, 1);
    EXPECT_EQ(Position(history, false).nType, 999u);
}

TEST_F(UndoHistoryTest, ADiskThatFillsDropsTheStepAndKeepsTheHistoryBeforeIt)
{
    ASSERT_EQ(history.OpenStore(16, 16), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 1, 1000), kResultOK);
    const std::string file = StepFile(0);
    // In a child whose files may not grow past 2000 bytes: the step of 3000 bytes fails and is
    // reported; the history still ends after the first step.
    const host::ChildOutcome outcome = host::RunInChildProcess(
        [&] {
            EXPECT_NE(RecordBytes(history, 41, 2, 3000), kResultOK);
            EXPECT_EQ(history.GetStepPosition(), 1032);
            EXPECT_EQ(history.GetEndOffset(0), 1032);
            EXPECT_EQ(Position(history, true).nA, 1);
            EXPECT_EQ(Position(history, true).nType, 999u);
            return ::testing::Test::HasFailure() ? 1 : 0;
        },
        2000);
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(ReadWholeFile(file).substr(0, 16), HeadBytes(40, 1, 0, 1000));
}

TEST_F(UndoHistoryTest, ATrailerThatDoesNotFitItsFileEndsTheWayBack)
{
    ASSERT_EQ(history.OpenStore(16, 16), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 1, 10), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 2, 10), kResultOK);
    // The second step's trailer claims more data than lies before it.
    {
        std::fstream f(StepFile(0), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(84 - 4);
        const char big[4] = { 0x00, 0x10, 0x00, 0x00 };
        f.write(big, 4);
    }
    EXPECT_EQ(Position(history, true).nType, 999u);
    EXPECT_EQ(history.GetEndOffset(0), 0);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
}

TEST_F(UndoHistoryTest, DiscardingTheLastStepTakesItBack)
{
    ASSERT_EQ(history.OpenStore(16, 16), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 1, 10), kResultOK);
    ASSERT_EQ(RecordBytes(history, 40, 2, 10), kResultOK);
    const int32_t notices = Notices();
    history.DiscardLastStep();
    EXPECT_EQ(Notices(), notices + 1);
    EXPECT_EQ(history.GetStepPosition(), 42);
    EXPECT_FALSE(history.CanRedo());
    EXPECT_EQ(Position(history, true).nA, 1);
}

TEST_F(UndoHistoryTest, EveryFileGoesWhenTheHistoryClosesANewDocumentStartsOrTheHistoryEnds)
{
    {
        CHCRUndoManager store;
        ASSERT_EQ(store.StartDocument(300, 200, nullptr), kResultOK);
        ASSERT_EQ(RecordBytes(store, 40, 1, CHCRUndoManager::kStepFileLimit + 10), kResultOK);
        ASSERT_EQ(RecordBytes(store, 40, 2, 10), kResultOK);
        EXPECT_EQ(FolderEntries(Scratch()).size(), 3u);
        ASSERT_EQ(store.StartDocument(30, 20, nullptr), kResultOK);
        EXPECT_EQ(FolderEntries(Scratch()).size(), 1u) << "only the new pending-block file";
        EXPECT_EQ(store.GetStepFileCount(), 0);
        EXPECT_FALSE(store.CanUndo());
        ASSERT_EQ(RecordBytes(store, 40, 1, 10), kResultOK);
        store.CloseHistory();
        EXPECT_TRUE(FolderEntries(Scratch()).empty());
        ASSERT_EQ(store.StartDocument(30, 20, nullptr), kResultOK);
        ASSERT_EQ(RecordBytes(store, 40, 1, 10), kResultOK);
    }
    EXPECT_TRUE(FolderEntries(Scratch()).empty());
}
