#pragma once

#include <host/HostPNG.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Small golden images for widget drawing: tests/data/widgets/<name>.png holds a picture this code drew
// once and a test checked against the formulas. A test compares what it draws now pixel for pixel with
// the file (alpha included, tolerance 0: the drawing is integer arithmetic and must not drift). With
// PX_UPDATE_GOLDEN=1 in the environment the file is written instead (then check it against the
// formulas again before committing it). The fixtures folder comes from PX_TEST_DATA, which ctest sets.
namespace golden {

inline std::string PathOf(const char* name)
{
    const char* data = std::getenv("PX_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/widgets/" + name + ".png";
}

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

inline std::vector<uint32_t> PixelsOf(CImage& image)
{
    std::vector<uint32_t> out;
    CImNav nav(&image);
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// Compares image with the golden file of that name (or writes the file when asked to).
inline ::testing::AssertionResult Matches(CImage& image, const char* name)
{
    const std::string path = PathOf(name);
    const std::vector<uint32_t> mine = PixelsOf(image);
    const char* update = std::getenv("PX_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        std::vector<uint8_t> bytes;
        host::ByteWriter sink { [](void* context, const uint8_t* data, size_t n) {
                                   auto* out = static_cast<std::vector<uint8_t>*>(context);
                                   out->insert(out->end(), data, data + n);
                                   return true;
                               },
            &bytes };
        if (host::EncodePNG(reinterpret_cast<const uint8_t*>(mine.data()), image.Width(), image.Height(),
                image.Width() * 4, host::CodecPixels::ARGB32, sink)
            != host::CodecError::None)
            return ::testing::AssertionFailure() << "cannot encode " << name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file)
            return ::testing::AssertionFailure() << "cannot write " << path;
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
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
    if (target.w != image.Width() || target.h != image.Height())
        return ::testing::AssertionFailure() << name << ": size " << target.w << " x " << target.h;
    for (size_t i = 0; i < mine.size(); ++i) {
        if (mine[i] != target.pixels[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "pixel (%d, %d): drawn %08X, golden %08X",
                static_cast<int>(i % static_cast<size_t>(image.Width())),
                static_cast<int>(i / static_cast<size_t>(image.Width())), mine[i], target.pixels[i]);
            return ::testing::AssertionFailure() << name << " " << text;
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace golden
