// The gallery's exports headless, over the compiled bundle's texts and lists, in a window on the manual
// clock: the sheets are tapped through the window's touch routing, the services write into the private
// home's folders (exports, photo album, outbox), and fake lp and xdg-email scripts on a search path of
// their own record the arguments they were given.
#include <screens/PXiPhone_GalleryExport.h>

#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <document/DocumentNames.h>
#include <document/GalleryPreview.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <host/HostRunLoop.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <tests/support/FakeHelpers.h>
#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <tests/ui/views/LabelFit.h>
#include <ui/views/CButton.h>
#include <ui/views/CLabel.h>
#include <ui/views/CModalView.h>
#include <ui/views/CPlatformServices.h>
#include <ui/views/CView.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using fakehelpers::FakeHelpers;
using fakehelpers::MediaBox;

using Export = PXiPhone_GalleryExport;
namespace fs = std::filesystem;

// The four bytes are taken as they lie in memory, so the number comes out in the byte order of the
// machine that runs the test.
std::string U32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// A chunk is a 4-byte tag, an 8-byte payload size and the payload. The size leaves out the 12
// bytes in front of the payload, a number PaintingBytes counts on when it pads a document to an
// exact length.
std::string Chunk(uint32_t tag, const std::string& payload)
{
    const int64_t size = static_cast<int64_t>(payload.size());
    return U32(tag) + std::string(reinterpret_cast<const char*>(&size), 8) + payload;
}

// The painting-information block: a UTF-16 name with its terminator, then width and height.
std::string InfoBlock(int32_t width, int32_t height)
{
    // Seven UTF-16 units make 14 bytes, the terminator adds 2 and the two numbers 8, so the block
    // is 24 bytes long. The terminator must stay, because no length is stored with the name.
    const std::u16string name = u"Fixture";
    return std::string(reinterpret_cast<const char*>(name.data()), name.size() * 2) + std::string(2, '\0')
        + U32(static_cast<uint32_t>(width)) + U32(static_cast<uint32_t>(height));
}

// An opaque picture whose every pixel differs from its neighbours.
void FillPattern(CImage& image, uint32_t seed)
{
    CImNav nav(&image);
    for (int32_t y = 0; y < image.Height(); ++y) {
        for (int32_t x = 0; x < image.Width(); ++x) {
            // The masks let each channel wrap at 256, and the steps of 37 across and 59 down still
            // change the colour from one pixel to the next. With seed 3, pixel (1, 2) gets red 40,
            // green 121 and blue 33, which packs to 0xFF287921. Blue ignores the seed, so two
            // seeds differ in red and green.
            const uint32_t r = (x * 37 + seed) & 0xFF, g = (y * 59 + seed) & 0xFF, b = ((x + y) * 11) & 0xFF;
            nav.PixelRow(y)[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

// Encodes with the exporter's own encoder, so a test can compare an exported file with this result
// byte for byte. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
// returns a value.
std::string PNGOf(CImage& image)
{
    std::vector<uint8_t> bytes;
    EXPECT_EQ(Export::EncodePicture(image, Export::kTypePNG, bytes), kResultOK);
    return std::string(bytes.begin(), bytes.end());
}

// A painting document as a full save writes its previews: the information block, a 2 x 1 thumbnail and,
// unless left out, the picture at full size; padded with a chunk nobody reads to padTo bytes.
std::string PaintingBytes(CImage& picture, bool fullSize = true, size_t padTo = 0)
{
    // The thumbnail has its own size and seed, so an export that took it in place of the full
    // picture would show up in the dimensions or the pixels.
    CImage thumbnail(2, 1);
    FillPattern(thumbnail, 7);
    std::string bytes = std::string("Corvid Atelier Project file. \r\nPinxora 2\r\n") + U32(0x30000)
        + Chunk(gallery_preview::kTagPaintingInfo, InfoBlock(picture.Width(), picture.Height()))
        + Chunk(gallery_preview::kTagThumbnail, PNGOf(thumbnail));
    if (fullSize)
        bytes += Chunk(gallery_preview::kTagFullSizeImage, PNGOf(picture));
    // The 12 bytes are the padding chunk's own tag and size. A document of 500 bytes padded to
    // 1200000 gets a payload of 1199488, and 500 + 12 + 1199488 is 1200000. The condition also
    // keeps the unsigned subtraction from wrapping: when padTo is 0 or leaves no room for a
    // payload, nothing is added.
    if (padTo > bytes.size() + 12)
        bytes += Chunk(0x70616464, std::string(padTo - bytes.size() - 12, 'p')); // 'padd'
    return bytes;
}

// The first quantisation value of a JPEG's first table (the luminance DC step); -1 when there is none.
int FirstQuantStep(const std::string& jpeg)
{
    // The scan starts behind the two-byte start marker and looks for FF DB, the marker of a
    // quantisation table. Two length bytes and one byte for precision and table number follow it,
    // so the first step is at i + 5. The loop condition keeps that index inside the string, also
    // for an empty one.
    for (size_t i = 2; i + 5 < jpeg.size(); ++i) {
        if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == 0xDB)
            return static_cast<uint8_t>(jpeg[i + 5]);
    }
    return -1;
}

// Each test gets a fresh window, manager and manual clock, and makes its own services and exporter
// as locals. Those locals are destroyed when the test body ends, before TearDown runs, so a modal
// view left open is dismissed after its exporter has gone.
class GalleryExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT here ends the set-up and gtest skips the test body, so no test runs on
        // half-loaded resources. When the command resources fail to load, the last text reported
        // to the sink is printed with the failure.
        ASSERT_EQ(kResultOK, app.InitResources());
        ASSERT_EQ(kResultOK, manager.LoadCommandResources()) << (sink.reports.empty() ? "" : sink.reports.back().text);
        window.SetFrame(MakeRect(0, 0, 1024, 768));
        anchor = PXNew<CView>();
        anchor->SetFrame(MakeRect(900, 10, 60, 32));
        window.AddSubview(anchor);
        // Each test starts with no exports, album or outbox of earlier ones.
        for (const std::string& folder : { host::UserExportsFolder(), host::UserPicturesFolder(),
                 host::SpecialFolderPath(host::SpecialFolder::Documents) }) {
            // The error_code overload does not throw, and a folder that is not there yet is no
            // failure, which is the normal case for the first test.
            std::error_code error;
            fs::remove_all(folder, error);
        }
    }
    void TearDown() override
    {
        // Alerts end only by a button: whatever is still shown is ended as if none were pressed.
        while (CModalView* top = driver.Top())
            top->Dismiss(-1);
    }

    // Writes a painting of that file name into the scratch folder and returns its path.
    std::string WritePainting(const std::string& fileName, const std::string& bytes)
    {
        const std::string path = paintings.File(fileName);
        EXPECT_TRUE(WriteWholeFile(path, bytes));
        return path;
    }
    // Gives an empty record when nothing has been shown yet, since back() on an empty list is
    // undefined. Records outlast the views they describe, so the last one may belong to a sheet or
    // alert that is already closed.
    ModalRecord LastModal() const
    {
        return window.ModalRecords().empty() ? ModalRecord {} : window.ModalRecords().back();
    }
    // This is a running total that does not fall when an alert is closed. Tests with several cases
    // therefore take the count first and compare against it afterwards.
    size_t Alerts() const { return window.AlertRecords().size(); }
    // Opens the export sheet and taps entry, then (when type >= 0) the file-type sheet's entry type.
    void Choose(Export& exporter, const std::string& path, int32_t entry, int32_t type = -1)
    {
        // The empty display name makes the exporter name its output after the file: a path ending
        // in Cat.ptg gives Cat.png. An ASSERT that fails in this helper leaves the helper but not
        // the calling test, which goes on with its own checks.
        exporter.Show(path, "", anchor);
        ASSERT_EQ(LastModal().tag, static_cast<int32_t>(Export::kExportSheetTag));
        ASSERT_TRUE(driver.PressButton(entry));
        if (type >= 0) {
            ASSERT_EQ(LastModal().tag, static_cast<int32_t>(Export::kFileTypeSheetTag));
            ASSERT_TRUE(driver.PressButton(type));
        }
    }

    // The order of the members matters. The manager is given the app, and loop, runtime, window
    // and driver are each built on the one before; C++ destroys them in reverse, so none outlives
    // what it was built on.
    uitest::BundleApp app;
    uitest::RecordingHost sink;
    uitest::RecordingBackbone backbone;
    CPX3UIManager manager { &app };
    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
    CModalTestDriver driver { window };
    CView* anchor { nullptr };
    TempDir paintings;
    FakeHelpers helpers;
};

// The export sheet's entries, as the bundle's texts give them.
enum Entry { kAlbum = 0, kShare = 1, kMail = 2, kPrint = 3 };
// The file-type sheet's entries.
enum Type { kJPEG = 0, kPNG = 1, kDocument = 2 };

TEST_F(GalleryExport, TheSheetsAreBuiltFromTheirListsWithMailAndPrintAlwaysOffered)
{
    CImage picture(4, 3);
    FillPattern(picture, 0);
    const std::string path = WritePainting("Sea.ptg", PaintingBytes(picture));
    struct Case {
        const char* what;
        bool services;
        int32_t entry; // the export sheet's entry tapped (-1: none)
        std::vector<std::string> exportButtons;
        std::vector<std::string> typeButtons; // of the file-type sheet the tap opened
        const char* typeTitle;
    };
    // The Entry values fit the full sheet alone. Without services Mail and Print drop out and
    // Cancel moves from index 4 to index 2, the value of kMail, so that case taps no entry and the
    // Cancel index is worked out from the length of the list.
    const Case cases[] = {
        { "the export sheet", true, -1, { "Save to Photo Album", "Save to Exports", "Mail", "Print", "Cancel" }, {},
            "" },
        { "sharing offers pictures only", true, kShare,
            { "Save to Photo Album", "Save to Exports", "Mail", "Print", "Cancel" },
            { "JPEG Picture", "PNG Picture", "Cancel" }, "Save to Exports" },
        { "mail also offers the painting", true, kMail,
            { "Save to Photo Album", "Save to Exports", "Mail", "Print", "Cancel" },
            { "JPEG Picture", "PNG Picture", "Pinxora Painting", "Cancel" }, "Mail" },
        { "without services no mail and no print", false, -1, { "Save to Photo Album", "Save to Exports", "Cancel" },
            {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPlatformServices services(&window, helpers.folder.Path());
        Export exporter(&window, c.services ? &services : nullptr, &manager);
        exporter.Show(path, "Sea.ptg", anchor);
        ModalRecord sheet = LastModal();
        EXPECT_EQ(sheet.kind, ModalKind::Sheet);
        EXPECT_EQ(sheet.tag, static_cast<int32_t>(Export::kExportSheetTag));
        EXPECT_EQ(sheet.title, "Share the Painting");
        EXPECT_EQ(sheet.buttons, c.exportButtons);
        EXPECT_EQ(driver.Top()->CancelButtonIndex(), static_cast<int32_t>(c.exportButtons.size()) - 1);
        if (c.entry < 0) {
            // Cancelling does nothing.
            ASSERT_TRUE(driver.PressButton(static_cast<int32_t>(c.exportButtons.size()) - 1));
            EXPECT_EQ(driver.Top(), nullptr);
            continue;
        }
        ASSERT_TRUE(driver.PressButton(c.entry));
        sheet = LastModal();
        EXPECT_EQ(sheet.tag, static_cast<int32_t>(Export::kFileTypeSheetTag));
        EXPECT_EQ(sheet.title, c.typeTitle);
        EXPECT_EQ(sheet.buttons, c.typeButtons);
        // The first tap stores the chosen operation in the exporter, where it has to stay until
        // the second sheet delivers the file type. It is read here while that second sheet is
        // still open.
        EXPECT_EQ(exporter.ExportOperationType(), c.entry == kShare ? Export::kOpShare : Export::kOpMail);
        ASSERT_TRUE(driver.DismissOutside()); // the cancel index: nothing exported
        EXPECT_EQ(driver.Top(), nullptr);
    }
    // These two checks cover all the cases above. The exports folder is created when something is
    // written, so even an empty folder would show that a cancelled sheet had gone on to export.
    EXPECT_EQ(Alerts(), 0u);
    EXPECT_FALSE(fs::exists(host::UserExportsFolder()));

    // No painting, no sheet.
    Export exporter(&window, nullptr, &manager);
    const size_t shown = window.ModalRecords().size();
    exporter.Show("", "", anchor);
    EXPECT_EQ(window.ModalRecords().size(), shown);

    // A sheet still shown when its exporter has gone does nothing when tapped.
    {
        CPlatformServices services(&window, helpers.folder.Path());
        // The exporter is held by pointer so that it can be destroyed between the two taps, while
        // its file-type sheet is on screen. The tap on PNG must still close that sheet, but must
        // not reach the destroyed object.
        auto gone = std::make_unique<Export>(&window, &services, &manager);
        gone->Show(path, "Sea.ptg", anchor);
        ASSERT_TRUE(driver.PressButton(kShare));
        gone.reset();
        ASSERT_TRUE(driver.PressButton(kPNG));
    }
    EXPECT_EQ(driver.Top(), nullptr);
    EXPECT_FALSE(fs::exists(host::UserExportsFolder()));
}

TEST_F(GalleryExport, SharingWritesTheTypedPictureNamedAfterThePaintingAndConfirms)
{
    CImage picture(24, 16);
    FillPattern(picture, 3);
    struct Case {
        const char* fileName;
        int32_t type;
        const char* written;
    };
    // The name is formed by dropping the .ptg ending in either case and then trimming spaces; if
    // nothing usable is left it becomes (untitled). " Harbour .PTG" first turns into " Harbour "
    // and then into "Harbour", so the trimming has to come after the ending is removed. "..ptg"
    // leaves a single dot, which counts as no name, and "Notes" has no ending to lose.
    const Case cases[] = {
        { "Still life.ptg", kJPEG, "Still life.jpg" },
        { "Still life.ptg", kPNG, "Still life.png" },
        { ".ptg", kPNG, "(untitled).png" },
        { " Harbour .PTG", kPNG, "Harbour.png" },
        { "..ptg", kJPEG, "(untitled).jpg" },
        { "Notes", kPNG, "Notes.png" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        CPlatformServices services(&window, helpers.folder.Path());
        Export exporter(&window, &services, &manager);
        // The file on disk has the same name in each case, so the expected names can come from
        // nothing but the display name passed to Show.
        const std::string path = WritePainting("painting.ptg", PaintingBytes(picture));
        exporter.Show(path, c.fileName, anchor);
        ASSERT_TRUE(driver.PressButton(kShare));
        ASSERT_TRUE(driver.PressButton(c.type));
        const std::string file = host::UserExportsFolder() + "/" + c.written;
        ASSERT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(services.LastPath(), file);
        const ModalRecord confirmation = LastModal();
        EXPECT_EQ(confirmation.kind, ModalKind::Alert);
        EXPECT_EQ(confirmation.title, "Shared");
        EXPECT_EQ(confirmation.message,
            std::string("The picture was saved in your Exports folder as \"") + c.written + "\".");
        // The picture is the painting's, whole.
        vCString wide;
        ASSERT_EQ(wide.SetFromUTF8(file), kResultOK);
        vCFRef ref(wide);
        CImage decoded;
        ASSERT_EQ(ReadImageFromFileRef(&ref, &decoded), kResultOK);
        ASSERT_EQ(decoded.Width(), 24);
        ASSERT_EQ(decoded.Height(), 16);
        const std::string bytes = ReadWholeFile(file);
        // JPEG is lossy, so its pixels cannot be compared and the quantisation step stands in as a
        // check of the quality setting. PNG is lossless, and each row must match the source
        // picture exactly, at four bytes a pixel.
        if (c.type == kJPEG) {
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
            // Quality 80 scales the standard luminance DC step 16 to 6 (85 would give 5, 75 gives 8).
            EXPECT_EQ(FirstQuantStep(bytes), 6);
        } else {
            EXPECT_EQ(bytes.compare(1, 3, "PNG"), 0);
            CImNav want(&picture);
            CImNav got(&decoded);
            for (int32_t y = 0; y < 16; ++y)
                ASSERT_EQ(std::memcmp(want.PixelRow(y), got.PixelRow(y), 24 * 4), 0) << "row " << y;
        }
        // Closes the confirmation, so that the next case's taps go to its own export sheet.
        ASSERT_TRUE(driver.PressButton(0));
    }
    EXPECT_TRUE(sink.reports.empty());
}

// The confirmation names the written file: a long name wraps inside the alert, which grows to hold it,
// and the title and button stay whole.
TEST_F(GalleryExport, TheConfirmationShowsALongFileNameWhole)
{
    CImage picture(24, 16);
    FillPattern(picture, 3);
    const std::string name = "Urban sketch of the harbour at dusk with the fishing boats coming home";
    CPlatformServices services(&window, helpers.folder.Path());
    Export exporter(&window, &services, &manager);
    exporter.Show(WritePainting("painting.ptg", PaintingBytes(picture)), name + ".ptg", anchor);
    ASSERT_TRUE(driver.PressButton(kShare));
    ASSERT_TRUE(driver.PressButton(kPNG));
    CModalView* alert = driver.Top();
    ASSERT_NE(alert, nullptr);
    ASSERT_EQ(LastModal().kind, ModalKind::Alert);
    std::vector<CLabel*> labels;
    for (int32_t i = 0; i < alert->Panel()->SubviewCount(); ++i) {
        if (auto* label = dynamic_cast<CLabel*>(alert->Panel()->SubviewAt(i)))
            labels.push_back(label);
    }
    // The loop above looks at the panel's direct subviews, and the button's title label sits
    // inside the button, so it is added by hand.
    labels.push_back(alert->Button(0)->TitleLabel());
    bool named = false;
    for (CLabel* label : labels) {
        // TextWhole returns an empty string for a label that shows all its text; otherwise the
        // returned text appears in the failure message. The file name needs to be in one label,
        // not in each, hence the or on the next line.
        EXPECT_EQ(labelfit::TextWhole(*label), "");
        named = named || label->Text().ToUTF8().find(name + ".png") != std::string::npos;
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(labelfit::Inside(alert->Panel()->Frame(), window.Bounds()));
    ASSERT_TRUE(driver.PressButton(0));
}

TEST_F(GalleryExport, SharingAgainReplacesTheEarlierExportOfTheSameName)
{
    CPlatformServices services(&window, helpers.folder.Path());
    Export exporter(&window, &services, &manager);
    // The pictures differ in size and in seed, so the two exports cannot have the same bytes and
    // the comparison below tells which one is in the file.
    CImage first(8, 8), second(10, 6);
    FillPattern(first, 1);
    FillPattern(second, 2);
    Choose(exporter, WritePainting("Cat.ptg", PaintingBytes(first)), kShare, kPNG);
    ASSERT_TRUE(driver.PressButton(0));
    const std::string file = host::UserExportsFolder() + "/Cat.png";
    ASSERT_TRUE(fs::exists(file));
    Choose(exporter, WritePainting("Cat.ptg", PaintingBytes(second)), kShare, kPNG);
    ASSERT_TRUE(driver.PressButton(0));
    EXPECT_EQ(ReadWholeFile(file), PNGOf(second));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(host::UserExportsFolder()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string> { "Cat.png" }); // no " 2", no temporary left behind
}

TEST_F(GalleryExport, AFailedExportIsAnAlertAndNeverAConfirmation)
{
    CImage picture(6, 4);
    FillPattern(picture, 5);
    struct Case {
        const char* what;
        std::string bytes; // of the painting ("" : no file at all)
        int32_t entry;
        int32_t type;
        bool blockExports; // a file stands where the exports folder goes
        const char* says;
    };
    // A file that is no painting and a painting without its full-size picture give different
    // messages. The cases with a thumbnail alone also show that the exporter does not fall back to
    // the small picture, neither for sharing nor for printing.
    const Case cases[] = {
        { "a missing painting", "", kShare, kPNG, false, "cannot be opened" },
        { "no painting document", "not a painting at all", kShare, kJPEG, false, "no painting" },
        { "a thumbnail alone", PaintingBytes(picture, false), kShare, kPNG, false, "no picture at full size" },
        { "an album picture that cannot be decoded", "Corvid", kAlbum, -1, false, "no painting" },
        { "a print of a thumbnail alone", PaintingBytes(picture, false), kPrint, -1, false, "no picture at full size" },
        { "a mail of a missing painting", "", kMail, kDocument, false, "could not be read" },
        { "an exports folder that cannot be made", PaintingBytes(picture), kShare, kPNG, true, "could not be written" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code error;
        fs::remove_all(host::UserExportsFolder(), error);
        // A plain file at the folder's path makes creating the folder fail. Its parent must be
        // created first, because the exports folder was just removed and the parent may not exist
        // either.
        if (c.blockExports) {
            fs::create_directories(fs::path(host::UserExportsFolder()).parent_path());
            ASSERT_TRUE(WriteWholeFile(host::UserExportsFolder(), "in the way"));
        }
        // The path is built without WritePainting because an empty bytes entry stands for a file
        // that does not exist, and the file of the case before has to be removed first.
        const std::string path = paintings.File("Broken.ptg");
        fs::remove(path, error);
        if (!c.bytes.empty())
            ASSERT_TRUE(WriteWholeFile(path, c.bytes));
        // Both programs are present and working, so a missing arguments file further down proves
        // that the failed export did not start them, not that they could not be found.
        helpers.Add("lp");
        helpers.Add("xdg-email");
        CPlatformServices services(&window, helpers.folder.Path());
        Export exporter(&window, &services, &manager);
        const size_t before = Alerts();
        Choose(exporter, path, c.entry, c.type);
        ASSERT_EQ(Alerts(), before + 1);
        const ModalRecord alert = LastModal();
        EXPECT_NE(alert.title, "Shared");
        EXPECT_NE(alert.message.find(c.says), std::string::npos) << alert.message;
        EXPECT_FALSE(fs::exists(helpers.folder.File("lp.args")));
        EXPECT_FALSE(fs::exists(helpers.folder.File("xdg-email.args")));
        EXPECT_FALSE(fs::exists(host::UserPicturesFolder() + "/Pinxora/Broken.png"));
        if (!c.blockExports)
            EXPECT_FALSE(fs::exists(host::UserExportsFolder()));
        ASSERT_TRUE(driver.PressButton(0));
        fs::remove(host::UserExportsFolder(), error);
    }
}

TEST_F(GalleryExport, TheAlbumKeepsThePictureAndConfirmsOnlyThen)
{
    CPlatformServices services(&window, helpers.folder.Path());
    Export exporter(&window, &services, &manager);
    CImage picture(12, 9);
    FillPattern(picture, 9);
    // The album has no file-type sheet, so Choose is called without a type and a single tap
    // exports. The picture is stored as a PNG.
    Choose(exporter, WritePainting("Dunes.ptg", PaintingBytes(picture)), kAlbum);
    const std::string file = host::UserPicturesFolder() + "/Pinxora/Dunes.png";
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(services.LastPath(), file);
    EXPECT_EQ(LastModal().title, "Shared");
    EXPECT_EQ(LastModal().message, "The picture was saved in your Pinxora photo album.");
    EXPECT_EQ(Alerts(), 1u);
}

TEST_F(GalleryExport, WidePaintingsPrintLandscapeSquareOnesPortraitAndWithoutLpThePDFIsKept)
{
    struct Case {
        const char* what;
        int32_t width, height;
        bool lp;
        const char* mediaBox;
    };
    // The boxes are A4 in points, 595 by 842, turned on its side when the picture is wider than it
    // is high. 30 x 20 gives 842 by 595, while 20 x 20 is not wider and stays upright.
    const Case cases[] = {
        { "wide", 30, 20, true, "0 0 842 595" },
        { "square", 20, 20, true, "0 0 595 842" },
        { "tall, no lp", 20, 30, false, "0 0 595 842" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own folder as search path. With a shared one, the lp script of an
        // earlier case would still be found in the case that must do without it.
        FakeHelpers printers;
        if (c.lp) {
            // This lp keeps a copy of the PDF it was given.
            const std::string script = printers.folder.File("lp");
            std::ofstream out(script);
            // The script writes its arguments one to a line beside itself and copies the third,
            // the PDF, so the test can read the document whatever becomes of the file that was
            // handed over.
            out << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncp \"$3\" \"$0.pdf\"\n";
            // Closing writes the buffered text to disk, so the script is complete before it is
            // made executable and run.
            out.close();
            ::chmod(script.c_str(), 0755);
        }
        CPlatformServices services(&window, printers.folder.Path());
        Export exporter(&window, &services, &manager);
        CImage picture(c.width, c.height);
        FillPattern(picture, 4);
        const size_t before = Alerts();
        Choose(exporter, WritePainting("Field.ptg", PaintingBytes(picture)), kPrint);
        std::string pdf;
        if (c.lp) {
            EXPECT_EQ(printers.Args("lp").size(), 3u);
            EXPECT_EQ(printers.Args("lp")[1], "Field");
            pdf = ReadWholeFile(printers.folder.File("lp.pdf"));
            EXPECT_EQ(Alerts(), before);
        } else {
            // The PDF is kept in the exports folder, and a notice says where.
            EXPECT_EQ(services.LastPath().rfind(host::UserExportsFolder() + "/Field", 0), 0u) << services.LastPath();
            pdf = ReadWholeFile(services.LastPath());
            EXPECT_EQ(Alerts(), before + 1);
            EXPECT_NE(LastModal().message.find(services.LastPath()), std::string::npos);
            ASSERT_TRUE(driver.PressButton(0));
        }
        EXPECT_EQ(MediaBox(pdf), c.mediaBox);
    }
}

TEST_F(GalleryExport, MailAttachesThePictureWithTheNameEscapedInTheHTMLBody)
{
    CImage picture(8, 6);
    FillPattern(picture, 6);
    struct Case {
        const char* fileName;
        int32_t type;
        bool mailer;
        const char* attachment;
        const char* subject;
        const char* body;
    };
    // Subject and attachment keep the name as it is, while the body has its markup characters
    // escaped: < becomes &lt; and " becomes &quot;. A painting without a name is called Untitled
    // here, not (untitled) as in the exports folder. The case without a mailer must stay last,
    // since the alert counts below are totals for the whole test.
    const Case cases[] = {
        { "<i>Cat & Dog.ptg", kPNG, true, "<i>Cat & Dog.png", "Pinxora:  <i>Cat & Dog",
            "One of my Pinxora paintings:   &lt;i&gt;Cat &amp; Dog" },
        { ".ptg", kJPEG, true, "Untitled.jpg", "Pinxora:  Untitled", "One of my Pinxora paintings:   Untitled" },
        { "Sea \"blue\".ptg", kDocument, false, "Sea \"blue\".ptg", "Pinxora:  Sea \"blue\"",
            "One of my Pinxora paintings:   Sea &quot;blue&quot;" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        FakeHelpers mailers;
        if (c.mailer)
            mailers.Add("xdg-email");
        CPlatformServices services(&window, mailers.folder.Path());
        Export exporter(&window, &services, &manager);
        const std::string painting = PaintingBytes(picture);
        const std::string path = WritePainting("painting.ptg", painting);
        exporter.Show(path, c.fileName, anchor);
        ASSERT_TRUE(driver.PressButton(kMail));
        ASSERT_TRUE(driver.PressButton(c.type));
        if (c.mailer) {
            const std::vector<std::string> args = mailers.Args("xdg-email");
            // This has to be an ASSERT, because the lines below index the arguments up to 5.
            ASSERT_EQ(args.size(), 6u);
            EXPECT_EQ(args[0], "--subject");
            EXPECT_EQ(args[1], c.subject);
            EXPECT_EQ(args[2], "--body");
            EXPECT_EQ(args[3], c.body);
            EXPECT_EQ(args[4], "--attach");
            EXPECT_EQ(fs::path(args[5]).filename().string(), fs::path(c.attachment).filename().string());
            EXPECT_EQ(Alerts(), 0u);
        } else {
            // The outbox keeps the attachment (the document's bytes) and the message as an HTML page.
            const std::string outbox = services.OutboxFolder();
            // A painting mailed as itself is not encoded again, so the attachment must equal the
            // file byte for byte.
            EXPECT_EQ(ReadWholeFile(outbox + "/" + c.attachment), painting);
            const std::string page = ReadWholeFile(outbox + "/Sea \"blue\".html");
            EXPECT_NE(page.find(c.body), std::string::npos) << page;
            EXPECT_EQ(Alerts(), 1u);
            EXPECT_NE(LastModal().message.find(outbox), std::string::npos);
            ASSERT_TRUE(driver.PressButton(0));
        }
    }
}

TEST_F(GalleryExport, ALargeAttachmentIsReportedAndStillAttached)
{
    struct Case {
        size_t size;
        const char* says;
    };
    // Sizes are shown in millions of bytes, rounded to two places: 1204999 is 1.204999 and gives
    // 1.20, and 1205001 gives 1.21. Counting in units of 1048576 bytes would turn 1200000 into
    // 1.14.
    const Case sizes[] = { { 1200000, "1.20" }, { 1204999, "1.20" }, { 1205001, "1.21" }, { 24000000, "24.00" } };
    Export reporter(&window, nullptr, &manager);
    for (const Case& c : sizes) {
        SCOPED_TRACE(c.size);
        reporter.ReportEmailSizeTooLarge(c.size);
        const ModalRecord alert = LastModal();
        EXPECT_EQ(alert.title, "Mail");
        EXPECT_EQ(alert.message,
            std::string("This attachment is large.\n\nSome mail services refuse messages over 1 MB. This one is ")
                + c.says + "MB.");
        ASSERT_TRUE(driver.PressButton(0));
    }

    // A painting of exactly 1,200,000 bytes mailed as itself: the warning, then the mail with it.
    FakeHelpers mailers;
    mailers.Add("xdg-email");
    CPlatformServices services(&window, mailers.folder.Path());
    Export exporter(&window, &services, &manager);
    CImage picture(8, 6);
    FillPattern(picture, 8);
    const std::string painting = PaintingBytes(picture, true, 1200000);
    ASSERT_EQ(painting.size(), 1200000u);
    const size_t before = Alerts();
    Choose(exporter, WritePainting("Big.ptg", painting), kMail, kDocument);
    ASSERT_EQ(Alerts(), before + 1);
    EXPECT_NE(LastModal().message.find("1.20"), std::string::npos);
    // The arguments are read while the warning is still on screen, so the mail does not wait for
    // the button: the alert informs and does not ask.
    const std::vector<std::string> args = mailers.Args("xdg-email");
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(ReadWholeFile(args[5]), painting);

    // At the limit itself there is no warning.
    const size_t quiet = Alerts();
    ASSERT_TRUE(driver.PressButton(0));
    // The document is padded to exactly kMailSizeLimit bytes, so the warning begins with the first
    // byte above the limit. Pressing the button first closed the earlier warning but left its
    // record in the count.
    Choose(exporter, WritePainting("Edge.ptg", PaintingBytes(picture, true, Export::kMailSizeLimit)), kMail, kDocument);
    EXPECT_EQ(Alerts(), quiet);
}

// A painting the program itself made and saved into the gallery: the real backbone writes the document,
// and every export of it comes out at the painting's full size.
TEST(GalleryExportOfASavedPainting, ThePictureTheProgramStoredIsExportedAtFullSize)
{
    uitest::BundleApp app;
    uitest::RecordingHost sink;
    ASSERT_EQ(kResultOK, app.InitResources());
    // The order counts: resources are loaded first, then the backbone is given to the app, then it
    // is initialised, and after that it can take the message for a new painting.
    auto* backbone = PXNew<CHCRBackbone>();
    app.SetBackbone(backbone);
    ASSERT_EQ(backbone->Init(), kResultOK);
    CProjectInfo info;
    info.nWidth = 300;
    info.nHeight = 200;
    info.sName = vCString(u"Meadow");
    // The message carries the address of the local info as a plain number, so info has to stay
    // alive during the call. A result of 0 means the painting was made.
    ASSERT_EQ(backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&info), 0, 1), 0);
    ASSERT_EQ(SavePaintingAs(vCString(u"Meadow"), document_names::PaintingFolder::Documents), kResultOK);
    const std::string path = host::SpecialFolderPath(host::SpecialFolder::Documents) + "/Meadow.ptg";
    ASSERT_TRUE(fs::is_regular_file(path));

    CImage picture;
    // Reads the stored picture straight from the file, before any window or exporter exists, so a
    // document saved without its full-size picture fails here and not later in an export.
    ASSERT_EQ(Export::ReadPaintingPicture(path, picture), kResultOK);
    EXPECT_EQ(picture.Width(), 300);
    EXPECT_EQ(picture.Height(), 200);

    host::RunLoop loop { host::ClockMode::Manual };
    CViewRuntime runtime { loop };
    CViewWindow window { runtime };
    window.SetFrame(MakeRect(0, 0, 1024, 768));
    CPX3UIManager manager { &app };
    TempDir noHelpers;
    CPlatformServices services(&window, noHelpers.Path());
    Export exporter(&window, &services, &manager);
    // Show gives the exporter its painting, and the exports below are then called directly instead
    // of being tapped. The sheet therefore stays open behind the confirmations.
    exporter.Show(path, "Meadow.ptg", nullptr);
    for (const uint32_t type : { Export::kTypeJPEG, Export::kTypePNG }) {
        ASSERT_TRUE(exporter.ExportToFileSharing(type));
        vCString wide;
        ASSERT_EQ(wide.SetFromUTF8(services.LastPath()), kResultOK);
        vCFRef ref(wide);
        CImage shared;
        ASSERT_EQ(ReadImageFromFileRef(&ref, &shared), kResultOK);
        EXPECT_EQ(shared.Width(), 300);
        EXPECT_EQ(shared.Height(), 200);
    }
    // This test has no fixture and so no TearDown. The sheet and the confirmations are dismissed
    // here, while the exporter, the services and the window still exist.
    CModalTestDriver driver(window);
    while (CModalView* top = driver.Top())
        top->Dismiss(-1);
}

} // namespace
