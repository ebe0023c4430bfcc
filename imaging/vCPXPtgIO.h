#pragma once

#include <foundation/vCBaseObject.h>

#include <cstdint>

class CImageBase;
class vCStream;

// Reads the preview picture embedded in a painting document without the document reader: it knows
// the two generations of the document header, walks the tagged chunks after it by their headers alone
// (payloads are skipped with seeks) and decodes the preview chunk's PNG or JPEG bytes, laid over the
// paper colour where the document has one. The image decoder hands painting documents to it, so
// anything that loads an image file shows a document as its preview.
// Everything read is checked against the stream's size: a chunk list that is cut short or
// inconsistent ends the walk quietly (0, image unchanged); preview payloads above kMaxPreviewBytes are
// refused (16) before they are copied; an embedded picture is decoded only as PNG or JPEG, never as a
// document again.
// Threads: no state between calls (each call has its own header buffer), so documents may be examined
// on several threads at once, each with its own stream and image.
// Ownership: made on the stack for one call; it owns nothing.
class vCPXPtgIO : public vCBaseObject {
public:
    // The document header's first 29 bytes, 8-bit text ending with a space.
    static constexpr char kSignature[] = "Corvid Atelier Project file. ";
    static constexpr uint32_t kTagPaperColour = 0xFF003007;
    static constexpr uint32_t kTagPreview1 = 0xFF00300B; // first generation
    static constexpr uint32_t kTagPreviewGroup = 0xFF003081; // second generation
    static constexpr uint32_t kTagPreview2 = 0xFF003B00; // second generation
    static constexpr int64_t kMaxPreviewBytes = int64_t { 128 } << 20;

    vCPXPtgIO() = default;
    virtual ~vCPXPtgIO();
    vCPXPtgIO(const vCPXPtgIO&) = delete;
    vCPXPtgIO& operator=(const vCPXPtgIO&) = delete;

    // Decodes the document's preview at the stream's position into a 32-bit or 8-bit image. 0, also
    // when the document has no preview (image unchanged); 6 for a null stream or image; 16 for a
    // stream that is not a painting document; 5 when an image cannot be locked; or the failure of a
    // read, a seek or the decoder.
    [[nodiscard]] virtual int32_t ReadPreview(vCStream* stream, CImageBase* image);
    // Documents are not written here: 10.
    [[nodiscard]] virtual int32_t WriteImage(vCStream* stream, CImageBase* image);

    // The generation of the document header at the stream's position: 2 ("Pinxora 2") or 1 (a
    // producer text starting "Pinxora" or "Huecrate"), with the stream positioned at the first chunk;
    // -1 for a document header with another producer, or one cut short before its version word; -2 for
    // anything that is not a painting document (or a null stream).
    static int32_t ReadFileVersion(vCStream* stream);
};

// Whether a painting document header of a known generation starts at the stream's position, which is
// restored.
bool IsProjectFileStream(vCStream* stream);
