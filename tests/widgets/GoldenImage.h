#pragma once

#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <tests/support/GoldenPNG.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Small golden images for widget drawing: tests/data/widgets/<name>.png holds a picture this code drew
// once and a test checked against the formulas; compared as GoldenPNG.h compares. The fixtures folder
// comes from PX_TEST_DATA, which ctest sets.
namespace golden {

inline std::string PathOf(const char* name)
{
    const char* data = std::getenv("PX_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/widgets/" + name + ".png";
}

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
    return goldenpng::MatchesFile(PixelsOf(image), image.Width(), image.Height(), PathOf(name), name, "drawn");
}

} // namespace golden
