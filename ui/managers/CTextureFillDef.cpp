/*
 * Holds a named fill picture in two forms: the decoded image, and a temporary file with the bytes
 * it was supplied as. SetImage fills both from one stream, and the object owns both until Release
 * deletes them or TakeOver moves them to another object. Writing prefers the supplied bytes and
 * encodes the image again only when they cannot be read. WriteRecord wraps what Write produces in
 * one outer chunk.
 */
#include <ui/managers/CTextureFillDef.h>

#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <ui/managers/PresetText.h>

namespace {

// The temporary file's bytes, read whole into picture: 0, or non-zero when the file is gone or cannot
// be read whole.
int32_t PictureFromFile(const vCFRef& file, vCMemFile& picture)
{
    vCFile in;
    if (int32_t r = in.Open(&file, vCFile::kModeRead))
        return r;
    int64_t length = in.GetLength();
    if (length < 0 || length > vCMemFile::kMaxSize - 12)
        return kResultEndOfData;
    if (int32_t r = picture.WriteFromStream(&in, 0, length))
        return r;
    // A copy that came out short counts as a failure, so WritePicture turns to the image instead.
    return picture.GetSize() == length ? kResultOK : kResultEndOfData;
}

} // namespace

void CTextureFillDef::Init()
{
    Release();
    name.Clear();
}

void CTextureFillDef::Release()
{
    // The file on disk goes before the reference, which is what names it.
    if (imageFile) {
        (void)imageFile->Delete(); // a file already gone is what we want
        PXDelete(imageFile);
        imageFile = nullptr;
    }
    PXDelete(image);
    image = nullptr;
}

// The old picture goes first, whatever follows, so a null source simply clears the picture and
// keeps the name. A failure before the image is created leaves image null, and Write then writes
// the name alone.
int32_t CTextureFillDef::SetImage(vCStream* source, CHCRApp* app)
{
    Release();
    if (!source)
        return kResultOK;
    if (!app)
        app = dynamic_cast<CHCRApp*>(GetGlobalApp());
    imageFile = PXNew<vCFRef>();
    if (!imageFile || !app)
        return kResultCreateFailure;
    if (int32_t r = app->MakeTempFileName(vCString(u"PXTx"), *imageFile))
        return r;
    // Noted before the copy reads through the source, so that decoding starts where the caller had
    // left the stream.
    int64_t start = source->Tell();
    {
        vCFile out;
        if (int32_t r = out.Open(imageFile, vCFile::kModeWrite))
            return r;
        if (int32_t r = out.WriteFromStream(source, 0, source->GetSize()))
            return r;
        // Closed explicitly so that a failure to finish the file is returned.
        if (int32_t r = out.Close())
            return r;
    }
    image = PXNew<CImage>();
    if (!image)
        return kResultCreateFailure;
    if (int32_t r = source->Seek(start))
        return r;
    return DecodePictureFromStream(source, image);
}

// Moves the picture without copying it. The source's pointers are cleared so that only one object
// deletes the image and the file; its name stays. The source must be another object, since Release
// runs before anything is taken.
void CTextureFillDef::TakeOver(CTextureFillDef& source)
{
    Release();
    name = source.name;
    image = source.image;
    imageFile = source.imageFile;
    source.image = nullptr;
    source.imageFile = nullptr;
}

int32_t CTextureFillDef::Write(vCStream* stream) const
{
    if (!stream)
        return kResultBadArgument;
    if (int32_t r = WriteNameChunk(stream, CTextureFillDef::kTagName, name))
        return r;
    if (!image)
        return kResultOK;
    // Made whole in memory first, so a failed copy never leaves a stale tail.
    vCMemFile picture;
    if (int32_t r = WritePicture(picture))
        return r;
    int64_t size = picture.GetSize();
    // The chunk length is passed as 32 bits, so the size is checked before the cast.
    if (size > INT32_MAX)
        return kResultBadArgument;
    return WriteBytesChunk(stream, kTagPicture, picture.Data(), static_cast<int32_t>(size));
}

int32_t CTextureFillDef::WritePicture(vCMemFile& picture) const
{
    if (!image)
        return kResultBadArgument;
    if (imageFile) {
        // Read into a separate buffer, so a failed read leaves nothing in picture ahead of the
        // PNG.
        vCMemFile copied;
        if (PictureFromFile(*imageFile, copied) == kResultOK)
            return picture.WriteFromStream(&copied, 0, copied.GetSize());
    }
    // The supplied bytes are gone: the picture goes as PNG instead.
    return WriteImageToStream(&picture, image, vCString(u"PNG"), nullptr);
}

int32_t CTextureFillDef::WriteRecord(vCStream* stream) const
{
    if (!stream)
        return kResultBadArgument;
    // The inner chunks are gathered first: the outer chunk needs their total length, and a failure
    // among them writes nothing to stream.
    vCMemFile body;
    if (int32_t r = Write(&body))
        return r;
    int64_t size = body.GetSize();
    if (size > INT32_MAX)
        return kResultBadArgument;
    return WriteBytesChunk(stream, kTagRecord, body.Data(), static_cast<int32_t>(size));
}
