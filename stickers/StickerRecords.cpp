/*
 * Reads and writes the tag and length heads of sticker records, and wraps an image as a PNG
 * record. Each step returns at the first stream failure, so a head may be left half read or half
 * written.
 */
#include <stickers/StickerRecords.h>

#include <foundation/TaggedChunk.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCStream.h>

#include <imaging/ImageCodec.h>

int32_t ReadStickerRecordHead(vCStream* stream, StickerRecordHead* head)
{
    if (int32_t result = stream->ReadULong(&head->tag))
        return result;
    return stream->ReadUInt64(&head->length);
}

int32_t WriteStickerRecordHead(vCStream* stream, uint32_t tag, uint64_t length)
{
    if (int32_t result = stream->WriteULong(tag))
        return result;
    return stream->WriteUInt64(length);
}

int32_t WriteStickerImageRecord(vCStream* stream, uint32_t tag, CImageBase* image)
{
    // The PNG type by its code: the registry's named types may not be registered yet.
    vCFileTypeInfo png;
    png.m_nTypeCode = kPNGTypeCode;
    int64_t sizeField = 0;
    // sizeField links the two chunk calls. If encoding fails, EndGroupChunk is not reached and the
    // record stays unfinished in the stream.
    if (int32_t result = BeginGroupChunk(stream, tag, &sizeField))
        return result;
    if (int32_t result = EncodeImageToStream(stream, image, &png, nullptr))
        return result;
    return EndGroupChunk(stream, sizeField);
}
