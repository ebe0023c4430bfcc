#include <imaging/vCPXPtgIO.h>

#include <foundation/CPixel.h>
#include <foundation/ResultCode.h>
#include <foundation/WholeStreamRead.h>
#include <foundation/vCMemFile.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <imaging/ImageCopy.h>

#include <cstring>

namespace {

constexpr int64_t kSignatureLength = 29;
// A chunk header: the 32-bit tag and the 64-bit payload length.
constexpr int64_t kChunkHeaderBytes = 12;

// A chunk header read at the stream's position, which lies at start. 0 with a usable length; 16 when
// the length is 0, negative or runs past the end of the data (the caller ends its walk quietly); or
// the read's failure.
int32_t ReadHeaderAt(vCStream* stream, int64_t start, int64_t size, uint32_t* tag, int64_t* length)
{
    if (int32_t result = stream->ReadULong(tag))
        return result;
    if (int32_t result = stream->ReadInt64(length))
        return result;
    if (*length <= 0 || *length > size - start - kChunkHeaderBytes)
        return kResultEndOfData;
    return kResultOK;
}

// The next length bytes of the stream, checked, copied into memory.
int32_t CopyPayload(vCStream* stream, int64_t length, vCMemFile& memory)
{
    if (length > vCPXPtgIO::kMaxPreviewBytes)
        return kResultEndOfData;
    return ReadIntoMemory(stream, static_cast<int32_t>(length), memory);
}

// Decodes the picture of length bytes at the stream's position into image, laid over paper unless the
// paper's alpha is 0.
int32_t DecodePreview(vCStream* stream, int64_t length, CImageBase* image, uint32_t paper)
{
    vCMemFile memory;
    if (int32_t result = CopyPayload(stream, length, memory))
        return result;
    if (CPixel::A(paper) == 0)
        return DecodePictureFromStream(&memory, image);
    if (image->BitsPerPixel() != 32 && image->BitsPerPixel() != 8)
        return kResultBadArgument;

    CImage preview;
    if (int32_t result = DecodePictureFromStream(&memory, &preview))
        return result;
    CImNavBase source(&preview, nullptr);
    if (!source.IsLocked())
        return kResultOutOfMemory;
    if (int32_t result = image->SetSize(preview.Width(), preview.Height()))
        return result;
    CImNavBase target(image, nullptr);
    if (!target.IsLocked())
        return kResultOutOfMemory;

    const bool grey = image->BitsPerPixel() == 8;
    for (int32_t y = 0; y < source.Height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(source.RowAddress(y));
        uint8_t* to = target.RowAddress(y);
        for (int32_t x = 0; x < source.Width(); ++x) {
            const uint32_t pixel = from[x];
            if (grey) {
                // The preview over the paper made opaque, then grey = (r + g + b) / 3.
                uint32_t out = paper | 0xFF000000u;
                CPixel::BlendOverKeepAlpha(out, pixel);
                to[x] = Grey8FromPixel(out);
            } else {
                // The preview composited over the paper with the paper's own alpha.
                uint32_t out = paper;
                CPixel::BlendOver(out, CPixel::A(pixel), pixel);
                reinterpret_cast<uint32_t*>(to)[x] = out;
            }
        }
    }
    return kResultOK;
}

} // namespace

vCPXPtgIO::~vCPXPtgIO() = default;

int32_t vCPXPtgIO::ReadFileVersion(vCStream* stream)
{
    if (!stream)
        return -2;
    char header[32] = {};
    const int64_t size = stream->GetSize();
    if (size - stream->Tell() < kSignatureLength + 1)
        return -2;
    if (stream->ReadBytes(header, kSignatureLength) != kResultOK
        || std::memcmp(header, kSignature, kSignatureLength) != 0)
        return -2;
    // The line end after the signature is read over, its value not compared; a stream cut short
    // here fails the size check of the producer text below.
    (void)stream->ReadBytes(header, 2);
    std::memset(header, 0, sizeof header);

    const int64_t producer = stream->Tell();
    if (size - producer < 10)
        return -1;
    if (stream->ReadBytes(header, 9) != kResultOK)
        return -1;
    int32_t generation;
    int64_t next; // past the producer text and its CR LF
    if (std::memcmp(header, "Pinxora 2", 9) == 0) {
        generation = 2;
        next = producer + 11;
    } else if (std::memcmp(header, "Pinxora", 7) == 0) {
        generation = 1;
        next = producer + 9;
    } else if (std::memcmp(header, "Huecrate", 8) == 0) {
        generation = 1;
        next = producer + 10;
    } else {
        // The word after an unknown producer text is only read over; the answer is -1 whether or not
        // it could be read.
        uint32_t ignored = 0;
        (void)stream->ReadULong(&ignored);
        return -1;
    }
    // The format version follows; a header cut short before it is no document (and seeking past the
    // end would grow a memory stream's data).
    if (next > size - 4 || stream->Seek(next) != kResultOK)
        return -1;
    uint32_t version = 0;
    if (stream->ReadULong(&version) != kResultOK)
        return -1;
    return generation;
}

int32_t vCPXPtgIO::ReadPreview(vCStream* stream, CImageBase* image)
{
    if (!stream || !image)
        return kResultBadArgument;
    const int32_t generation = ReadFileVersion(stream);
    if (generation < 1)
        return kResultEndOfData;

    int64_t position = stream->Tell();
    const int64_t size = stream->GetSize();
    uint32_t paper = 0;
    while (size - position >= kChunkHeaderBytes) {
        uint32_t tag = 0;
        int64_t length = 0;
        if (int32_t result = ReadHeaderAt(stream, position, size, &tag, &length))
            return result == kResultEndOfData ? kResultOK : result;
        const int64_t next = position + kChunkHeaderBytes + length;

        if (tag == kTagPaperColour) {
            if (length >= 4) {
                if (int32_t result = stream->ReadULong(&paper))
                    return result;
            }
        } else if ((generation == 1 && tag == kTagPreview1) || (generation == 2 && tag == kTagPreview2)) {
            return DecodePreview(stream, length, image, paper);
        } else if (generation == 2 && tag == kTagPreviewGroup) {
            // The preview is in the chunk right after this one when that is a preview chunk, else this
            // chunk's payload is the picture; either way without the paper.
            const int64_t payload = position + kChunkHeaderBytes;
            if (size - next >= kChunkHeaderBytes) {
                if (int32_t result = stream->Seek(next))
                    return result;
                uint32_t nextTag = 0;
                int64_t nextLength = 0;
                if (int32_t result = ReadHeaderAt(stream, next, size, &nextTag, &nextLength))
                    return result == kResultEndOfData ? kResultOK : result;
                if (nextTag == kTagPreview2)
                    return DecodePreview(stream, nextLength, image, 0);
            }
            if (int32_t result = stream->Seek(payload))
                return result;
            return DecodePreview(stream, length, image, 0);
        }
        position = next;
        if (int32_t result = stream->Seek(position))
            return result;
    }
    return kResultOK;
}

int32_t vCPXPtgIO::WriteImage(vCStream*, CImageBase*)
{
    return kResultBadFormat;
}

bool IsProjectFileStream(vCStream* stream)
{
    if (!stream)
        return false;
    const int64_t position = stream->Tell();
    const int32_t generation = vCPXPtgIO::ReadFileVersion(stream);
    // The test must leave the stream where it was, or the caller reads from the wrong place.
    return stream->Seek(position) == kResultOK && generation > 0;
}
