#include <tests/support/TempDir.h>
#include <ui/views/ViewImages.h>

#include <imaging/CImage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Puts PINXORA_BUNDLE at folder while it lives, then back as it was.
class BundleAt {
public:
    explicit BundleAt(const std::string& folder)
    {
        const char* old = std::getenv("PINXORA_BUNDLE");
        m_had = old != nullptr;
        m_old = old ? old : "";
        ::setenv("PINXORA_BUNDLE", folder.c_str(), 1);
    }
    ~BundleAt()
    {
        if (m_had)
            ::setenv("PINXORA_BUNDLE", m_old.c_str(), 1);
        else
            ::unsetenv("PINXORA_BUNDLE");
    }

private:
    bool m_had;
    std::string m_old;
};

} // namespace

// The compiled bundle's images by name: the file for the scale, the other scale's when one is missing, and
// nothing for names that are no plain file names or files that are no pictures.
TEST(ViewImages, TheBundlesImagesByNameAtTheScreensScale)
{
    const char* built = std::getenv("PINXORA_BUNDLE");
    ASSERT_NE(built, nullptr) << "the tests run with the compiled bundle";
    const std::string images = std::string(built) + "/AppResources/Images";
    TempDir bundle;
    const std::string copy = bundle.File("AppResources/Images");
    std::filesystem::create_directories(copy);
    std::filesystem::copy_file(images + "/Broken Painting.png", copy + "/Broken Painting.png");
    std::filesystem::copy_file(images + "/Broken Painting@2x.png", copy + "/Broken Painting@2x.png");
    std::filesystem::copy_file(images + "/Broken Painting@2x.png", copy + "/Only Double@2x.png");
    std::filesystem::copy_file(images + "/Broken Painting.png", copy + "/Only Single.png");
    std::filesystem::create_directories(copy + "/Folder.png");
    TempDir outside;
    std::filesystem::copy_file(images + "/Broken Painting.png", outside.File("Secret.png"));
    BundleAt at(bundle.Path());

    struct Case {
        std::string name;
        int32_t scale;
        int32_t width; // 0: no image
        int32_t height;
    };
    // From the Images folder up out of the bundle into another folder: a real picture lies there.
    const std::string escape = "../../../" + std::filesystem::path(outside.Path()).filename().string() + "/Secret";
    ASSERT_TRUE(std::filesystem::is_regular_file(copy + "/" + escape + ".png"));
    const Case cases[] = {
        { "Broken Painting", 1, 64, 96 },
        { "Broken Painting", 2, 128, 192 },
        { "Only Double", 1, 128, 192 }, // the other scale's file
        { "Only Single", 2, 64, 96 },
        { "Missing", 2, 0, 0 },
        { "Folder", 1, 0, 0 },
        { "", 1, 0, 0 },
        { ".hidden", 1, 0, 0 },
        { escape, 1, 0, 0 },
        { "Broken\nPainting", 1, 0, 0 },
    };
    for (const Case& c : cases) {
        const ViewImage image = ViewImageNamed(c.name, c.scale);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->Width(), c.width) << c.name;
        EXPECT_EQ(image->Height(), c.height) << c.name;
    }
}
