#include <imaging/CGradient.h>
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>

#include <foundation/CPixel.h>
#include <foundation/CResourceFile.h>
#include <foundation/CResourcePool.h>
#include <foundation/CTimer.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCString.h>

#include <tests/support/ResourceFileWriter.h>

#include <tests/support/StandInApp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A stand-in application object: the six resource pools and, when asked, a resource file attached to a
// memory copy of the test's file. It registers itself as the global application while it lives.
class ResourceApp : public StandInApp {
public:
    enum class File { Attached, NotOpen, None };

    ResourceApp(const std::string& bytes, File file)
        : m_fileKind(file)
    {
        if (file == File::Attached) {
            EXPECT_EQ(m_stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), kResultOK);
            EXPECT_EQ(m_file.Attach(&m_stream), kResultOK);
        }
    }

    CResourceFile* GetResourceFile() override { return m_fileKind == File::None ? nullptr : &m_file; }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        if (!m_hasPools || pool < 0 || pool >= kResourcePoolCount)
            return nullptr;
        return &m_pools[pool];
    }

    vCMemFile& Stream() { return m_stream; }
    CResourcePool& ImagePool() { return m_pools[1]; }
    bool m_hasPools { true };

private:
    File m_fileKind;
    vCMemFile m_stream;
    CResourceFile m_file;
    CResourcePool m_pools[kResourcePoolCount];
};

std::vector<uint32_t> Pixels(CImageBase& image)
{
    std::vector<uint32_t> out;
    void* base = nullptr;
    if (image.LockPixels(&base) != kResultOK)
        return out;
    for (int32_t y = 0; y < image.Height(); ++y) {
        const uint8_t* row = static_cast<uint8_t*>(base) + static_cast<ptrdiff_t>(y) * image.RowBytes();
        for (int32_t x = 0; x < image.Width(); ++x) {
            uint32_t value = 0;
            std::memcpy(&value, row + static_cast<ptrdiff_t>(x) * image.BytesPerPixel(),
                static_cast<size_t>(image.BytesPerPixel()));
            out.push_back(value);
        }
    }
    return out;
}

void SetPixel(CImage& image, int32_t x, int32_t y, uint32_t value)
{
    void* base = nullptr;
    ASSERT_EQ(image.LockPixels(&base), kResultOK);
    std::memcpy(static_cast<uint8_t*>(base) + static_cast<ptrdiff_t>(y) * image.RowBytes() + x * 4, &value, 4);
}

// An opaque picture with every channel varied.
void Paint(CImage& image, int32_t width, int32_t height)
{
    ASSERT_EQ(image.Create(width, height), kResultOK);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            SetPixel(image, x, y, CPixel::Pack(255, static_cast<uint32_t>(x * 40), static_cast<uint32_t>(y * 60), 90));
}

std::string Counted(const std::string& bytes)
{
    const int32_t count = static_cast<int32_t>(bytes.size());
    std::string out(4, '\0');
    std::memcpy(out.data(), &count, 4);
    return out + bytes;
}

std::string PointList(int32_t count, const std::vector<CGradient::Point>& points)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &count, 4);
    for (const CGradient::Point& point : points) {
        char bytes[8];
        std::memcpy(bytes, &point.colour, 4);
        std::memcpy(bytes + 4, &point.position, 4);
        out.append(bytes, 8);
    }
    return out;
}

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// The resource file of these tests: an image and a gradient that share ID 10 (the type tells them
// apart), a truncated picture, a second picture and a gradient whose point list stops early.
class ResourceLoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearRegisteredFileTypes();
        ASSERT_EQ(kResultOK, RegisterImageFileTypes());
        Paint(m_picture, 5, 4);
        vCMemFile encoded;
        ASSERT_EQ(WriteImageToStream(&encoded, &m_picture, vCString(u"PNG"), nullptr), kResultOK);
        const std::string png(reinterpret_cast<const char*>(encoded.Data()), static_cast<size_t>(encoded.GetSize()));

        ResourceFileWriter writer;
        writer.AddVersion(3);
        writer.AddResource('grad', 10, u"Ramp", PointList(3, { { kRed, 0.0f }, { kGreen, 0.5f }, { kBlue, 1.0f } }));
        writer.AddResource('imag', 10, u"Logo", Counted(png));
        // Sized from the header, then the data runs out.
        writer.AddResource('imag', 11, u"Broken", Counted(png.substr(0, png.size() / 2)));
        writer.AddResource('imag', 13, u"Second", Counted(png));
        // Last, so that the point list runs into the end of the data.
        writer.AddResource('grad', 12, u"Short", PointList(3, { { kGreen, 0.5f } }));
        m_file = writer.BytesAsString();
    }
    void TearDown() override { ClearRegisteredFileTypes(); }

    CImage m_picture;
    std::string m_file;
};

// ---- Images ----------------------------------------------------------------------------------------

// A null stream reads the application's file through its index, whatever the stream's position and
// the order of the loads; ID and name come from the chunk.
TEST_F(ResourceLoadTest, ImagesLoadByIdAndNameFromTheApplicationsFile)
{
    ResourceApp app(m_file, ResourceApp::File::Attached);
    const std::vector<uint32_t> expected = Pixels(m_picture);
    struct Case {
        uint32_t id; // 0: by name
        const char16_t* name;
    };
    const Case cases[] = { { 13, u"Second" }, { 10, u"Logo" }, { 0, u"Second" }, { 0, u"Logo" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CImage image;
        EXPECT_EQ(c.id ? image.GetFromRes(c.id, nullptr, nullptr) : image.GetFromResByName(c.name, nullptr, nullptr),
            kResultOK);
        EXPECT_EQ(image.GetName(), vCString(c.name));
        EXPECT_EQ(image.GetID(), c.id ? c.id : (vCString(c.name) == vCString(u"Logo") ? 10u : 13u));
        EXPECT_EQ(Pixels(image), expected);
    }

    // The application's own stream, passed explicitly, also goes through its index; the stream is
    // left at its end first.
    ASSERT_EQ(app.Stream().Seek(app.Stream().GetSize()), kResultOK);
    CImage8 grey;
    ASSERT_EQ(grey.GetFromRes(10, &app.Stream(), nullptr), kResultOK);
    EXPECT_EQ(grey.Width(), 5);
    EXPECT_EQ(grey.Height(), 4);

    CImage* created = CImage::CreateFromResByName(vCString(u"Logo"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(Pixels(*created), expected);
    PXDelete(created);
    CImage8* mask = CImage8::CreateFromRes(13);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->Width(), 5);
    PXDelete(mask);
}

// Missing resources give 22 (an image is not found under a gradient's name), damaged ones the
// decoder's 16; the Create forms then return null and delete what they made (the sanitizer checks).
TEST_F(ResourceLoadTest, MissingAndDamagedImagesGiveTheirCodes)
{
    ResourceApp app(m_file, ResourceApp::File::Attached);
    struct Case {
        uint32_t id;
        const char16_t* name;
        int32_t expected;
    };
    const Case cases[] = { { 99, u"Nothing", kResultUnavailable }, { 12, u"Ramp", kResultUnavailable },
        { 11, u"Broken", kResultEndOfData } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CImage image;
        EXPECT_EQ(image.GetFromRes(c.id, nullptr, nullptr), c.expected);
        CImage8 grey;
        EXPECT_EQ(grey.GetFromResByName(vCString(c.name), nullptr, nullptr), c.expected);
        EXPECT_EQ(CImage::CreateFromRes(c.id), nullptr);
        EXPECT_EQ(CImage::CreateFromResByName(vCString(c.name)), nullptr);
        EXPECT_EQ(CImage8::CreateFromRes(c.id), nullptr);
        EXPECT_EQ(CImage8::CreateFromResByName(vCString(c.name)), nullptr);
    }
}

// Without an application, or with one that keeps no resource file, nothing stands for a null stream:
// 6. A resource file that is not open gives 17. A stream of the caller's own needs no application.
TEST_F(ResourceLoadTest, NullStreamWithoutAnApplicationFile)
{
    struct Case {
        bool withApp;
        ResourceApp::File file;
        int32_t expected;
    };
    const Case cases[] = { { false, ResourceApp::File::None, kResultBadArgument },
        { true, ResourceApp::File::None, kResultBadArgument }, { true, ResourceApp::File::NotOpen, kResultNotOpen } };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.file) + (c.withApp ? 10 : 0));
        std::unique_ptr<ResourceApp> app;
        if (c.withApp)
            app = std::make_unique<ResourceApp>(m_file, c.file);
        CImage image;
        EXPECT_EQ(image.GetFromRes(10, nullptr, nullptr), c.expected);
        EXPECT_EQ(image.GetFromResByName(vCString(u"Logo"), nullptr, nullptr), c.expected);
        EXPECT_EQ(CImage::FindOrLoadFromRes(10), nullptr);
        CGradient gradient(0xFF000000u, 0xFFFFFFFFu);
        EXPECT_EQ(gradient.GetFromRes(10, nullptr, nullptr), c.expected);
        EXPECT_EQ(CGradient::CreateFromResByName(vCString(u"Ramp")), nullptr);
        vCResourceObject object;
        EXPECT_EQ(object.LocateByID('imag', 10, nullptr), c.expected);
        EXPECT_EQ(object.LocateByName('imag', vCString(u"Logo"), nullptr), c.expected);
        // 16-bit images load nothing and report success in every case.
        CImage16 amounts(2, 2);
        EXPECT_EQ(amounts.GetFromRes(10, nullptr, nullptr), kResultOK);
        EXPECT_EQ(amounts.GetFromResByName(vCString(u"Logo"), nullptr, nullptr), kResultOK);
        EXPECT_EQ(amounts.Width(), 2);
    }

    vCMemFile own;
    ASSERT_EQ(own.WriteBytes(m_file.data(), static_cast<int32_t>(m_file.size())), kResultOK);
    CImage image;
    EXPECT_EQ(image.GetFromRes(13, &own, nullptr), kResultOK);
    EXPECT_EQ(image.Width(), 5);
}

// The locate members leave the stream at the payload with the chunk's identity in the object.
TEST_F(ResourceLoadTest, LocateMembersLeaveTheStreamAtThePayload)
{
    ResourceApp app(m_file, ResourceApp::File::Attached);
    vCResourceObject object;
    ASSERT_EQ(object.LocateByID('imag', 13, nullptr), kResultOK);
    EXPECT_EQ(object.GetName(), vCString(u"Second"));
    int32_t count = 0;
    ASSERT_EQ(app.Stream().ReadLong(&count), kResultOK);
    EXPECT_GT(count, 8);

    // Another stream holding the file, scanned from its end round to the start.
    vCMemFile own;
    ASSERT_EQ(own.WriteBytes(m_file.data(), static_cast<int32_t>(m_file.size())), kResultOK);
    ASSERT_EQ(object.LocateByName('grad', vCString(u"Ramp"), &own), kResultOK);
    EXPECT_EQ(object.GetID(), 10u);
    ASSERT_EQ(own.ReadLong(&count), kResultOK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(object.LocateByID('grad', 11, &own), kResultUnavailable);
}

// Pool 1 keeps one image per ID and class: the second request finds the first image, an 8-bit mask
// with the same ID is a separate entry (never handed out as a 32-bit image), and a failed load adds
// nothing.
TEST_F(ResourceLoadTest, FindOrLoadKeepsImagesInPoolOne)
{
    ResourceApp app(m_file, ResourceApp::File::Attached);
    CResourcePool& pool = app.ImagePool();

    CImage* first = CImage::FindOrLoadFromRes(10);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->IsPooled(), 1);
    EXPECT_EQ(pool.GetCount(), 1);
    EXPECT_EQ(CImage::FindOrLoadFromRes(10), first);
    EXPECT_EQ(pool.GetCount(), 1);

    CImage8* mask = CImage8::FindOrLoadFromRes(10);
    ASSERT_NE(mask, nullptr);
    EXPECT_NE(static_cast<vCResourceObject*>(mask), static_cast<vCResourceObject*>(first));
    EXPECT_EQ(mask->BitsPerPixel(), 8);
    EXPECT_EQ(CImage8::FindOrLoadFromRes(10), mask);
    EXPECT_EQ(CImage::FindOrLoadFromRes(10), first);
    EXPECT_EQ(pool.GetCount(), 2);

    // A pooled object of another class with the wanted ID is passed over.
    CGradient* gradient = PXNew<CGradient>(0xFF000000u, 0xFFFFFFFFu);
    gradient->SetID(13);
    ASSERT_EQ(pool.Add(gradient), kResultOK);
    CImage* second = CImage::FindOrLoadFromRes(13);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetName(), vCString(u"Second"));
    EXPECT_EQ(pool.GetCount(), 4);

    EXPECT_EQ(CImage::FindOrLoadFromRes(11), nullptr);
    EXPECT_EQ(CImage8::FindOrLoadFromRes(11), nullptr);
    EXPECT_EQ(CImage::FindOrLoadFromRes(99), nullptr);
    EXPECT_EQ(pool.GetCount(), 4);
    EXPECT_EQ(pool.IndexOf(first), 0);
    EXPECT_EQ(pool.IndexOf(second), 3);

    // Without a pool to take it, the loaded image is not kept either.
    app.m_hasPools = false;
    EXPECT_EQ(CImage::FindOrLoadFromRes(13), nullptr);
}

// ---- Gradients -------------------------------------------------------------------------------------

TEST_F(ResourceLoadTest, GradientsLoadTheirPointLists)
{
    ResourceApp app(m_file, ResourceApp::File::Attached);
    const CGradient::Point expected[] = { { kRed, 0.0f }, { kGreen, 0.5f }, { kBlue, 1.0f } };
    auto expectRamp = [&](const CGradient& gradient) {
        ASSERT_EQ(gradient.GetPointCount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(gradient.GetPoint(i).colour, expected[i].colour) << i;
            EXPECT_EQ(gradient.GetPoint(i).position, expected[i].position) << i;
        }
        EXPECT_EQ(gradient.GetID(), 10u);
        EXPECT_EQ(gradient.GetName(), vCString(u"Ramp"));
    };

    // By ID: the image with the same ID comes after the gradient in the file and is not taken for it.
    CGradient byId(0xFF000000u, 0xFFFFFFFFu);
    ASSERT_EQ(byId.GetFromRes(10, nullptr, nullptr), kResultOK);
    expectRamp(byId);
    byId.RebuildTable();
    EXPECT_EQ(byId.GetTable()[2048], kGreen);

    CGradient* created = CGradient::CreateFromResByName(vCString(u"Ramp"));
    ASSERT_NE(created, nullptr);
    expectRamp(*created);
    PXDelete(created);

    // A stream of the caller's own with an index of its own.
    vCMemFile own;
    ASSERT_EQ(own.WriteBytes(m_file.data(), static_cast<int32_t>(m_file.size())), kResultOK);
    vCResIndex index;
    ASSERT_EQ(index.Build(&own), kResultOK);
    CGradient byName(0xFF000000u, 0xFFFFFFFFu);
    ASSERT_EQ(byName.GetFromResByName(vCString(u"Ramp"), &own, &index), kResultOK);
    expectRamp(byName);

    // A point list that stops early changes no point; a name that is an image's is not a gradient.
    CGradient damaged(kRed, kBlue);
    EXPECT_EQ(damaged.GetFromResByName(vCString(u"Short"), nullptr, nullptr), kResultEndOfData);
    ASSERT_EQ(damaged.GetPointCount(), 2);
    EXPECT_EQ(damaged.GetPoint(0).colour, kRed);
    EXPECT_EQ(damaged.GetPoint(1).colour, kBlue);
    EXPECT_EQ(damaged.GetFromRes(13, nullptr, nullptr), kResultUnavailable);
    EXPECT_EQ(CGradient::CreateFromResByName(vCString(u"Short")), nullptr);
    EXPECT_EQ(CGradient::CreateFromResByName(vCString(u"Logo")), nullptr);
}

// ---- The copying constructor -----------------------------------------------------------------------

// The copy has the source's size, alignment and pixels in a buffer of its own; a compressed source is
// expanded into it; a null or empty source gives an empty image.
TEST_F(ResourceLoadTest, CopyConstructorMakesADeepIndependentCopy)
{
    CImage empty;
    CImage fromNull(static_cast<const CImage*>(nullptr));
    CImage fromEmpty(&empty);
    EXPECT_FALSE(fromNull.IsValid());
    EXPECT_FALSE(fromEmpty.IsValid());
    EXPECT_FALSE(fromEmpty.HasBuffer());

    CImage aligned(3, 2, RowAlignment::Aligned);
    SetPixel(aligned, 2, 1, kGreen);
    CImage alignedCopy(&aligned);
    EXPECT_TRUE(alignedCopy.HasAlignedRows());
    EXPECT_EQ(Pixels(alignedCopy), Pixels(aligned));

    const std::vector<uint32_t> original = Pixels(m_picture);
    m_picture.SetID(10);
    m_picture.SetName(vCString(u"Logo"));
    CImage copy(&m_picture);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.Width(), 5);
    EXPECT_EQ(copy.Height(), 4);
    EXPECT_EQ(Pixels(copy), original);
    EXPECT_EQ(copy.GetID(), 0u);
    EXPECT_EQ(copy.GetName(), vCString());
    // Independent both ways.
    SetPixel(copy, 0, 0, kBlue);
    EXPECT_EQ(Pixels(m_picture), original);
    SetPixel(m_picture, 1, 1, kRed);
    EXPECT_EQ(Pixels(copy)[6], original[6]);

    // A large, mostly flat picture compresses; its copy holds the expanded pixels and the source stays
    // compressed.
    CImage flat(64, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            SetPixel(flat, x, y, x < 20 ? kRed : (y == 30 ? CPixel::Pack(128, 10, 20, 30) : kBlue));
    const std::vector<uint32_t> flatPixels = Pixels(flat);
    ASSERT_EQ(flat.Compress(), kResultOK);
    ASSERT_TRUE(flat.IsCompressed());
    CImage expanded(&flat);
    ASSERT_TRUE(expanded.IsValid());
    EXPECT_FALSE(expanded.IsCompressed());
    EXPECT_EQ(Pixels(expanded), flatPixels);
    EXPECT_TRUE(flat.IsCompressed());
    ASSERT_EQ(flat.Decompress(), kResultOK);
    EXPECT_EQ(Pixels(flat), flatPixels);
}

} // namespace
