/*
 * Checks a drawn image against a stored PNG, or stores it as the new reference.
 * ExpectMatchesGolden flattens the image into 32-bit words with ImagePixels, then either encodes
 * them to the file or decodes the file into a PixelsTarget and compares the two lists. Both lists
 * run row by row without padding, so one index names the same pixel in each.
 */
#pragma once

#include <host/HostPNG.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Golden images of the transform widget's drawing: small PNGs (straight alpha, at most 64 x 64) under
// tests/data/widgets/xform/. Running the tests with PX_UPDATE_GOLDEN=1 writes them from the current
// output instead of comparing; a new golden image is looked at before it is committed.
namespace xform_golden {

inline std::string GoldenPath(const std::string& name)
{
    const char* data = std::getenv("PX_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/widgets/xform/" + name + ".png";
}

class PixelsTarget : public host::DecodeTarget {
public:
    // Hands the decoder a tight buffer of w * 4 bytes per row, which puts pixel (x, y) at pixels[y
    // * width + x]. The target owns the memory, so it has to outlive the decoding.
    uint8_t* PrepareRows(int32_t w, int32_t h, int32_t* rowBytes) override
    {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0u);
        *rowBytes = w * 4;
        return reinterpret_cast<uint8_t*>(pixels.data());
    }
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> pixels;
};

// Copies row by row through CImNav, so a gap between the image's rows would stay out of the
// result.
inline std::vector<uint32_t> ImagePixels(CImage* image)
{
    CImNav nav(image);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < nav.Height(); ++y)
        out.insert(out.end(), nav.PixelRow(y), nav.PixelRow(y) + nav.Width());
    return out;
}

// Compares image with the golden image of that name, each channel within tolerance.
inline void ExpectMatchesGolden(CImage* image, const std::string& name, int32_t tolerance)
{
    ASSERT_NE(image, nullptr);
    ASSERT_LE(image->Width(), 64);
    ASSERT_LE(image->Height(), 64);
    const std::vector<uint32_t> actual = ImagePixels(image);
    const std::string path = GoldenPath(name);
    // Only the variable's presence counts: an empty value or 0 switches to writing too.
    if (std::getenv("PX_UPDATE_GOLDEN")) {
        std::ofstream out(path, std::ios::binary);
        // The lambda captures nothing and gets the stream through context. It returns the stream's
        // state, which is false once opening or a write has failed.
        host::ByteWriter sink { [](void* context, const uint8_t* bytes, size_t n) {
                                   static_cast<std::ofstream*>(context)->write(
                                       reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
                                   return static_cast<bool>(*static_cast<std::ofstream*>(context));
                               },
            &out };
        ASSERT_EQ(host::EncodePNG(reinterpret_cast<const uint8_t*>(actual.data()), image->Width(), image->Height(),
                      image->Width() * 4, host::CodecPixels::ARGB32, sink),
            host::CodecError::None);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden image " << path;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PixelsTarget golden;
    ASSERT_EQ(
        host::DecodePNG(bytes.data(), bytes.size(), host::CodecPixels::ARGB32, 64, golden), host::CodecError::None);
    // Equal sizes make both lists equally long, so the loop's index is valid in each.
    ASSERT_EQ(golden.width, image->Width()) << name;
    ASSERT_EQ(golden.height, image->Height()) << name;
    int32_t mismatches = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Channels are judged one by one: with tolerance 1, 200 against 201 passes and 200 against
        // 202 counts. One pixel can count four times.
        for (int32_t shift = 0; shift < 32; shift += 8) {
            int32_t a = static_cast<int32_t>((actual[i] >> shift) & 255u);
            int32_t g = static_cast<int32_t>((golden.pixels[i] >> shift) & 255u);
            if (std::abs(a - g) > tolerance && mismatches++ < 5)
                ADD_FAILURE() << name << ": pixel " << i % golden.width << "," << i / golden.width << " is " << std::hex
                              << actual[i] << ", golden " << golden.pixels[i];
        }
    }
    EXPECT_EQ(mismatches, 0) << name;
}

} // namespace xform_golden
