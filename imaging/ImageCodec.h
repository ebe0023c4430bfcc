#pragma once

#include <cstdint>

class CImage;
class CImage8;
class CImageBase;
class CMemBlock;
class vCFRef;
class vCResIndex;
class vCStream;
class vCString;
struct vCFileTypeInfo;

// The bridge between images and PNG or JPEG byte strings: interface images in the resource file,
// paper grains and layer pictures in documents, presets, stickers, exports. The format is recognised
// from the first bytes of a stream (FF D8: JPEG; "PNG" in bytes 1 to 3: PNG; a painting document's
// header: its embedded preview, through vCPXPtgIO). Decoding fills a CImage with straight-alpha pixels
// or a CImage8 with grey; encoding hands an image's pixels to the encoder as they are.
// Pictures from outside are decoded only up to kMaxDecodeSide pixels a side and within the load budget
// (host/LoadBudget.h): larger ones, and those whose data is too short to hold what the header
// announces, are refused with 16 before anything is allocated; corrupt or truncated data gives 16.
// Threads: the functions keep no state; any thread may call them on its own stream and image (the main
// thread for interface images, background threads for documents). The image must not be locked by a
// navigator elsewhere while it is decoded into (decoding resizes it).
// Ownership: streams, blocks and images stay their callers'.

// The quality in percent that every writer of embedded pictures passes (by address) to the encoders;
// used only for JPEG. Never changed after start-up.
extern int32_t DefaultImageQuality;

// The largest width or height a decoded picture may have (below CImageBase::kMaxSide).
constexpr int32_t kMaxDecodeSide = 16384;

// The type code of the registered PNG type: a space followed by P, N and G.
constexpr uint32_t kPNGTypeCode = 0x20504E47;
constexpr uint32_t kJPEGTypeCode = 'JPEG';

// The file type of the data at the stream's position: kFileTypePainting (12) for a painting document,
// the registered id of "image/jpeg" or "image/png" (0 when that type is not registered), else 0. The
// position is restored.
int32_t ImageTypeOfStream(vCStream* stream);
bool IsImageStream(vCStream* stream);

// Decodes the PNG, JPEG or painting document's preview at the stream's position into a 32-bit or an
// 8-bit image. The picture is decoded into scratch pixels that replace the image's only when the decode
// succeeded: a failure leaves the image as it was. 0; 6 for a null stream or image or an image of another depth; 16
// for unrecognised, corrupt, truncated or too large data; 5 when the image cannot be sized.
// 32-bit images receive straight alpha as it comes from the platform's premultiplied drawing: a pixel
// of alpha 1 to 254 has each colour channel c stored as round(c * alpha / 255) and divided back,
// truncating, and a pixel of alpha 0 becomes 0 (so alpha 128, red 128 gives red 127). 8-bit images
// receive the luma of the picture drawn over black (host::detail::LumaOverBlack).
int32_t DecodeImageFromStream(vCStream* stream, CImageBase* image);
// As DecodeImageFromStream for PNG and JPEG data only: a painting document is not recognised (16).
// The preview reader decodes embedded pictures with it, so documents nested in documents are never
// opened.
int32_t DecodePictureFromStream(vCStream* stream, CImageBase* image);
int32_t ReadImageFromStream(vCStream* stream, CImage* image);
int32_t ReadImage8FromStream(vCStream* stream, CImage8* image);
// Decodes the whole block (not owned) through a memory stream over it; 6 for a null block.
int32_t ReadImageFromMemBlock(CMemBlock* block, CImage* image);
int32_t ReadImage8FromMemBlock(CMemBlock* block, CImage8* image);
// Opens the referenced file for reading and decodes it, reading as the decoder asks. 6 for a null or
// empty reference; the open's failure (14 for a missing file); else DecodeImageFromStream.
int32_t ReadImageFromFileRef(const vCFRef* file, CImageBase* image);

// Loads the image resource (type 'imag') of that ID or name from a stream holding a resource file. A
// null stream, or the application's own resource stream, means the application's resource file with
// its index (vCResourceObject::ResolveResourceSource); another stream is read with the index given.
// The index, when it knows the resource, moves the stream to its chunk first (the scan then starts
// there); the payload is a 32-bit byte count and that many bytes of PNG, JPEG or document data,
// decoded into the image (32- or 8-bit). 0; the locate's failure (22 when the file has no such
// image); the count's or the copy's failure (16 for a count beyond the end of the data), logged with
// code 23 as "Image load size failed." or "Image failed to load from resources." ("Image8 ..." for
// 8-bit images); the decoder's failure, logged likewise. A 16-bit image loads nothing: code 10 is
// logged and 0 returned. A null image gives 6, and so does a null stream when the application keeps
// no resource file (or there is no application); 17 when its resource file is not open.
// The image classes' GetFromRes and GetFromResByName forward here.
int32_t LoadImageResource(CImageBase* image, uint32_t id, vCStream* stream, const vCResIndex* index);
int32_t LoadImageResourceByName(CImageBase* image, const vCString& name, vCStream* stream, const vCResIndex* index);

// Encodes the image at the stream's position as PNG or JPEG, chosen by the record's type code
// (kPNGTypeCode or kJPEGTypeCode); quality (percent, JPEG only) null means DefaultImageQuality.
// 0; 6 for a null stream, image or record, the painting document type (12) or an image that is not
// 32- or 8-bit; 5 when the pixels cannot be locked (none, or compressed); 16 for another type code
// (nothing written), a failed encode or a failed write (part of the bytes may be written).
int32_t EncodeImageToStream(vCStream* stream, CImageBase* image, const vCFileTypeInfo* type, const int32_t* quality);
// 6 for a compressed image; the type by name (FindFileTypeByName, "PNG", "JPEG Image"...), whose
// failure is returned; then EncodeImageToStream.
int32_t WriteImageToStream(vCStream* stream, CImageBase* image, const vCString& typeName, const int32_t* quality);
// 6 for a compressed image or an id that is not a type (GetFileTypeInfo); then EncodeImageToStream.
int32_t WriteImageToStreamById(vCStream* stream, CImageBase* image, int32_t typeId, const int32_t* quality);
// WriteImageToStream through a memory stream over the block (not owned), whose contents are replaced;
// on success the block holds exactly the encoded bytes. 6 for a null block.
int32_t WriteImageToMemBlock(CMemBlock* block, CImageBase* image, const vCString& typeName, const int32_t* quality);

// Writes the image as one tagged chunk whose payload is the encoded image (WriteImageToStream with
// DefaultImageQuality): the tag, a 64-bit size patched after the payload, the payload; the stream ends
// at the chunk's end. 6 for a null stream; otherwise the first failing step's result (the stream stays
// where that step left it), or 0.
int32_t WriteImageChunk(vCStream* stream, uint32_t tag, CImageBase* image, const vCString& typeName);

// The decoders' source over a stream that is not in memory (info is the vCStream): up to count bytes,
// no more than remain; the count read, or 0 at the end, on a failed read or for a null stream.
int64_t StreamProviderGetBytes(void* info, void* buffer, int64_t count);
