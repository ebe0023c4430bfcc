/*
 * Walks the seeds, writing or comparing each one's file and collecting its name, then walks the
 * folder for files whose name was not collected.
 */
#include <tests/support/SeedCorpus.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

void ExpectSeedCorpus(const std::string& corpus, const std::vector<Seed>& seeds)
{
    const char* data = std::getenv("PX_TEST_DATA");
    if (!data)
        GTEST_SKIP() << "PX_TEST_DATA is not set (ctest sets it)";
    const std::filesystem::path folder = std::filesystem::path(data) / ".." / ".." / "fuzz" / "corpus" / corpus;
    // Being set is enough: a value of 0 also turns writing on.
    const bool write = std::getenv("PX_WRITE_FUZZ_SEEDS") != nullptr;
    if (write)
        std::filesystem::create_directories(folder);
    std::set<std::string> names;
    for (const auto& [name, bytes] : seeds) {
        names.insert(name);
        const std::string path = (folder / name).string();
        // A failed write returns at once; a mismatch lets the loop report the rest.
        if (write)
            ASSERT_TRUE(WriteWholeFile(path, bytes)) << path;
        else
            EXPECT_EQ(ReadWholeFile(path), bytes)
                << name << " differs from what the code writes; rerun with PX_WRITE_FUZZ_SEEDS=1";
    }
    // Runs after writing too: a leftover file is reported, not deleted.
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
        EXPECT_TRUE(names.count(entry.path().filename().string())) << entry.path() << " has no seed that makes it";
}
