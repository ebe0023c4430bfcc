// A save killed for real: a child process (this test program again) saves a large painting over a
// document and is stopped when its save has written a number of bytes drawn from a seeded generator;
// the test then kills it with SIGKILL, as a crash or the system would, and reopens the document, which
// must be the previous one, whole. The in-process cuts of DocumentWriteKillTest cannot show what an
// ended process leaves: unflushed buffers, open files, a temporary file mid-write.

#include <tests/document/DocumentTestSupport.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFile.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace doctest;
using namespace PaintingDocument;

constexpr const char* kTargetVariable = "PX_KILL_TEST_TARGET";
constexpr const char* kBudgetVariable = "PX_KILL_TEST_BUDGET";

// Forwards to the file stream and stops the process (SIGSTOP) once budget bytes have gone through, in
// the middle of the write that crosses it, for the parent to kill.
class StoppingStream : public ForwardingStream {
public:
    StoppingStream(vCStream* target, int64_t budget)
        : ForwardingStream(target)
        , m_budget(budget)
    {
    }
    int32_t WriteBytes(const void* source, int32_t n) override
    {
        if (n > 0 && n >= m_budget) {
            const auto part = static_cast<int32_t>(std::max<int64_t>(0, m_budget));
            if (part > 0 && m_target->WriteBytes(source, part) != kResultOK)
                return kResultEndOfData;
            m_budget = 0;
            raise(SIGSTOP);
            return kResultEndOfData; // only reached if the parent lets it go on
        }
        m_budget -= n;
        return m_target->WriteBytes(source, n);
    }
    int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) override
    {
        if (count >= m_budget) {
            m_budget = 0;
            raise(SIGSTOP);
            return kResultEndOfData;
        }
        m_budget -= count;
        return m_target->WriteFromStream(source, offset, count);
    }

private:
    int64_t m_budget;
};

constexpr int32_t kLayers = 2;

// A painting of two 800 x 600 layers, painted with the pattern of seed in every cell (a save of a few
// megabytes, written in many pieces).
void LargePainting(TestHost& host, uint32_t seed)
{
    NewPainting(host, 800, 600);
    CLayerManager* stack = host.canvas.GetLayerManager();
    for (int32_t i = 1; i < kLayers; ++i)
        ASSERT_EQ(stack->CreateLayer(i, kLayerTypePaint), kResultOK);
    for (int32_t i = 0; i < kLayers; ++i)
        PaintPattern(
            dynamic_cast<CLayer*>(stack->GetLayers()[i]), vCRect { 0, 0, 800, 600 }, seed + static_cast<uint32_t>(i));
}

int32_t SaveLarge(TestHost& host, const std::string& path, const char* name, const SaveStreamWrapper& wrap = nullptr)
{
    CProjectInfo current;
    current.sName = vCString(u"");
    CProjectInfo request;
    EXPECT_EQ(kResultOK, request.sName.SetFromUTF8(name));
    EXPECT_EQ(kResultOK, request.sPath.SetFromUTF8(path));
    return SavePaintingDocument(&host, &current, &request, wrap);
}

class DocumentSaveKillChildTest : public DocumentFixture { };

// The child's part, run only by the test below (it is disabled, so a plain run skips it): saves the
// second painting over the target until the budget stops it.
TEST_F(DocumentSaveKillChildTest, DISABLED_ChildSavesUntilStopped)
{
    const char* target = std::getenv(kTargetVariable);
    const char* budget = std::getenv(kBudgetVariable);
    if (!target || !budget)
        GTEST_SKIP() << "run by KilledSavesLeaveThePreviousDocumentWhole";
    TestHost host;
    LargePainting(host, 200);
    std::unique_ptr<StoppingStream> stopping;
    const int64_t bytes = std::strtoll(budget, nullptr, 10);
    const int32_t result = SaveLarge(host, target, "Second", [&](vCFile* file) {
        stopping = std::make_unique<StoppingStream>(file, bytes);
        return stopping.get();
    });
    // Reached only when the save ended before the budget did.
    std::_Exit(result == kResultOK ? 0 : 3);
}

TEST_F(DocumentSaveKillChildTest, KilledSavesLeaveThePreviousDocumentWhole)
{
    const std::string path = m_dir.File("kept.ptg");
    TestHost first;
    LargePainting(first, 100);
    ASSERT_EQ(SaveLarge(first, path, "First"), kResultOK);
    const std::string previous = ReadWholeFile(path);
    // The size of the save the child makes, to draw the kill points from.
    TestHost second;
    LargePainting(second, 200);
    ASSERT_EQ(SaveLarge(second, m_dir.File("size.ptg"), "Second"), kResultOK);
    const auto size = static_cast<int64_t>(ReadWholeFile(m_dir.File("size.ptg")).size());
    ASSERT_GT(size, 1'000'000) << "a large save";

    std::mt19937_64 generator(38);
    std::uniform_int_distribution<int64_t> killAt(0, size - 1);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    for (int run = 0; run < 6; ++run) {
        const int64_t budget = run == 0 ? 0 : killAt(generator);
        SCOPED_TRACE("killed after " + std::to_string(budget) + " of " + std::to_string(size) + " bytes");
        ASSERT_EQ(setenv(kTargetVariable, path.c_str(), 1), 0);
        ASSERT_EQ(setenv(kBudgetVariable, std::to_string(budget).c_str(), 1), 0);
        std::string filter = "--gtest_filter=DocumentSaveKillChildTest.DISABLED_ChildSavesUntilStopped";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = { self, filter.data(), disabled.data(), nullptr };
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, self, nullptr, nullptr, argv, environ), 0);
        int status = 0;
        pid_t waited = 0;
        do {
            waited = waitpid(child, &status, WUNTRACED);
        } while (waited < 0 && errno == EINTR);
        ASSERT_EQ(waited, child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the child was not stopped in its save (status " << status << ")";
        ASSERT_EQ(kill(child, SIGKILL), 0);
        do {
            waited = waitpid(child, &status, 0);
        } while (waited < 0 && errno == EINTR);
        ASSERT_EQ(waited, child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        EXPECT_TRUE(ReadWholeFile(path) == previous) << "the previous document changed";
    }
    unsetenv(kTargetVariable);
    unsetenv(kBudgetVariable);

    // The previous document still opens whole.
    TestHost opened;
    CProjectInfo info;
    ASSERT_EQ(OpenIntoFresh(opened, info, path), 0);
    EXPECT_EQ(info.sName.View(), u"First");
    ASSERT_EQ(opened.canvas.GetLayerManager()->GetCount(), kLayers);
    for (int32_t i = 0; i < kLayers; ++i)
        EXPECT_TRUE(CellWords(opened.canvas.GetLayerManager()->GetLayers()[i])
            == CellWords(first.canvas.GetLayerManager()->GetLayers()[i]))
            << "layer " << i;
}

} // namespace
