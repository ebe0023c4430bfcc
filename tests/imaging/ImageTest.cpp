/*
 * Exercises the image classes built on CImageBase at 8, 16, 32 and 64 bits per pixel, checking row
 * layout, size limits, clearing, locking, drawing and single-pixel writers. Most tests follow one
 * pattern: create an image, fill its buffer with a non-zero byte, run the operation, then lock
 * again to see whether the pixels were kept, zeroed or reallocated. The drawing test swaps a
 * global hook for a recorder that leaves the request and a call count in file-level variables, so
 * it resets the count first. The pixel writers are tested on plain 32-bit words without an image.
 */
#include <imaging/CImage.h>
#include <imaging/CImage16.h>
#include <imaging/CImage8.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

#include <tests/imaging/CompressedStandIn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A 64-bit image as the canvas's cell tiles have: the shared operations must work for it too.
class Image64 : public CImageBase {
public:
    // Fixes only the depth and row alignment, so the object has no pixels until Create succeeds.
    Image64()
        : CImageBase(64, RowAlignment::Packed)
    {
    }
};

// A null point asks for the start of the buffer. A failed lock is recorded without ending the
// test, so the result can be null and helpers check it before use.
uint8_t* Lock(CImageBase& image, const vCPoint* point = nullptr)
{
    void* pixels = nullptr;
    EXPECT_EQ(image.LockPixelsAt(&pixels, point), kResultOK);
    return static_cast<uint8_t*>(pixels);
}

bool AllZero(CImageBase& image)
{
    uint8_t* pixels = Lock(image);
    if (!pixels)
        return false;
    // Steps by RowBytes but reads only Width times BytesPerPixel, so row padding is not examined:
    // an 8-bit row of 5 pixels stored in 8 bytes has 5 bytes checked.
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t i = 0; i < image.Width() * image.BytesPerPixel(); ++i)
            if (pixels[y * image.RowBytes() + i])
                return false;
    return true;
}

void Scribble(CImageBase& image)
{
    uint8_t* pixels = Lock(image);
    ASSERT_NE(pixels, nullptr);
    // Covers padding too, so a buffer shorter than Height times RowBytes is overrun here, where a
    // memory checker can see it. The non-zero value lets a later AllZero prove that a clear really
    // happened.
    std::memset(pixels, 0xA5, static_cast<size_t>(image.Height()) * static_cast<size_t>(image.RowBytes()));
}

} // namespace

TEST(ImageTest, RowBytesPerPixelSizeAndAlignment)
{
    struct Case {
        const char* name;
        std::unique_ptr<CImageBase> image;
        bool aligned;
        int32_t width;
        int32_t expectedRowBytes;
    };
    // Packed rows take width times bytes per pixel; aligned rows round that up to a multiple of 4.
    // So 5 pixels give 5 or 8 bytes at 8 bits, 10 or 12 at 16 bits, and 20 either way at 32 bits.
    Case cases[] = {
        { "8-bit packed", std::make_unique<CImage8>(), false, 5, 5 },
        { "8-bit aligned", std::make_unique<CImage8>(), true, 5, 8 },
        { "16-bit packed", std::make_unique<CImage16>(), false, 5, 10 },
        { "16-bit aligned", std::make_unique<CImage16>(), true, 5, 12 },
        { "32-bit packed", std::make_unique<CImage>(), false, 5, 20 },
        { "32-bit aligned", std::make_unique<CImage>(), true, 5, 20 },
        { "64-bit", std::make_unique<Image64>(), false, 5, 40 },
        { "zero width", std::make_unique<CImage8>(), true, 0, 0 },
    };
    // Taken by reference because the unique_ptr member makes a Case impossible to copy.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageBase& image = *c.image;
        EXPECT_FALSE(image.IsValid());
        EXPECT_EQ(c.aligned ? image.CreateAligned(c.width, 3) : image.Create(c.width, 3), 0);
        // Holds for the zero-width case as well: 0 by 3 is a valid image, and locking it must
        // still give a non-null pointer.
        EXPECT_TRUE(image.IsValid());
        EXPECT_EQ(image.HasAlignedRows(), c.aligned);
        EXPECT_EQ(image.GetRowBytes(), c.expectedRowBytes);
        EXPECT_EQ(image.RowBytes(), c.expectedRowBytes);
        // Counts padding as pixels: the 16-bit aligned row has 12 / 2 = 6 although the width is 5.
        EXPECT_EQ(image.RowPixels(), c.expectedRowBytes / image.BytesPerPixel());
        // The whole padded buffer is there and zeroed (ASan would catch a short one).
        EXPECT_TRUE(AllZero(image));
        Scribble(image);
    }
}

TEST(ImageTest, ConstructorsCreateWithTheirPixelSize)
{
    CImage image(7, 2, RowAlignment::Aligned);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.BitsPerPixel(), 32);
    EXPECT_TRUE(image.HasAlignedRows());
    EXPECT_EQ(image.GetType(), static_cast<uint32_t>('imag'));
    CImage8 mask(5, 4);
    EXPECT_EQ(mask.BitsPerPixel(), 8);
    EXPECT_EQ(mask.RowBytes(), 5);
    CImage16 amounts(3, 3, RowAlignment::Aligned);
    EXPECT_EQ(amounts.BitsPerPixel(), 16);
    EXPECT_EQ(amounts.RowBytes(), 8);
    EXPECT_EQ(amounts.GetType(), static_cast<uint32_t>('imag'));
    CImage empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.HasBuffer());
}

// Sides are checked before anything is freed or allocated; the old picture survives a refusal.
TEST(ImageTest, CreateRefusesSidesBeyondTheLimit)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    // The large pairs also defeat a check made on a 32-bit product: 65536 x 65536 is 2^32, which
    // wraps to 0, and 46341 x 46341 is 2147488281, just above INT32_MAX.
    const Case refused[] = { { -1, 4 }, { 4, -1 }, { CImageBase::kMaxSide + 1, 1 }, { 1, CImageBase::kMaxSide + 1 },
        { 65536, 65536 }, { INT32_MAX, INT32_MAX }, { 46341, 46341 } };
    for (const Case& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CImage image(4, 4);
        Scribble(image);
        EXPECT_EQ(image.Create(c.width, c.height), kResultBadArgument);
        EXPECT_EQ(image.CreateAligned(c.width, c.height), kResultBadArgument);
        EXPECT_EQ(image.SetSize(c.width, c.height), kResultBadArgument);
        EXPECT_TRUE(image.IsValid());
        EXPECT_EQ(image.Width(), 4);
        // The fill byte is still there after three refusals, so SetSize too must reject the sides
        // before it clears anything.
        EXPECT_EQ(Lock(image)[0], 0xA5);
    }
    // The limit itself is accepted for a side.
    CImage8 strip;
    // One row at one byte per pixel keeps the allocation at the limit small.
    EXPECT_EQ(strip.Create(CImageBase::kMaxSide, 1), 0);
    EXPECT_EQ(strip.RowBytes(), CImageBase::kMaxSide);
}

TEST(ImageTest, SetSizeClearsInPlaceOrRecreates)
{
    CImage image(4, 3);
    uint8_t* before = Lock(image);
    Scribble(image);
    EXPECT_EQ(image.SetSize(4, 3), 0);
    // An unchanged address shows that an equal size reuses the buffer.
    EXPECT_EQ(Lock(image), before);
    EXPECT_TRUE(AllZero(image));

    EXPECT_EQ(image.SetSizeFromPoint({ 6, 2 }), kResultOK);
    EXPECT_EQ(image.Width(), 6);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.RowBytes(), 24);
    EXPECT_TRUE(AllZero(image));

    // A size change goes through Create, which packs the rows.
    CImage8 mask;
    EXPECT_EQ(kResultOK, mask.CreateAligned(5, 2));
    EXPECT_EQ(mask.SetSize(5, 3), 0);
    EXPECT_FALSE(mask.HasAlignedRows());
    EXPECT_EQ(mask.RowBytes(), 5);
}

// Clearing an image without a buffer must leave it cleared, not report success over nothing.
TEST(ImageTest, ClearWithoutBufferGivesZeroedPixels)
{
    CImage8 freed(5, 2);
    Scribble(freed);
    freed.FreePixels();
    EXPECT_FALSE(freed.IsValid());
    EXPECT_EQ(freed.Width(), 5);
    // Starts non-null so that the null seen afterwards must have been written by the failing lock.
    void* pixels = &freed;
    EXPECT_EQ(freed.LockPixels(&pixels), kResultFailure);
    EXPECT_EQ(pixels, nullptr);
    // FreePixels kept the sides, so the requested size matches the current one; SetSize must still
    // notice the absent buffer and allocate.
    EXPECT_EQ(freed.SetSize(5, 2), 0);
    EXPECT_TRUE(freed.IsValid());
    EXPECT_TRUE(AllZero(freed));

    CompressedStandIn compressed(3, 3);
    Scribble(compressed);
    compressed.DropBuffer();
    // Validity and having a buffer are separate states: this image stays valid with its buffer
    // dropped, unlike one whose pixels were freed.
    EXPECT_TRUE(compressed.IsValid());
    pixels = &compressed;
    EXPECT_EQ(compressed.LockPixelsAt(&pixels, nullptr), kResultFailure);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(compressed.Clear(), kResultOK);
    EXPECT_TRUE(compressed.HasBuffer());
    EXPECT_TRUE(AllZero(compressed));

    // Aligned rows survive a clear that reallocates.
    CImage16 aligned(3, 2, RowAlignment::Aligned);
    aligned.FreePixels();
    EXPECT_EQ(aligned.Clear(), kResultOK);
    EXPECT_TRUE(aligned.HasAlignedRows());
    EXPECT_EQ(aligned.RowBytes(), 8);
}

TEST(ImageTest, LockAtPointAddressesThePixelAndChangesNothing)
{
    CImage16 image(10, 4, RowAlignment::Aligned); // row bytes 20
    uint8_t* first = Lock(image);
    vCPoint point { 3, 2 };
    // Row 2 at 20 bytes plus column 3 at 2 bytes gives an offset of 46 bytes.
    EXPECT_EQ(Lock(image, &point), first + 2 * 20 + 3 * 2);
    EXPECT_EQ(image.UnlockPixelsAt(&point), kResultOK);
    EXPECT_EQ(image.UnlockPixels(), kResultOK);
    EXPECT_EQ(image.RowBytes(), 20);
    EXPECT_EQ(image.RowPixels(), 10);

    // The default compression hooks do nothing.
    EXPECT_EQ(image.Compress(), kResultOK);
    EXPECT_FALSE(image.IsCompressed());
    EXPECT_EQ(image.Decompress(), kResultOK);
    CImage picture(2, 2);
    EXPECT_EQ(picture.Compress(), kResultOK);
    EXPECT_FALSE(picture.IsCompressed());
    EXPECT_TRUE(picture.HasBuffer());
}

namespace {

ImageDrawRequest gLastDraw;
int gDrawCount = 0;
void RecordDraw(const ImageDrawRequest& request)
{
    // Copies the request, but its pixel pointer still refers to the image's buffer, so it must be
    // read before that image frees its pixels.
    gLastDraw = request;
    ++gDrawCount;
}

} // namespace

TEST(ImageTest, DrawToContextHandsOverTheClippedPixels)
{
    CImage image(10, 8);
    uint32_t* pixels = reinterpret_cast<uint32_t*>(Lock(image));
    // Row 1, column 2: the pixel that the clipped draw below must start at.
    pixels[1 * 10 + 2] = 0x11223344;
    ImageDrawProc saved = gImageDrawHook;
    gImageDrawHook = RecordDraw;
    gDrawCount = 0;

    int context = 0;
    ImageDrawTarget target { 0, 0, 100, 50 };
    // The first source rectangle begins at column 20 of a 10-wide image and the second has equal
    // left and right edges. Both leave nothing to draw, which counts as success without reaching
    // the hook.
    EXPECT_EQ(image.DrawToContext(&context, { 20, 0, 30, 5 }, { 1, 1 }, target), kResultOK);
    EXPECT_EQ(image.DrawToContext(&context, { 5, 5, 5, 8 }, { 1, 1 }, target), kResultOK);
    EXPECT_EQ(gDrawCount, 0);

    EXPECT_EQ(image.DrawToContext(&context, { 2, 1, 40, 40 }, { 7, 9 }, target), kResultOK);
    ASSERT_EQ(gDrawCount, 1);
    EXPECT_EQ(gLastDraw.context, &context);
    // Clipping 2,1 to 40,40 against 10 x 8 leaves 10 - 2 = 8 columns and 8 - 1 = 7 rows. The row
    // stride stays that of the full image, 10 x 4 = 40 bytes, not 8 x 4.
    EXPECT_EQ(gLastDraw.columns, 8);
    EXPECT_EQ(gLastDraw.rows, 7);
    EXPECT_EQ(gLastDraw.rowBytes, 40);
    EXPECT_EQ(gLastDraw.bitsPerPixel, 32);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(gLastDraw.pixels), 0x11223344u);
    EXPECT_EQ(gLastDraw.destination, (vCPoint { 7, 9 }));
    EXPECT_EQ(gLastDraw.target.bottom, 100);

    image.FreePixels();
    EXPECT_EQ(image.DrawToContext(&context, { 0, 0, 5, 5 }, { 0, 0 }, target), kResultOK);
    // Still 1, because an image without pixels draws nothing and reports success.
    EXPECT_EQ(gDrawCount, 1);
    gImageDrawHook = saved;
}

TEST(ImageTest, PixelWritersUseTheirPixelOperations)
{
    EXPECT_EQ(PixelWriteHook, &WritePixelKeepAlpha);
    EXPECT_EQ(PixelWriteAlphaHook, &WritePixelAlphaKeepAlpha);

    struct Case {
        const char* name;
        uint32_t destination;
        uint32_t alpha; // only for the alpha writers
        uint32_t source;
        uint32_t keepAlpha;
        uint32_t alphaKeepAlpha;
        uint32_t composite;
        uint32_t alphaComposite;
    };
    // The alpha argument replaces the source's own alpha: 128 with source 0x80FFFFFF gives 0x80
    // per channel, not a quarter. An opaque source is stored whole by WritePixelKeepAlpha, alpha
    // included, hence 0xFF0000FF over nothing. With alpha 128, keeping alpha scales blue to 0x80
    // and leaves alpha 0, while compositing keeps blue at 0xFF and puts 128 in the alpha.
    const Case cases[] = {
        // Half-transparent white over opaque black: the keep-alpha writers mix the colour only.
        { "half white over black", 0xFF000000, 128, 0x80FFFFFF, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080 },
        // Opaque blue at 128 over nothing: compositing gives blue at alpha 128.
        { "blue over nothing", 0x00000000, 128, 0xFF0000FF, 0xFF0000FF, 0x00000080, 0xFF0000FF, 0x800000FF },
        // A transparent source leaves the destination to the keep-alpha writer.
        { "transparent source", 0x80123456, 0, 0x00FFFFFF, 0x80123456, 0x80123456, 0x80123456, 0x80123456 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t d = c.destination;
        WritePixelKeepAlpha(&d, &c.source);
        EXPECT_EQ(d, c.keepAlpha);
        // Each writer changes the word in place, so the destination is reloaded before the next
        // one.
        d = c.destination;
        WritePixelAlphaKeepAlpha(&d, c.alpha, &c.source);
        EXPECT_EQ(d, c.alphaKeepAlpha);
        d = c.destination;
        WritePixelComposite(&d, &c.source);
        EXPECT_EQ(d, c.composite);
        d = c.destination;
        WritePixelAlphaComposite(&d, c.alpha, &c.source);
        EXPECT_EQ(d, c.alphaComposite);
    }

    // Writing a pixel onto itself is safe (the source word is copied first).
    uint32_t same = 0x80FF0000;
    WritePixelComposite(&same, &same);
    // Only the colour is compared, since laying a half-transparent pixel over itself raises the
    // alpha while red mixed with red stays the same.
    EXPECT_EQ(same & 0x00FFFFFF, 0x00FF0000u);
}
