// The sheet seeds of the sticker records fuzz harness (fuzz/corpus/StickerRecords) are written by our
// own sheet writer: the harness's first byte picks the reader (0 the full sheet reader, 1 the quick
// reader of sheet files), the rest is what our writer makes of the test's two-sticker sheet, as a
// record and as a sheet file with its header. This test makes each seed and compares it with the
// committed file; run it once with PX_WRITE_FUZZ_SEEDS=1 after a change to the writer or the header,
// and commit the corpus. (The corpus's layer seeds come from the layer writer and are not checked here.)

#include "StickerTestSupport.h"

#include <foundation/vCMemFile.h>

#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string SheetSeed(char reader, int32_t header)
{
    std::unique_ptr<CStickerSheet> sheet = stickertest::MakeTwoStickerSheet();
    vCMemFile stream;
    EXPECT_EQ(sheet->Write(&stream, header), kResultOK);
    return std::string(1, reader)
        + std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

} // namespace

TEST(StickerRecordsFuzzSeeds, TheSheetSeedsAreWhatTheWriterMakes)
{
    const char* data = std::getenv("PX_TEST_DATA");
    if (!data)
        GTEST_SKIP() << "PX_TEST_DATA is not set (ctest sets it)";
    const std::filesystem::path folder
        = std::filesystem::path(data) / ".." / ".." / "fuzz" / "corpus" / "StickerRecords";
    const bool write = std::getenv("PX_WRITE_FUZZ_SEEDS") != nullptr;
    const std::vector<std::pair<std::string, std::string>> seeds = {
        { "two-sticker-sheet", SheetSeed(0, 0) }, // a record, as paintings and copies carry it
        { "sheet-file", SheetSeed(1, 1) }, // a sheet file, for the quick reader of the library's scan
        { "sheet-file-full-read", SheetSeed(0, 1) }, // a sheet file read in full, its header stepped over
    };
    for (const auto& [name, bytes] : seeds) {
        const std::string path = (folder / name).string();
        if (write)
            ASSERT_TRUE(WriteWholeFile(path, bytes)) << path;
        else
            EXPECT_EQ(ReadWholeFile(path), bytes)
                << name << " differs from what the writer makes; rerun with PX_WRITE_FUZZ_SEEDS=1";
    }
}
