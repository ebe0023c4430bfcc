#include <document/GalleryPreview.h>

#include <foundation/CMemBlock.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>
#include <host/HostFile.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <imaging/Resample.h>

#include <cstring>
#include <string>

namespace gallery_preview {

int32_t ProducerKind(const char* line2, int32_t length)
{
    if (length >= 9 && std::memcmp(line2, "Pinxora 2", 9) == 0)
        return 2;
    if (length >= 7 && std::memcmp(line2, "Pinxora", 7) == 0)
        return 1;
    if (length >= 8 && std::memcmp(line2, "Huecrate", 8) == 0)
        return 1;
    return 0;
}

} // namespace gallery_preview

using namespace gallery_preview;

namespace {

constexpr char kSignature[] = "Corvid Atelier Project file. ";
constexpr int64_t kSignatureLength = 29;
constexpr int64_t kChunkHeaderBytes = 12;
// The painting-information block holds a name and two words; anything longer is no such block.
constexpr int64_t kMaxInfoBytes = int64_t { 1 } << 20;

struct ChunkHeader {
    uint32_t tag { 0 };
    int64_t size { 0 };
};

// The file with its length, read at explicit offsets; every read must deliver all its bytes.
class PreviewFile {
public:
    bool Open(const vCString& path)
    {
        std::string hostPath;
        if (!ToHostPath(path, hostPath))
            return false;
        if (m_file.Open(hostPath, host::HostFileAccess::Read, host::HostFileCreation::OpenExisting)
            != host::HostError::None)
            return false;
        return m_file.Size(m_end) == host::HostError::None;
    }
    int64_t End() const { return m_end; }

    bool ReadAt(int64_t offset, void* buffer, int64_t count)
    {
        if (offset < 0 || count < 0 || offset > m_end || count > m_end - offset)
            return false;
        size_t got = 0;
        return m_file.Seek(offset) == host::HostError::None
            && m_file.Read(buffer, static_cast<size_t>(count), got) == host::HostError::None
            && got == static_cast<size_t>(count);
    }

    // The chunk header at offset, accepted only when its payload lies within the file: a size of 0, a
    // negative one or one that runs past the end gives false.
    bool ReadChunkHeader(int64_t offset, ChunkHeader& header)
    {
        uint8_t bytes[kChunkHeaderBytes];
        if (!ReadAt(offset, bytes, kChunkHeaderBytes))
            return false;
        std::memcpy(&header.tag, bytes, 4);
        std::memcpy(&header.size, bytes + 4, 8);
        return header.size > 0 && header.size <= m_end - offset - kChunkHeaderBytes;
    }

    // The offset of the first chunk and the producer kind (1 or 2); false for a file that is no
    // painting document or comes from another producer.
    bool ReadHeader(int64_t& firstChunk, int32_t& kind)
    {
        char signature[kSignatureLength + 1] = {};
        if (!ReadAt(0, signature, kSignatureLength) || std::strcmp(signature, kSignature) != 0)
            return false;
        // Line 1's CR LF is passed over unread; the version word after line 2 is not compared.
        const int64_t line2 = kSignatureLength + 2;
        char producer[9] = {};
        ReadAt(line2, producer, 9); // a short file leaves zeros, which name no producer
        kind = ProducerKind(producer, 9);
        if (kind == 0)
            return false;
        int64_t line2Length = kind == 2 ? 9 : (producer[0] == 'P' ? 7 : 8);
        firstChunk = line2 + line2Length + 2 + 4;
        return true;
    }

private:
    host::HostFile m_file;
    int64_t m_end { 0 };
};

// The painting-information block: the name as UTF-16 units, then width and height (32-bit signed).
// The name comes with or without a 16-bit terminator; either way the two size words must follow it
// inside the block. A block whose name would run into them is refused.
bool DecodePaintingInfo(PreviewFile& file, int64_t payload, int64_t size, vCRPoint& out)
{
    if (size < 8 || size > kMaxInfoBytes)
        return false;
    CMemBlock block;
    if (!block.SetSize(static_cast<uint32_t>(size), 0) || !file.ReadAt(payload, block.GetData(), size))
        return false;
    vCMemFile stream(&block);
    // The name ends at its terminator, or else where the two size words begin.
    int64_t nameBytes = size - 8;
    int64_t sizesAt = nameBytes;
    for (int64_t at = 0; at + 1 < nameBytes; at += 2) {
        if (block[static_cast<uint32_t>(at)] == 0 && block[static_cast<uint32_t>(at + 1)] == 0) {
            sizesAt = at + 2;
            break;
        }
    }
    // Without a terminator the name fills everything before the size words, in whole units.
    if (sizesAt == nameBytes && nameBytes % 2 != 0)
        return false;
    int32_t width = 0, height = 0;
    if (stream.Seek(sizesAt) || stream.ReadLong(&width) || stream.ReadLong(&height))
        return false;
    out.x = static_cast<float>(width);
    out.y = static_cast<float>(height);
    return true;
}

// Reads the preview payload of the chunk whose header is at chunkAt into block, then looks past it
// (and past a full-size composite that was not used) for the recording marker.
bool ReadPreviewPayload(
    PreviewFile& file, int64_t chunkAt, const ChunkHeader& chunk, CMemBlock& block, uint32_t* recordingMarker)
{
    if (chunk.size > kMaxPreviewBytes || !block.SetSize(static_cast<uint32_t>(chunk.size), 0))
        return false;
    if (!file.ReadAt(chunkAt + kChunkHeaderBytes, block.GetData(), chunk.size))
        return false;
    int64_t next = chunkAt + kChunkHeaderBytes + chunk.size;
    ChunkHeader after;
    if (file.ReadChunkHeader(next, after) && after.tag == kTagFullSizeImage) {
        next += kChunkHeaderBytes + after.size;
        if (!file.ReadChunkHeader(next, after))
            return true;
    }
    uint32_t marker = 0;
    if (after.tag == kTagRecordingMarker && after.size == 4 && file.ReadAt(next + kChunkHeaderBytes, &marker, 4)
        && recordingMarker)
        *recordingMarker = marker;
    return true;
}

int32_t TruncateRequest(float value)
{
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return value > 0.0f ? INT32_MAX : 0;
    return static_cast<int32_t>(value);
}

} // namespace

int32_t ReadPaintingInfoFromFile(const vCString& path, vCRPoint* size)
{
    PreviewFile file;
    int64_t at = 0;
    int32_t kind = 0;
    if (!file.Open(path) || !file.ReadHeader(at, kind))
        return kResultOK;
    ChunkHeader chunk;
    while (at < file.End() - 4 && file.ReadChunkHeader(at, chunk)) {
        if (chunk.tag == kTagPaintingInfo) {
            vCRPoint decoded {};
            if (DecodePaintingInfo(file, at + kChunkHeaderBytes, chunk.size, decoded) && size)
                *size = decoded;
            break;
        }
        at += kChunkHeaderBytes + chunk.size;
    }
    return kResultOK;
}

int32_t ReadPaintingPreview(const vCString& path, float requestedWidth, float, vCRPoint* size, uint32_t* paperColour,
    CMemBlock* block, uint32_t* recordingMarker)
{
    PreviewFile file;
    int64_t at = 0;
    int32_t kind = 0;
    if (!file.Open(path) || !file.ReadHeader(at, kind))
        return kResultOK;
    const uint32_t previewTag = kind == 2 ? kTagThumbnail : kTagLayerColourImage;
    ChunkHeader chunk;
    while (at < file.End() - 4 && file.ReadChunkHeader(at, chunk)) {
        const int64_t next = at + kChunkHeaderBytes + chunk.size;
        if (kind == 1 && chunk.tag == kTagPaperColour) {
            uint32_t colour = 0;
            if (chunk.size >= 4 && file.ReadAt(at + kChunkHeaderBytes, &colour, 4) && paperColour)
                *paperColour = colour;
        } else if (chunk.tag == kTagPaintingInfo) {
            vCRPoint decoded {};
            if (!DecodePaintingInfo(file, at + kChunkHeaderBytes, chunk.size, decoded))
                break;
            if (size)
                *size = decoded;
            if (decoded.x > static_cast<float>(kMaxPreviewedSide) || decoded.y > static_cast<float>(kMaxPreviewedSide))
                return kResultOutOfMemory;
        } else if (chunk.tag == previewTag) {
            int64_t previewAt = at;
            ChunkHeader preview = chunk;
            // A preview that ends the file has nothing after it to prefer; a damaged chunk after it
            // ends the walk.
            if (TruncateRequest(requestedWidth) > kThumbnailWidth && next < file.End()) {
                ChunkHeader following;
                if (!file.ReadChunkHeader(next, following))
                    break;
                if (following.tag == kTagFullSizeImage) {
                    previewAt = next;
                    preview = following;
                }
            }
            if (block && ReadPreviewPayload(file, previewAt, preview, *block, recordingMarker))
                break;
        }
        at = next;
    }
    return kResultOK;
}

int32_t ReadPaintingInfo(const vCString& path, CMemBlock* block, uint32_t* recordingMarker)
{
    vCRPoint size {};
    uint32_t paper = kDefaultPaperColour;
    // Always 0: a painting that cannot be previewed leaves block as it was.
    (void)ReadPaintingPreview(path, 10000.0f, 10000.0f, &size, &paper, block, recordingMarker);
    return kResultOK;
}

namespace {

bool IsPNG(const CMemBlock& block)
{
    static constexpr uint8_t kPNGSignature[8] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A };
    return block.GetCount() >= 8 && std::memcmp(block.GetData(), kPNGSignature, 8) == 0;
}

// The picture (straight alpha) laid over the paper colour, both 0xAARRGGBB, as source-over with
// straight alpha out:
//   a = as * 255 + ap * (255 - as)                        (alpha scaled by 255 * 255)
//   c = (cs * as * 255 + cp * ap * (255 - as)) / a        (rounded to nearest)
//   alpha out = a / 255 (rounded)
uint32_t OverPaper(uint32_t source, uint32_t paper)
{
    const uint32_t as = source >> 24;
    const uint32_t ap = paper >> 24;
    const uint32_t a = as * 255 + ap * (255 - as);
    if (a == 0)
        return 0;
    uint32_t out = ((a + 127) / 255) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t cs = (source >> shift) & 0xFF;
        const uint32_t cp = (paper >> shift) & 0xFF;
        const uint32_t c = (cs * as * 255 + cp * ap * (255 - as) + a / 2) / a;
        out |= c << shift;
    }
    return out;
}

} // namespace

CImage* DrawPaintingPreview(const vCString& path, float requestedWidth, float requestedHeight, vCRPoint* size,
    uint32_t* recordingMarker, PreviewDrawCallback callback, void* context)
{
    uint32_t paper = kDefaultPaperColour;
    CMemBlock bytes;
    if (ReadPaintingPreview(path, requestedWidth, requestedHeight, size, &paper, &bytes, recordingMarker)
        || bytes.GetCount() == 0 || !IsPNG(bytes))
        return nullptr;
    CImage picture;
    {
        vCMemFile stream(&bytes);
        if (DecodePictureFromStream(&stream, &picture) || picture.Width() <= 0 || picture.Height() <= 0)
            return nullptr;
    }
    // Fit without enlarging, in integers: first to the width, then to the height.
    const int64_t maxWidth = TruncateRequest(requestedWidth);
    const int64_t maxHeight = TruncateRequest(requestedHeight);
    int64_t w = picture.Width();
    int64_t h = picture.Height();
    if (w > maxWidth) {
        h = h * maxWidth / w;
        w = maxWidth;
    }
    if (h > maxHeight) {
        w = w * maxHeight / h;
        h = maxHeight;
    }
    if (w <= 0 || h <= 0)
        return nullptr;

    CImage* image = PXNew<CImage>();
    if (!image || image->Create(static_cast<int32_t>(w), static_cast<int32_t>(h))) {
        PXDelete(image);
        return nullptr;
    }
    CImage fitted;
    CImage* source = &picture;
    if (w != picture.Width() || h != picture.Height()) {
        if (fitted.Create(static_cast<int32_t>(w), static_cast<int32_t>(h))
            || ScaleImage32(&fitted, &picture) != kResultOK) {
            PXDelete(image);
            return nullptr;
        }
        source = &fitted;
    }
    {
        CImNav to(image);
        CImNav from(source);
        if (!to.IsLocked() || !from.IsLocked()) {
            PXDelete(image);
            return nullptr;
        }
        for (int32_t y = 0; y < to.Height(); ++y) {
            uint32_t* out = to.PixelRow(y);
            const uint32_t* in = from.PixelRow(y);
            for (int32_t x = 0; x < to.Width(); ++x)
                out[x] = OverPaper(in[x], paper);
        }
    }
    if (callback)
        callback(context, image, vCPoint { static_cast<int32_t>(w), static_cast<int32_t>(h) });
    return image;
}
