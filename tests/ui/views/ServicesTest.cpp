/*
 * Checks how printing, mailing, opening addresses, picking pictures and saving to the album behave
 * when a helper program works, fails or is absent. Fake helpers in a temporary folder return a
 * chosen status and keep their arguments, so the tests see exactly what was handed over. Results
 * are read from three places: the returned route, the files left on disk and the window's alert
 * records. Most tests run a table of cases with a new scene for each, so alert counts start from
 * zero.
 */
#include <tests/support/FakeHelpers.h>
#include <tests/support/TempDir.h>
#include <tests/ui/views/ViewScene.h>
#include <ui/views/CPlatformServices.h>

#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <host/HostFolders.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

using fakehelpers::FakeHelpers;
using fakehelpers::MediaBox;

// Paints a picture opaque grey.
void FillGrey(CImage& image)
{
    const int32_t width = image.Width();
    const int32_t height = image.Height();
    CImNav nav(&image);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            nav.PixelRow(y)[x] = 0xFF808080u;
}

} // namespace

TEST(Services, PrintHandsTheOrientedPDFToLpOrKeepsItWithANotice)
{
    struct Case {
        const char* what;
        int lpStatus; // -1: no lp
        int32_t width, height;
        ServiceRoute route;
        const char* mediaBox; // of the PDF lp was given, or of the one kept
        bool alert;
    };
    // The page is turned on its side only for a picture wider than high: 40 by 20 gives 842 by
    // 595, while 20 by 20 and 20 by 40 both give 595 by 842.
    const Case cases[] = {
        { "wide to lp", 0, 40, 20, ServiceRoute::Helper, "0 0 842 595", false },
        { "square to lp", 0, 20, 20, ServiceRoute::Helper, "0 0 595 842", false },
        { "no lp", -1, 20, 40, ServiceRoute::Saved, "0 0 595 842", true },
        { "lp fails", 3, 40, 20, ServiceRoute::Failed, "0 0 842 595", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewScene scene;
        FakeHelpers helpers;
        // With -1 no fake is added, so the helper folder handed to the services holds no lp.
        if (c.lpStatus >= 0)
            helpers.Add("lp", c.lpStatus, 3);
        CPlatformServices services(&scene.window, helpers.folder.Path());
        CImage picture(c.width, c.height);
        FillGrey(picture);
        EXPECT_EQ(services.Print(picture, "Sky; rm -rf ~"), c.route);
        EXPECT_EQ(scene.window.AlertRecords().size(), c.alert ? 1u : 0u);
        std::string pdf;
        if (c.lpStatus >= 0) {
            const std::vector<std::string> args = helpers.Args("lp");
            ASSERT_EQ(args.size(), 3u);
            EXPECT_EQ(args[0], "-t");
            EXPECT_EQ(args[1], "Sky; rm -rf ~"); // one argument, never a shell's words
            pdf = ReadWholeFile(helpers.folder.File("lp.copy"));
        }
        // Covers both a missing and a failing lp, as the PDF is kept in either case. When lp
        // failed, this replaces the copy read above, so the checks below look at the kept file.
        if (c.route != ServiceRoute::Helper) {
            // Named after the painting (" 2" and on when an earlier case kept one already).
            const std::string stem = services.ExportsFolder() + "/Sky; rm -rf ~";
            EXPECT_EQ(services.LastPath().compare(0, stem.size(), stem), 0) << services.LastPath();
            EXPECT_EQ(services.LastPath().substr(services.LastPath().size() - 4), ".pdf");
            pdf = ReadWholeFile(services.LastPath());
            EXPECT_NE(services.LastMessage().find(services.LastPath()), std::string::npos); // says where
        }
        EXPECT_EQ(pdf.compare(0, 5, "%PDF-"), 0);
        EXPECT_EQ(MediaBox(pdf), c.mediaBox);
        // The text is fixed to status 3, the one failing status in the table; change both
        // together.
        if (c.lpStatus > 0)
            EXPECT_NE(services.LastMessage().find("status 3"), std::string::npos);
    }
}

TEST(Services, MailGoesToXdgEmailOrIntoTheOutbox)
{
    struct Case {
        const char* what;
        int status; // -1: no xdg-email
        ServiceRoute route;
    };
    const Case cases[] = {
        { "sent", 0, ServiceRoute::Helper },
        { "no mailer", -1, ServiceRoute::Saved },
        { "mailer fails", 1, ServiceRoute::Failed },
    };
    // None of the bytes is zero, so the string literals compared below are not cut short and cover
    // all four.
    const std::vector<uint8_t> bytes { 1, 2, 3, 4 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewScene scene;
        FakeHelpers helpers;
        if (c.status >= 0)
            helpers.Add("xdg-email", c.status, 6);
        CPlatformServices services(&scene.window, helpers.folder.Path());
        // The double and triple spaces have to arrive unchanged, and $(id) has to stay literal
        // text in the file name.
        EXPECT_EQ(services.Mail("Pinxora:  Sky", "One of my paintings:   Sky", bytes, "Sky $(id).png"), c.route);
        if (c.status >= 0) {
            const std::vector<std::string> args = helpers.Args("xdg-email");
            ASSERT_EQ(args.size(), 6u);
            EXPECT_EQ(args[0], "--subject");
            EXPECT_EQ(args[1], "Pinxora:  Sky");
            EXPECT_EQ(args[4], "--attach");
            // Only the part after the last slash is compared, since the folder of the attachment
            // is not fixed here.
            EXPECT_EQ(args[5].substr(args[5].rfind('/') + 1), "Sky $(id).png");
            EXPECT_EQ(ReadWholeFile(helpers.folder.File("xdg-email.copy")), std::string("\x01\x02\x03\x04"));
        }
        // A failing mailer leaves the same things in the outbox as a missing one: the picture, and
        // a text file of the same name that starts with the subject.
        if (c.route != ServiceRoute::Helper) {
            EXPECT_EQ(ReadWholeFile(services.OutboxFolder() + "/Sky $(id).png"), std::string("\x01\x02\x03\x04"));
            EXPECT_EQ(ReadFileLines(services.OutboxFolder() + "/Sky $(id).txt").front(), "Subject: Pinxora:  Sky");
            ASSERT_EQ(scene.window.AlertRecords().size(), 1u);
            EXPECT_NE(scene.window.AlertRecords()[0].message.find(services.OutboxFolder()), std::string::npos);
        } else {
            EXPECT_TRUE(scene.window.AlertRecords().empty());
        }
    }
}

TEST(Services, OnlyWebAndMailAddressesAreOpened)
{
    struct Case {
        const char* address;
        int status; // -1: no xdg-open
        ServiceRoute route;
        bool runs;
    };
    // The last two addresses are refused although a working xdg-open is there, so their failure
    // comes from the address. The bare https address fails once with the helper run and once
    // without a helper to run.
    const Case cases[] = {
        { "https://example.org/help?a=1&b=2", 0, ServiceRoute::Helper, true },
        { "mailto:someone@example.org", 0, ServiceRoute::Helper, true },
        { "https://example.org", 4, ServiceRoute::Failed, true },
        { "https://example.org", -1, ServiceRoute::Failed, false },
        { "file:///etc/passwd", 0, ServiceRoute::Failed, false },
        { "--help", 0, ServiceRoute::Failed, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        ViewScene scene;
        FakeHelpers helpers;
        if (c.status >= 0)
            helpers.Add("xdg-open", c.status);
        CPlatformServices services(&scene.window, helpers.folder.Path());
        EXPECT_EQ(services.OpenAddress(c.address), c.route);
        EXPECT_EQ(helpers.Ran("xdg-open"), c.runs);
        if (c.runs)
            EXPECT_EQ(helpers.Args("xdg-open"), (std::vector<std::string> { c.address }));
        EXPECT_EQ(scene.window.AlertRecords().size(), c.route == ServiceRoute::Failed ? 1u : 0u);
    }
}

TEST(Services, PickerListsPicturesAndTakesOnlyDroppedFilesThatDecode)
{
    ViewScene scene;
    CPlatformServices services(&scene.window, "");
    EXPECT_FALSE(services.HasCamera());
    const std::string pictures = host::UserPicturesFolder();
    std::filesystem::create_directories(pictures);
    const std::string data = std::getenv("PX_TEST_DATA") ? std::getenv("PX_TEST_DATA") : "tests/data";
    // Without options copy_file throws if the target exists, so the pictures folder must start
    // without this file. The capital extension checks that listing ignores case.
    std::filesystem::copy_file(data + "/widgets/swirl.png", pictures + "/b.PNG");
    std::ofstream(pictures + "/a.jpg") << "not really";
    std::ofstream(pictures + "/notes.txt") << "no picture";
    TempDir dropped;
    const std::string broken = dropped.File("broken.png");
    // It has a picture's extension and begins like a PNG, so it has to be refused for its content
    // and not for its name.
    std::ofstream(broken) << "\x89PNG but nothing after";
    EXPECT_EQ(services.AcceptDroppedFile(dropped.Path()), kResultBadArgument); // a folder
    EXPECT_NE(services.AcceptDroppedFile(broken), kResultOK);
    EXPECT_EQ(services.AcceptDroppedFile(data + "/widgets/swirl.png"), kResultOK);
    // The folder and the broken file make two alerts; the accepted picture adds none.
    EXPECT_EQ(scene.window.AlertRecords().size(), 2u); // each refusal told
    // Files in the pictures folder are listed by extension without being decoded, so a.jpg appears
    // although it is no picture, while notes.txt does not. The accepted drop follows them, under
    // its own path.
    EXPECT_EQ(services.PickerImages(),
        (std::vector<std::string> { pictures + "/a.jpg", pictures + "/b.PNG", data + "/widgets/swirl.png" }));
    EXPECT_EQ(services.PhotoAlbumFolder(), pictures + "/Pinxora");
}

TEST(Services, ThePhotoAlbumKeepsEachPictureWholeUnderASafeUniqueName)
{
    ViewScene scene;
    CPlatformServices services(&scene.window, "");
    const std::string album = services.PhotoAlbumFolder();
    // Files left from an earlier run would shift the numbered names and the file count below.
    std::filesystem::remove_all(album);
    CImage picture(3, 2);
    ASSERT_TRUE(picture.IsValid());
    FillGrey(picture);
    // This is the last pixel of the 3 by 2 picture. If saving multiplied colour by alpha, its red
    // of FF would come back as about 80.
    CImNav(&picture).PixelRow(1)[2] = 0x80FF0000u; // one half-transparent red pixel, kept as it is
    struct Case {
        const char* name;
        const char* file;
    };
    // A repeated name gets " 2" instead of replacing the first file, and the slash is dropped, so
    // "a/b" becomes "ab" and not a file in a folder "a".
    const Case cases[] = { { "Sunset", "Sunset.png" }, { "Sunset", "Sunset 2.png" }, { "a/b", "ab.png" } };
    for (const Case& c : cases) {
        EXPECT_EQ(services.SaveToPhotoAlbum(picture, c.name), ServiceRoute::Saved) << c.name;
        EXPECT_EQ(services.LastPath(), album + "/" + c.file);
        // Decoding the saved file into a new image proves what is on disk, not what is still in
        // memory.
        CImage back;
        vCString path;
        ASSERT_EQ(path.SetFromUTF8(services.LastPath()), kResultOK);
        vCFRef file(path);
        ASSERT_EQ(ReadImageFromFileRef(&file, &back), kResultOK) << c.file;
        ASSERT_EQ(back.Width(), 3);
        EXPECT_EQ(CImNav(&back).PixelRow(0)[0], 0xFF808080u);
        EXPECT_EQ(CImNav(&back).PixelRow(1)[2], 0x80FF0000u);
    }
    EXPECT_TRUE(scene.window.AlertRecords().empty());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(album))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u); // and no part file left

    // An album that cannot be made (a file stands where its folder would be): an alert, nothing kept.
    std::filesystem::remove_all(album);
    std::ofstream(album) << "in the way";
    EXPECT_EQ(services.SaveToPhotoAlbum(picture, "Sunset"), ServiceRoute::Failed);
    // The path of the last good save, ab.png, must not remain after a failure.
    EXPECT_EQ(services.LastPath(), "");
    ASSERT_EQ(scene.window.AlertRecords().size(), 1u);
    EXPECT_NE(scene.window.AlertRecords()[0].message.find("was not saved"), std::string::npos);
    // Takes the blocking file away, so that the album folder can be made again later.
    std::filesystem::remove(album);
}
