#pragma once

#include <host/HostPNG.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Golden PNG files for tests that compare pictures: a test's ARGB pixels are compared pixel for pixel
// with the file (alpha included, tolerance 0: the drawing is integer arithmetic and must not drift).
// With PX_UPDATE_GOLDEN=1 in the environment the file is written instead (then check it against the
// formulas again before committing it). Threads: one, the test's.
namespace goldenpng {

// Receives a decoded PNG as ARGB words.
class PixelsTarget final : public host::DecodeTarget {
public:
    uint8_t* PrepareRows(int32_t width, int32_t height, int32_t* rowBytes) override
    {
        w = width;
        h = height;
        pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        *rowBytes = width * 4;
        return reinterpret_cast<uint8_t*>(pixels.data());
    }
    int32_t w { 0 };
    int32_t h { 0 };
    std::vector<uint32_t> pixels;
};

// The PNG bytes of pixels, w x h ARGB words; false when they cannot be encoded.
inline bool EncodeARGB(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, std::vector<uint8_t>* bytes)
{
    host::ByteWriter sink { [](void* context, const uint8_t* data, size_t n) {
                               auto* out = static_cast<std::vector<uint8_t>*>(context);
                               out->insert(out->end(), data, data + n);
                               return true;
                           },
        bytes };
    return host::EncodePNG(
               reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w * 4, host::CodecPixels::ARGB32, sink)
        == host::CodecError::None;
}

// Writes pixels, w x h ARGB words, as a PNG file at path; false when they cannot be encoded or written.
inline bool WriteARGB(const std::string& path, const std::vector<uint32_t>& pixels, int32_t w, int32_t h)
{
    std::vector<uint8_t> bytes;
    if (!EncodeARGB(pixels, w, h, &bytes))
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// Compares mine, w x h ARGB words, with the PNG at path (or writes it when asked to). name labels the
// failure; made says how the test got its pixels ("drawn", "composited").
inline ::testing::AssertionResult MatchesFile(const std::vector<uint32_t>& mine, int32_t w, int32_t h,
    const std::string& path, const char* name, const char* made)
{
    const char* update = std::getenv("PX_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        if (!WriteARGB(path, mine, w, h))
            return ::testing::AssertionFailure() << "cannot encode or write " << path << " for " << name;
        return ::testing::AssertionSuccess();
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return ::testing::AssertionFailure() << "missing golden image " << path;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    PixelsTarget target;
    if (host::DecodePNG(bytes.data(), bytes.size(), host::CodecPixels::ARGB32, 64, target) != host::CodecError::None)
        return ::testing::AssertionFailure() << "cannot decode " << path;
    if (target.w != w || target.h != h)
        return ::testing::AssertionFailure() << name << ": size " << target.w << " x " << target.h;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i] != target.pixels[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d): %s %08X, golden %08X",
                static_cast<int>(i % static_cast<size_t>(w)), static_cast<int>(i / static_cast<size_t>(w)), made,
                mine[i], target.pixels[i]);
            return ::testing::AssertionFailure() << name << " " << text;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace goldenpng
