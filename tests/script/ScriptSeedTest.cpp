// The player's seed: a stroke written without its own seeds draws the tool's scattering from the seed
// (the same seed gives the same cells, another seed others), while a recorded stroke sets its tool's
// state from its own seeds whatever the seed.

#include <tests/script/ScriptPlaybackSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace {

uint64_t PlayWithSeed(const std::string& script, uint32_t seed)
{
    TempDir home;
    wholeapp::WholeSession session(home.Path());
    EXPECT_EQ(session.result, 0);
    if (!session.Backbone())
        return 0;
    CScriptHeadlessRun run(session.Backbone());
    run.SetSeed(seed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run.Play(script, u"/scripts/seeded.txt"), CScriptHeadlessRun::Outcome::Done) << run.GetReports();
    (void)testing::internal::GetCapturedStderr(); // the run keeps the reports
    return DigestPaintCells(session.Canvas());
}

std::string Stroke(const std::string& header)
{
    std::string out = "<Events>\n<StrokeEvent>\n\t<StrokeHeader>\n\t\t<EventPt>\tLoc: (200, 300)\tPr: 0.9\t</EventPt>\n"
        + header + "\t</StrokeHeader>\n";
    for (int i = 1; i <= 12; ++i)
        out += "\tLoc: (" + std::to_string(200 + 40 * i) + ", " + std::to_string(300 + 15 * i) + ")\tPr: 0.9\n";
    return out + "</StrokeEvent>\n</Events>\n";
}

TEST(ScriptSeed, AStrokeWithoutSeedsFollowsThePlayersSeedAndARecordedOneKeepsItsOwn)
{
    const std::string free = Stroke("");
    const uint64_t first = PlayWithSeed(free, 7);
    EXPECT_NE(first, DigestPaintCells(nullptr));
    EXPECT_EQ(PlayWithSeed(free, 7), first);
    EXPECT_NE(PlayWithSeed(free, 8), first) << "the oil brush scatters its bristles from the seed";

    const std::string seeded = Stroke("\t\t<RandSeed>\t0x012345678, 0x09ABCDEF0\t</RandSeed>\n");
    EXPECT_EQ(PlayWithSeed(seeded, 7), PlayWithSeed(seeded, 8));
}

} // namespace
