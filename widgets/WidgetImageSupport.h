#pragma once

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <imaging/CImageBase.h>
#include <imaging/CRLE.h>
#include <imaging/CRLE8.h>
#include <imaging/Resample.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

class vCMemFile;
class vCStream;

// The steps the image widget and the mask widget take alike on their 32-bit images and 8-bit masks,
// written once: reading a row compressed or not, parsing the chunks that name an image, loading a named
// image (shared through the application's image pool or private), copying an image's coverage into a
// shape mask, and adopting a resampled private copy.
// Threads: stateless helpers; the caller's (main) thread. Ownership as each function says.
namespace WidgetImageSupport {

inline uint32_t ReadRLE(const CRLE* rle, CRLECursor& cursor)
{
    return rle->ReadPixel(cursor);
}

inline uint32_t ReadRLE(const CRLE8* rle, CRLECursor& cursor)
{
    return rle->ReadByte(cursor);
}

// Reads the pixels of one row of an image (CImage with CImNav, or CImage8 with CImNav8), compressed
// or not, from column x on.
// Threads: the caller's. Ownership: borrows the image, which must outlive the reader.
template<class Image, class Nav> class RowReader {
public:
    explicit RowReader(Image* image)
        : m_rle(image->IsCompressed() ? image->Mask() : nullptr)
        , m_nav(m_rle ? nullptr : image)
    {
    }
    bool IsReady() const { return m_rle || m_nav.IsLocked(); }
    void Seek(int32_t x, int32_t y)
    {
        m_x = x;
        m_y = y;
        if (m_rle)
            m_rle->SeekTo(m_cursor, x, y);
    }
    uint32_t Next()
    {
        if (m_rle)
            return ReadRLE(m_rle, m_cursor);
        return m_nav.PixelRow(m_y)[m_x++];
    }

private:
    decltype(std::declval<Image&>().Mask()) m_rle;
    Nav m_nav;
    CRLECursor m_cursor;
    int32_t m_x { 0 };
    int32_t m_y { 0 };
};

// Loads the image named name into image: with shared, the pool's entry of that name and type (the
// image pool holds 32-bit images and 8-bit masks alike), else one loaded and added to the pool (the
// pool then owns it); without shared, a private image the caller owns. On failure logs
// unavailableMessage (shared) or loadFailedMessage and returns 23 with image null.
template<class Image>
[[nodiscard]] int32_t LoadNamed(const vCString& name, int32_t shared, vCStream* stream,
    const char16_t* unavailableMessage, const char16_t* loadFailedMessage, Image*& image)
{
    image = nullptr;
    if (shared) {
        vCAppServices* app = GetGlobalApp();
        CResourcePool* pool = app ? app->GetResourcePool(CImageBase::kImagePool) : nullptr;
        for (int32_t i = 0; pool && i < pool->GetCount() && !image; ++i) {
            vCResourceObject* object = pool->GetAt(i);
            if (object->GetName() == name)
                image = dynamic_cast<Image*>(object);
        }
        if (!image) {
            image = Image::CreateFromResByName(name, stream, nullptr);
            if (image && (!pool || pool->Add(image))) {
                PXDelete(image);
                image = nullptr;
            }
            if (!image) {
                LogError(kResultUnavailable, vCString(unavailableMessage));
                return kResultReadFailure;
            }
        }
    } else {
        image = Image::CreateFromResByName(name, stream, nullptr);
        if (!image) {
            LogError(kResultCreateFailure, vCString(loadFailedMessage));
            return kResultReadFailure;
        }
    }
    return kResultOK;
}

// Makes target a new private width x height image holding source resampled bilinearly, then deletes
// source unless pooled. 5 (target untouched, source kept) when the new image has no pixels; otherwise
// target is the new image and the result is the resample's.
template<class Image, class Nav> int32_t AdoptScaledCopy(Image* source, int32_t width, int32_t height, Image*& target)
{
    Image* own = PXNew<Image>(width, height);
    if (!own || !own->HasBuffer()) {
        PXDelete(own);
        return kResultOutOfMemory;
    }
    target = own;
    int32_t result = kResultOK;
    {
        Nav dst(own);
        Nav src(source);
        result = ScaleNav(&dst, &src, ResampleFilter::Bilinear);
    }
    if (!source->IsPooled())
        PXDelete(source);
    return result;
}

// The data-chunk fields that name a widget's image: 'imag' name, 'imls' list name, 'imlx' list index,
// 'imsh' shared, 'stim' size to the image, 'imcm' keep compressed.
struct ImageChunkFields {
    vCString& name;
    vCString& listName;
    int32_t& index;
    int32_t& shared;
    int32_t& sizeToImage;
    int32_t& compress;
};

// The log line for a failed read of each chunk, in the order of ImageChunkFields.
struct ImageChunkMessages {
    const char16_t* name;
    const char16_t* listName;
    const char16_t* index;
    const char16_t* shared;
    const char16_t* sizeToImage;
    const char16_t* compress;
};

// Reads the payload of tag into its field when tag is one of the image chunks (the flags store 1 for
// a payload of 1, else 0; the index stores the value), logging the tag's message on a failed read.
// nullopt for any other tag, which the caller hands on to its base parser.
[[nodiscard]] std::optional<int32_t> ParseImageChunk(
    uint32_t tag, vCMemFile* data, const ImageChunkFields& fields, const ImageChunkMessages& messages);

// Copies the coverage of source (a 32-bit image, its alpha at shift 24; an 8-bit mask, shift 0) into
// the top-left of mask over their common area, reading a compressed source from its runs.
template<class Image, class Nav> [[nodiscard]] int32_t CopyCoverage(Image* source, CImage8* mask, uint32_t shift)
{
    const vCRect area { 0, 0, std::min(source->Width(), mask->Width()), std::min(source->Height(), mask->Height()) };
    if (area.right <= 0 || area.bottom <= 0)
        return kResultOK;
    CImNav8 out(mask, &area);
    RowReader<Image, Nav> reader(source);
    if (!out.IsLocked() || !reader.IsReady())
        return kResultOutOfMemory;
    for (int32_t y = 0; y < out.Height(); ++y) {
        reader.Seek(0, y);
        uint8_t* row = out.PixelRow(y);
        for (int32_t x = 0; x < out.Width(); ++x)
            row[x] = static_cast<uint8_t>(reader.Next() >> shift);
    }
    return kResultOK;
}

} // namespace WidgetImageSupport
