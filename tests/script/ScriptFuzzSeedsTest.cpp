// The seed corpus of the recording-chunk fuzz harness (fuzz/corpus/RecordingChunk) is written by the
// recorder itself: this test makes every seed and compares it with the committed file. After a change
// to the recording's text or chunks, run it once with PX_WRITE_FUZZ_SEEDS=1 and commit the corpus.

#include <tests/script/ScriptTestSupport.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <tests/support/SeedCorpus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A recording made with the fake clock, saved as a document saves it.
std::string SavedRecording(int32_t state, uint32_t flags, bool withStroke)
{
    TempDir folder;
    scripttest::FakeHost host(folder.Path());
    CScriptManager manager(&host);
    EXPECT_EQ(manager.StartFreshRecording(), kResultOK);
    manager.SetFeatureFlags(flags);
    vCMemFile settings;
    EXPECT_EQ(settings.WriteULong(7), kResultOK);
    manager.RecordToolPreset(4914, vCString(u"Airbrush"), &settings);
    if (withStroke) {
        CStrokeRecord record;
        EXPECT_EQ(record.SetSmoothingCount(3), kResultOK);
        manager.RecordStrokeBeginRecord(record);
        CStrokePoint point;
        for (int i = 0; i < 4; ++i) {
            point.x = static_cast<float>(i * 3);
            host.now += 17;
            manager.RecordStrokePointOf(point);
        }
        manager.RecordStrokeEndOf(point);
    }
    manager.RecordMenuCommand(vCString(u"Undo"));
    manager.SetState(state);
    vCMemFile out;
    EXPECT_EQ(manager.WriteRecordingToProject(&out), kResultOK);
    return std::string(reinterpret_cast<const char*>(out.Data()), static_cast<size_t>(out.GetSize64()));
}

TEST(ScriptFuzzSeeds, TheCommittedCorpusIsWhatTheRecorderWrites)
{
    const std::vector<Seed> seeds = {
        { "recording-commands.bin", SavedRecording(CScriptManager::kStateRecording, 1, false) },
        { "recording-stroke-paused.bin", SavedRecording(CScriptManager::kStatePaused, 0, true) },
    };
    ExpectSeedCorpus("RecordingChunk", seeds);
}

} // namespace
