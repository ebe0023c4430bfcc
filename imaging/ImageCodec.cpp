#include <imaging/ImageCodec.h>

#include <foundation/CMemBlock.h>
#include <foundation/CResourceFile.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/WholeStreamRead.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCString.h>
#include <host/HostJPEG.h>
#include <host/HostPNG.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/PNGRowFilters.h>
#include <imaging/vCPXPtgIO.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

static_assert(kMaxDecodeSide <= CImageBase::kMaxSide);

int32_t DefaultImageQuality = 85;

namespace {

enum class PictureFormat { None, JPEG, PNG };

// JPEG starts FF D8; PNG has "PNG" in bytes 1 to 3 (its first byte, 0x89, is not examined).
PictureFormat FormatOf(const uint8_t* bytes)
{
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return PictureFormat::JPEG;
    if (bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return PictureFormat::PNG;
    return PictureFormat::None;
}

// The format of the four bytes at the position, which is restored; None when fewer remain.
PictureFormat PeekFormat(vCStream* stream)
{
    const int64_t position = stream->Tell();
    if (stream->GetSize() - position < 4)
        return PictureFormat::None;
    uint8_t bytes[4] = {};
    const int32_t result = stream->ReadBytes(bytes, 4);
    // A stream that cannot go back would hand the decoder the wrong bytes: no format then.
    if (stream->Seek(position) != kResultOK)
        return PictureFormat::None;
    return result == kResultOK ? FormatOf(bytes) : PictureFormat::None;
}

int32_t RegisteredTypeId(const char16_t* mimeType)
{
    vCFileTypeInfo info;
    vCString text;
    text = mimeType;
    return FindRegisteredTypeByMIME(text, info) == kResultOK ? info.m_nID : 0;
}

// The platform draws decoded pictures into a premultiplied bitmap, which the engine turns back into
// straight alpha; pictures must come out as they do there. For alpha a in 1..254 each colour channel c
// is stored premultiplied in 8 bits, p = (c * a + 127) / 255 (rounded), and becomes p * 255 / a
// (truncated); so alpha 128 with red 128 or 127 (premultiplied 64) gives red 127. Alpha 0 leaves
// transparent black; alpha 255 is unchanged. The table holds that channel value at [a][c], made once.
struct RoundTripTable {
    uint8_t channel[256][256];
};

const RoundTripTable& RoundTrips()
{
    static const RoundTripTable table = [] {
        RoundTripTable t {};
        for (uint32_t a = 0; a < 256; ++a)
            for (uint32_t c = 0; c < 256; ++c)
                t.channel[a][c] = static_cast<uint8_t>(a == 0 ? 0 : (c * a + 127u) / 255u * 255u / a);
        return t;
    }();
    return table;
}

// The round trip on a row of width pixels (words 0xAARRGGBB): each colour channel c of a pixel of
// alpha a becomes channel[a][c]. Groups of four opaque pixels, which the table would leave as they
// are, are stepped over without a lookup; the others take three lookups per pixel without a branch.
void ApplyPremultipliedRoundTrip(uint32_t* row, int32_t width)
{
    const RoundTripTable& table = RoundTrips();
    auto convert = [&table](uint32_t p) {
        const uint8_t* c = table.channel[p >> 24];
        return (p & 0xFF000000u) | (uint32_t { c[(p >> 16) & 0xFF] } << 16) | (uint32_t { c[(p >> 8) & 0xFF] } << 8)
            | c[p & 0xFF];
    };
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
        if ((row[x] & row[x + 1] & row[x + 2] & row[x + 3]) >> 24 == 255)
            continue;
        for (int32_t i = x; i < x + 4; ++i)
            row[i] = convert(row[i]);
    }
    for (; x < width; ++x)
        row[x] = convert(row[x]);
}

// Where the decoders put their rows: a scratch image of the caller's image's depth, sized to the
// picture and locked by a navigator that lives as long as this target. The scratch pixels are not
// zeroed, since the decoder writes every one of them. Rows that may hold translucent pixels take the
// premultiplied round trip as they arrive. The caller's image receives the pixels only once the decode
// succeeded (Adopt), so a failed decode leaves it as it was. A picture of the image's own size keeps
// the image's row alignment, as sizing the image itself would.
// The process's spare pixels: the buffer a successful decode into an already-sized image replaced, kept
// (one at a time, up to kMaxSpareBytes) so that the next decode of a picture of that size and depth
// writes into it instead of fresh memory, which the system would fault in page by page. A decode takes
// the spare while it runs and gives it back when it fails.
constexpr int64_t kMaxSpareBytes = int64_t { 64 } << 20;

class SparePixels {
public:
    // Moves the spare into scratch when it has the asked size, depth and row alignment; false (scratch
    // untouched) otherwise.
    bool TakeInto(CImageBase& scratch, int32_t width, int32_t height, bool aligned)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        CImageBase& spare = Of(scratch);
        if (!spare.HasBuffer() || spare.Width() != width || spare.Height() != height
            || spare.HasAlignedRows() != aligned)
            return false;
        return scratch.AdoptPixels(spare) == kResultOK;
    }

    // Keeps the pixels of image (leaving it empty) as the spare of its depth, replacing any spare; a
    // buffer above kMaxSpareBytes or of another depth is left where it is.
    void Keep(CImageBase& image)
    {
        const int64_t bytes = static_cast<int64_t>(image.GetRowBytes()) * image.Height();
        if (!image.HasBuffer() || bytes > kMaxSpareBytes || image.IsCompressed()
            || (image.BitsPerPixel() != 32 && image.BitsPerPixel() != 8))
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        CImageBase& spare = Of(image);
        (void)spare.AdoptPixels(image); // refused only for another depth or a compressed image, checked above
        // Only one spare at a time: the other depth's goes.
        (&spare == &m_spare32 ? static_cast<CImageBase&>(m_spare8) : m_spare32).FreePixels();
    }

private:
    CImageBase& Of(const CImageBase& image)
    {
        return image.BitsPerPixel() == 32 ? static_cast<CImageBase&>(m_spare32) : m_spare8;
    }

    std::mutex m_lock;
    CImage m_spare32;
    CImage8 m_spare8;
};

SparePixels& Spare()
{
    static SparePixels* spare = new SparePixels; // lives as long as the process, as the decoders may
    return *spare;
}

class ImageTarget final : public host::DecodeTarget {
public:
    explicit ImageTarget(CImageBase* image)
        : m_image(image)
    {
    }
    // A failed decode gives the spare it wrote into back.
    ~ImageTarget()
    {
        m_navigator.reset();
        Spare().Keep(Scratch());
    }
    ImageTarget(const ImageTarget&) = delete;
    ImageTarget& operator=(const ImageTarget&) = delete;

    uint8_t* PrepareRows(int32_t width, int32_t height, int32_t* rowBytes) override
    {
        CImageBase& scratch = Scratch();
        const bool aligned = m_image->HasAlignedRows() && m_image->Width() == width && m_image->Height() == height;
        if (Spare().TakeInto(scratch, width, height, aligned)) {
            // A reused buffer's row padding is cleared as a fresh one's is.
            const int64_t pixelBytes = static_cast<int64_t>(width) * scratch.BytesPerPixel();
            const int64_t padding = scratch.GetRowBytes() - pixelBytes;
            CImNavBase rows(&scratch, nullptr);
            for (int32_t y = 0; padding > 0 && rows.IsLocked() && y < height; ++y)
                std::memset(static_cast<uint8_t*>(rows.RowAddress(y)) + pixelBytes, 0, static_cast<size_t>(padding));
            m_result = kResultOK;
        } else {
            m_result
                = scratch.CreateForOverwrite(width, height, aligned ? RowAlignment::Aligned : RowAlignment::Packed);
        }
        if (m_result != kResultOK)
            return nullptr;
        m_navigator.emplace(&scratch, nullptr);
        if (!m_navigator->IsLocked() || m_navigator->Width() != width || m_navigator->Height() != height) {
            m_result = kResultOutOfMemory;
            return nullptr;
        }
        *rowBytes = m_navigator->RowBytes();
        return m_navigator->Pixels();
    }

    void RowsWithAlpha(int32_t first, int32_t count) override
    {
        VERIFY(m_navigator && m_navigator->BytesPerPixel() == 4 && first >= 0 && count >= 0
            && count <= m_navigator->Height() - first && "rows outside the prepared 32-bit picture");
        for (int32_t y = first; y < first + count; ++y)
            ApplyPremultipliedRoundTrip(reinterpret_cast<uint32_t*>(m_navigator->RowAddress(y)), m_navigator->Width());
    }

    // Hands the decoded pixels to the caller's image, whose old pixels become the spare; 0, or 6 when
    // nothing was decoded.
    int32_t Adopt()
    {
        if (!m_navigator)
            return kResultBadArgument;
        m_navigator.reset();
        Spare().Keep(*m_image);
        return m_image->AdoptPixels(Scratch());
    }

    // Sizing's failure, or 5 when the sized image could not be locked.
    int32_t Result() const { return m_result; }

private:
    CImageBase& Scratch()
    {
        if (m_image->BitsPerPixel() == 32)
            return m_scratch32;
        return m_scratch8;
    }

    CImageBase* m_image;
    // Empty until sized: only the one of the image's depth is used.
    CImage m_scratch32;
    CImage8 m_scratch8;
    std::optional<CImNavBase> m_navigator;
    int32_t m_result { kResultOK };
};

size_t ReadFromStream(void* context, uint8_t* buffer, size_t n)
{
    const int64_t count = static_cast<int64_t>(std::min<size_t>(n, INT32_MAX));
    return static_cast<size_t>(StreamProviderGetBytes(context, buffer, count));
}

bool WriteToStream(void* context, const uint8_t* bytes, size_t n)
{
    while (n > 0) {
        const int32_t count = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
        if (static_cast<vCStream*>(context)->WriteBytes(bytes, count) != kResultOK)
            return false;
        bytes += count;
        n -= static_cast<size_t>(count);
    }
    return true;
}

// The image payload of a located resource: a 32-bit byte count and the encoded bytes, copied into
// memory (after checking the count against the data) and decoded.
int32_t ReadImagePayload(vCStream* stream, CImageBase* image)
{
    const bool grey = image->BitsPerPixel() == 8;
    const vCString sizeFailed(grey ? u"Image8 load size failed." : u"Image load size failed.");
    const vCString loadFailed(
        grey ? u"Image8 failed to load from resources." : u"Image failed to load from resources.");
    int32_t count = 0;
    if (int32_t result = stream->ReadLong(&count)) {
        LogError(kResultReadFailure, sizeFailed);
        return result;
    }
    vCMemFile memory;
    int32_t result = count < 0 || count > stream->GetSize() - stream->Tell() ? kResultEndOfData
                                                                             : ReadIntoMemory(stream, count, memory);
    if (result == kResultOK)
        result = DecodeImageFromStream(&memory, image);
    if (result != kResultOK)
        LogError(kResultReadFailure, loadFailed);
    return result;
}

// The shared steps of the loaders: the stream and index to read from (a null stream is the
// application's resource file), then seek (the index's entry, when it knows one) and locate, which
// leave the stream at the payload.
template<typename Seek, typename Locate>
int32_t LoadResource(CImageBase* image, vCStream* stream, const vCResIndex* index, Seek seek, Locate locate)
{
    if (!image)
        return kResultBadArgument;
    if (image->BitsPerPixel() == 16) {
        LogError(kResultBadFormat, vCString(u"CImage16::GetFromRes"));
        return kResultOK;
    }
    if (int32_t result = vCResourceObject::ResolveResourceSource(stream, index))
        return result;
    if (int32_t result = seek(stream, index))
        return result;
    if (int32_t result = locate(stream))
        return result;
    return ReadImagePayload(stream, image);
}

} // namespace

int32_t LoadImageResource(CImageBase* image, uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return LoadResource(
        image, stream, index,
        [&](vCStream* from, const vCResIndex* with) { return vCResourceObject::SeekToIndexedByID(from, with, id); },
        [&](vCStream* from) { return image->LocateByID(CImageBase::kResourceType, id, from); });
}

int32_t LoadImageResourceByName(CImageBase* image, const vCString& name, vCStream* stream, const vCResIndex* index)
{
    // The name may be the image's own, which the locate replaces.
    const vCString copy = name;
    return LoadResource(
        image, stream, index,
        [&](vCStream* from, const vCResIndex* with) { return vCResourceObject::SeekToIndexedByName(from, with, copy); },
        [&](vCStream* from) { return image->LocateByName(CImageBase::kResourceType, copy, from); });
}

int64_t StreamProviderGetBytes(void* info, void* buffer, int64_t count)
{
    auto* stream = static_cast<vCStream*>(info);
    if (!stream || !buffer || count <= 0)
        return 0;
    const int64_t left = stream->GetSize() - stream->Tell();
    const int64_t n = std::min({ count, left, int64_t { INT32_MAX } });
    if (n <= 0 || stream->ReadBytes(buffer, static_cast<int32_t>(n)) != kResultOK)
        return 0;
    return n;
}

int32_t ImageTypeOfStream(vCStream* stream)
{
    if (!stream)
        return 0;
    if (IsProjectFileStream(stream))
        return kFileTypePainting;
    switch (PeekFormat(stream)) {
    case PictureFormat::JPEG:
        return RegisteredTypeId(u"image/jpeg");
    case PictureFormat::PNG:
        return RegisteredTypeId(u"image/png");
    case PictureFormat::None:
        break;
    }
    return 0;
}

bool IsImageStream(vCStream* stream)
{
    return ImageTypeOfStream(stream) != 0;
}

int32_t DecodeImageFromStream(vCStream* stream, CImageBase* image)
{
    if (!stream || !image)
        return kResultBadArgument;
    if (ImageTypeOfStream(stream) == kFileTypePainting) {
        vCPXPtgIO reader;
        return reader.ReadPreview(stream, image);
    }
    return DecodePictureFromStream(stream, image);
}

int32_t DecodePictureFromStream(vCStream* stream, CImageBase* image)
{
    if (!stream || !image)
        return kResultBadArgument;
    const PictureFormat format = PeekFormat(stream);
    if (format == PictureFormat::None)
        return kResultEndOfData;
    host::CodecPixels pixels;
    if (image->BitsPerPixel() == 32)
        pixels = host::CodecPixels::ARGB32;
    else if (image->BitsPerPixel() == 8)
        pixels = host::CodecPixels::Grey8;
    else
        return kResultBadArgument;

    ImageTarget target(image);
    host::CodecError error;
    auto* memory = dynamic_cast<vCMemFile*>(stream);
    if (memory) {
        // Memory streams are decoded in place, from the position to the end.
        const int64_t position = memory->Tell();
        const int64_t size = memory->GetSize();
        const uint8_t* data = memory->Data();
        if (!data || position < 0 || position >= size)
            return kResultEndOfData;
        const size_t count = static_cast<size_t>(size - position);
        error = format == PictureFormat::PNG ? host::DecodePNG(data + position, count, pixels, kMaxDecodeSide, target)
                                             : host::DecodeJPEG(data + position, count, pixels, kMaxDecodeSide, target);
    } else {
        // Other streams are read as the decoder asks, without copying the whole file.
        const int64_t position = stream->Tell();
        const int64_t size = stream->GetSize();
        const host::ByteReader source { ReadFromStream, stream,
            position >= 0 && size >= position ? size - position : -1 };
        error = format == PictureFormat::PNG ? host::DecodePNG(source, pixels, kMaxDecodeSide, target)
                                             : host::DecodeJPEG(source, pixels, kMaxDecodeSide, target);
    }

    switch (error) {
    case host::CodecError::None:
        break;
    case host::CodecError::TargetRefused:
        return target.Result() != kResultOK ? target.Result() : kResultOutOfMemory;
    case host::CodecError::OutOfMemory:
        return kResultOutOfMemory;
    default:
        return kResultEndOfData;
    }
    return target.Adopt();
}

int32_t ReadImageFromStream(vCStream* stream, CImage* image)
{
    return DecodeImageFromStream(stream, image);
}

int32_t ReadImage8FromStream(vCStream* stream, CImage8* image)
{
    return DecodeImageFromStream(stream, image);
}

int32_t ReadImageFromMemBlock(CMemBlock* block, CImage* image)
{
    if (!block)
        return kResultBadArgument;
    vCMemFile stream(block);
    return DecodeImageFromStream(&stream, image);
}

int32_t ReadImage8FromMemBlock(CMemBlock* block, CImage8* image)
{
    if (!block)
        return kResultBadArgument;
    vCMemFile stream(block);
    return DecodeImageFromStream(&stream, image);
}

int32_t ReadImageFromFileRef(const vCFRef* file, CImageBase* image)
{
    if (!file || !file->IsValid())
        return kResultBadArgument;
    vCFile stream;
    if (int32_t result = stream.Open(file, vCFile::kModeRead))
        return result;
    return DecodeImageFromStream(&stream, image);
}

namespace {

// The rows of a picture handed to the PNG writer filtered a slab at a time (about kSlabBytes), each slab
// filtered in bands on the workers into one buffer used again for the next. A picture the writer
// deflates in bands comes in slabs of up to kBandedSlabBytes: the bands of a slab are deflated at once
// on the workers, and each slab waits for its slowest band.
class FilteredSlabs {
public:
    static constexpr int64_t kSlabBytes = int64_t { 4 } << 20;
    static constexpr int64_t kBandedSlabBytes = int64_t { 64 } << 20;

    FilteredSlabs(CImNavBase& nav, host::CodecPixels form)
        : m_nav(nav)
        , m_form(form)
        , m_rowBytes(FilteredPNGRowBytes(nav.Width(), form))
        , m_slabRows(static_cast<int32_t>(
              std::clamp<int64_t>((m_rowBytes * nav.Height() > host::kBandedPNGBytes ? kBandedSlabBytes : kSlabBytes)
                      / std::max<int64_t>(m_rowBytes, 1),
                  1, std::max(nav.Height(), 1))))
        , m_buffer(new (std::nothrow) uint8_t[static_cast<size_t>(m_rowBytes * m_slabRows)])
    {
    }
    bool Valid() const { return m_buffer != nullptr; }
    host::FilteredRows Rows() { return host::FilteredRows { Next, this }; }

private:
    static const uint8_t* Next(void* context, int32_t* rows)
    {
        auto& slabs = *static_cast<FilteredSlabs*>(context);
        const int32_t count = std::min(slabs.m_slabRows, slabs.m_nav.Height() - slabs.m_done);
        if (count <= 0
            || FilterPNGRows(slabs.m_nav.Pixels(), slabs.m_nav.Width(), slabs.m_nav.Height(), slabs.m_nav.RowBytes(),
                   slabs.m_form, slabs.m_done, count, slabs.m_buffer.get())
                != kResultOK)
            return nullptr;
        slabs.m_done += count;
        *rows = count;
        return slabs.m_buffer.get();
    }

    CImNavBase& m_nav;
    host::CodecPixels m_form;
    int64_t m_rowBytes;
    int32_t m_slabRows;
    int32_t m_done { 0 };
    std::unique_ptr<uint8_t[]> m_buffer;
};

// A PNG of the navigator's pixels: the rows filtered on the workers and deflated after, the platform
// encoder's bytes exactly, or for a large picture deflated in bands on the workers (the same bytes on
// every worker count); a small picture (whose deflate window the encoder sizes to it) through the
// platform encoder itself.
host::CodecError EncodePNGPicture(CImNavBase& nav, host::CodecPixels form, const host::ByteWriter& sink)
{
    if (FilteredPNGRowBytes(nav.Width(), form) * nav.Height() > host::kSmallPNGBytes) {
        FilteredSlabs slabs(nav, form);
        if (!slabs.Valid())
            return host::CodecError::OutOfMemory;
        return host::EncodeFilteredPNG(nav.Width(), nav.Height(), form, slabs.Rows(), sink, PNGWorkerJobs());
    }
    return host::EncodePNG(nav.Pixels(), nav.Width(), nav.Height(), nav.RowBytes(), form, sink);
}

} // namespace

int32_t EncodeImageToStream(vCStream* stream, CImageBase* image, const vCFileTypeInfo* type, const int32_t* quality)
{
    if (!stream || !image || !type || type->m_nID == kFileTypePainting)
        return kResultBadArgument;
    host::CodecPixels form;
    if (image->BitsPerPixel() == 32)
        form = host::CodecPixels::ARGB32;
    else if (image->BitsPerPixel() == 8)
        form = host::CodecPixels::Grey8;
    else
        return kResultBadArgument;

    CImNavBase navigator(image, nullptr);
    if (!navigator.IsLocked())
        return kResultOutOfMemory;

    const host::ByteWriter sink { WriteToStream, stream };
    host::CodecError error;
    if (type->m_nTypeCode == kPNGTypeCode) {
        error = EncodePNGPicture(navigator, form, sink);
    } else if (type->m_nTypeCode == kJPEGTypeCode) {
        error = host::EncodeJPEG(navigator.Pixels(), navigator.Width(), navigator.Height(), navigator.RowBytes(), form,
            quality ? *quality : DefaultImageQuality, sink);
    } else {
        return kResultEndOfData;
    }
    switch (error) {
    case host::CodecError::None:
        return kResultOK;
    case host::CodecError::OutOfMemory:
        return kResultOutOfMemory;
    default:
        return kResultEndOfData;
    }
}

int32_t WriteImageToStream(vCStream* stream, CImageBase* image, const vCString& typeName, const int32_t* quality)
{
    if (!image || image->IsCompressed())
        return kResultBadArgument;
    vCFileTypeInfo type;
    if (int32_t result = FindFileTypeByName(typeName, type))
        return result;
    return EncodeImageToStream(stream, image, &type, quality);
}

int32_t WriteImageToStreamById(vCStream* stream, CImageBase* image, int32_t typeId, const int32_t* quality)
{
    if (!image || image->IsCompressed())
        return kResultBadArgument;
    vCFileTypeInfo type;
    if (GetFileTypeInfo(typeId, type) != kResultOK)
        return kResultBadArgument;
    return EncodeImageToStream(stream, image, &type, quality);
}

int32_t WriteImageToMemBlock(CMemBlock* block, CImageBase* image, const vCString& typeName, const int32_t* quality)
{
    if (!block)
        return kResultBadArgument;
    int64_t size = 0;
    {
        vCMemFile stream(block);
        if (int32_t result = stream.SetSize(0))
            return result;
        if (int32_t result = WriteImageToStream(&stream, image, typeName, quality))
            return result;
        size = stream.GetSize();
    }
    // The stream grows its block with slack; the caller gets the encoded bytes alone.
    if (!block->SetSize(static_cast<uint32_t>(size), 0))
        return kResultOutOfMemory;
    return kResultOK;
}

int32_t WriteImageChunk(vCStream* stream, uint32_t tag, CImageBase* image, const vCString& typeName)
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t result = stream->WriteULong(tag))
        return result;
    const int64_t sizeField = stream->Tell();
    if (int32_t result = stream->WriteInt64(0))
        return result;
    const int64_t payload = stream->Tell();
    if (int32_t result = WriteImageToStream(stream, image, typeName, &DefaultImageQuality))
        return result;
    const int64_t end = stream->Tell();
    if (int32_t result = stream->Seek(sizeField))
        return result;
    if (int32_t result = stream->WriteInt64(end - payload))
        return result;
    return stream->Seek(end);
}
