#include <canvas/CColouredPaperInfo.h>

#include <canvas/CLayer.h>

#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>

#include <algorithm>
#include <cmath>

namespace {

// The chunk's header: tag and 64-bit size.
constexpr int64_t kHeaderBytes = 12;
// The smallest chunk a reader accepts.
constexpr int64_t kMinimumSize = 20;

// A grain decoded from the item's bytes (copied through a memory stream); null when they do not decode.
CImage* DecodeGrain(vCStream* stream, int64_t length)
{
    if (length <= 0 || length > vCMemFile::kMaxSize)
        return nullptr;
    vCMemFile bytes;
    if (bytes.WriteFromStream(stream, stream->Tell(), length) != kResultOK || bytes.Rewind() != kResultOK)
        return nullptr;
    CImage* image = PXNew<CImage>();
    if (!image)
        return nullptr;
    if (DecodeImageFromStream(&bytes, image) != kResultOK || !image->IsValid()) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

// The slider position u read from a chunk, clamped to 0.01..10, following a load at loadScale times
// the painting's size: the grain's size factor f(u) times loadScale, never below 0.5, back to a
// slider position.
float ScaleAfterLoad(float u, float loadScale)
{
    u = std::isnan(u) ? 0.01f : std::clamp(u, 0.01f, 10.0f);
    // Without a change of size the clamped position is kept exactly.
    if (loadScale == 1.0f)
        return u;
    float size = std::max(0.5f, CLayer::GrainScale(u) * loadScale);
    return CLayer::GrainScaleInverse(size);
}

} // namespace

void CColouredPaperInfo::ReleaseGrain()
{
    if (pGrain && !pGrain->IsPooled())
        PXDelete(pGrain);
    pGrain = nullptr;
}

int32_t CColouredPaperInfo::WriteChunk(vCStream* stream, int32_t withImage) const
{
    if (!stream)
        return kResultBadArgument;
    int64_t sizeField = 0;
    if (int32_t result = BeginGroupChunk(stream, kChunkTag, &sizeField))
        return result;
    if (withImage && pGrain) {
        if (int32_t result = WriteImageChunk(stream, kItemGrain, pGrain, vCString(u"PNG")))
            return result;
    }
    if (int32_t result = WriteFloatChunk(stream, kItemScale, fScale))
        return result;
    if (int32_t result = WriteRPointChunk(stream, kItemOffset, ptOffset))
        return result;
    if (int32_t result = WriteFloatChunk(stream, kItemStrength, fStrength))
        return result;
    return EndGroupChunk(stream, sizeField);
}

int32_t CColouredPaperInfo::ReadChunk(vCStream* stream, int64_t size, float loadScale)
{
    ReleaseGrain();
    if (!stream)
        return kResultBadArgument;
    const int64_t start = stream->Tell();
    const int64_t remaining = stream->GetSize() - start;
    if (size < kMinimumSize || size > remaining)
        return kResultEndOfData;
    const int64_t end = start + size;
    int32_t result = kResultOK;
    int64_t at = start;
    while (at < end) {
        if (end - at < kHeaderBytes) {
            result = kResultEndOfData;
            break;
        }
        uint32_t tag = 0;
        int64_t length = 0;
        if (int32_t failed = stream->Seek(at))
            return failed;
        if (int32_t failed = stream->ReadULong(&tag))
            return failed;
        if (int32_t failed = stream->ReadInt64(&length))
            return failed;
        if (tag == kChunkTag) {
            // The chunk's own header when the stream stood on it: step into it.
            at += kHeaderBytes;
            continue;
        }
        if (length < 0 || length > end - at - kHeaderBytes) {
            result = kResultEndOfData;
            break;
        }
        ReadItem(stream, tag, length, loadScale);
        at += kHeaderBytes + length;
    }
    if (int32_t failed = stream->Seek(end))
        return failed;
    return result;
}

void CColouredPaperInfo::ReadItem(vCStream* stream, uint32_t tag, int64_t length, float loadScale)
{
    switch (tag) {
    case kItemGrain:
        ReleaseGrain();
        pGrain = DecodeGrain(stream, length);
        break;
    case kItemScale: {
        float u = 0.0f;
        if (length >= 4 && stream->ReadFloat(&u) == kResultOK)
            fScale = ScaleAfterLoad(u, loadScale);
        break;
    }
    case kItemOffset: {
        vCRPoint offset {};
        if (length >= 8 && stream->ReadRPoint(&offset) == kResultOK)
            ptOffset = vCRPoint { offset.x * loadScale, offset.y * loadScale };
        break;
    }
    case kItemStrength: {
        float v = 0.0f;
        if (length >= 4 && stream->ReadFloat(&v) == kResultOK)
            fStrength = ClampStrength(v);
        break;
    }
    default:
        break;
    }
}

float CColouredPaperInfo::ClampStrength(float v)
{
    // NaN and values of 0 or below become 0.
    return v > 0.0f ? std::min(v, 1.0f) : 0.0f;
}
