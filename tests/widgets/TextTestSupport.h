#pragma once

#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <tests/support/ResourceFileWriter.h>
#include <tests/support/StandInApp.h>
#include <tests/widgets/WidgetDataBytes.h>
#include <widgets/vCFont.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The font every text test lays out with, loaded by path so results do not depend on the machine's
// installed fonts (Debian's fonts-dejavu-core).
inline constexpr const char* kTestFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The resource name it is loaded under: the family the renderers ask for.
inline constexpr char16_t kTestFontName[] = u"DejaVu Sans";

inline std::vector<uint8_t> ReadTestFontBytes()
{
    std::ifstream file(kTestFontPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The payload of a 'font' chunk: u32 count, then the bytes. Sized once and copied into: GCC 12 at -O3
// takes a push_back then insert on an empty vector for an overread.
inline Bytes FontPayload(const std::vector<uint8_t>& bytes)
{
    Bytes payload(4 + bytes.size());
    uint32_t n = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        payload[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    if (!bytes.empty())
        std::memcpy(payload.data() + 4, bytes.data(), bytes.size());
    return payload;
}

// A string table with the given records (id, text), read from its file form.
inline void FillTable(vCStringTable& table, const std::vector<std::pair<uint32_t, std::u16string>>& records)
{
    vCMemFile file;
    for (const auto& [id, text] : records) {
        EXPECT_EQ(kResultOK, file.WriteULong(id));
        EXPECT_EQ(kResultOK, file.WriteULong(0));
        EXPECT_EQ(kResultOK, file.WriteString(vCString(u"key"), 1));
        EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2)); // the memory stream's terminator is not part of a string file
        EXPECT_EQ(kResultOK, file.WriteString(vCString(text.c_str()), 1));
        EXPECT_EQ(kResultOK, file.Seek(file.Tell() - 2));
    }
    EXPECT_EQ(kResultOK, file.SetSize(file.Tell()));
    ASSERT_EQ(table.ReadFromStream(&file, 1), 0);
}

// An application with six pools and a string table, and the test font in pool 5 under kTestFontName.
class FontApp : public StandInApp {
public:
    FontApp()
    {
        std::vector<uint8_t> bytes = ReadTestFontBytes();
        EXPECT_FALSE(bytes.empty()) << "the test font " << kTestFontPath << " is missing (fonts-dejavu-core)";
        ResourceFileWriter writer;
        writer.AddResource('font', 1, kTestFontName, FontPayload(bytes));
        m_fontFile = std::make_unique<BytesStream>(writer.Bytes());
        EXPECT_EQ(vCFont::LoadFromResByName(vCString(kTestFontName), m_fontFile->Get(), nullptr), kResultOK);
    }
    ~FontApp() override
    {
        for (CResourcePool& pool : pools)
            pool.DeleteAll();
    }
    CResourcePool* GetResourcePool(int32_t pool) override { return pool >= 0 && pool < 6 ? &pools[pool] : nullptr; }
    vCStringTable* GetStringTable() override { return &table; }

    CResourcePool pools[6];
    vCStringTable table;

private:
    std::unique_ptr<BytesStream> m_fontFile;
};
