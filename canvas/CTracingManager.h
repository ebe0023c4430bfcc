#pragma once

#include <canvas/LayerTransformHost.h>
#include <foundation/vCBaseObject.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <memory>

class CCanvas;
class CImage;
class vCStream;
struct TracingPlacement;

// The tracing image's settings record: whether it shows, whether the colour pick samples it, how it is
// placed (TracingScaleMode), the overlay's strength, a value kept and stored but not used, the scale
// and offset of modes 3 and 4, and the picture's name. Message 0xFF000033 copies the whole record
// (the vtable word, then the fields in this order, then the name).
// Threads: main thread. Owned by value by its CTracingManager, or by whoever fills one for the message.
class CTracingImageDef : public vCBaseObject {
public:
    CTracingImageDef() = default;
    CTracingImageDef(const CTracingImageDef&) = default;
    CTracingImageDef& operator=(const CTracingImageDef&) = default;
    virtual ~CTracingImageDef() = default;

    int32_t m_fVisible { 0 };
    int32_t m_fAutoTrace { 1 };
    int32_t m_nScaleMode { 1 };
    float m_rOpacity { 0.4f };
    float m_rExtra { 0.0f };
    float m_rScale { 0.5f };
    vCPoint m_ptOffset { 0, 0 };
    vCString m_sName;
};

// The tracing image: a picture laid like tracing paper over the painting. The manager owns the decoded
// picture and its settings record; it draws the picture over the view band by band (the paper whitens
// the whole painting by the opacity and shows the picture at a little under half strength on top),
// answers the colour under a point for the colour pick (auto trace), lets the painter place it with the
// on-canvas transform overlay in modes 3 and 4 (as the overlay's target, reached through the canvas's
// host), turns it into paint on the current layer, and answers the tracing messages.
// Pictures come decoded through the hardened image codecs (size checked before anything is allocated,
// within the load budget); a file named by the whole-record message opens only inside the program's
// folders (TracingFiles). Documents carry the picture as PNG data: the encoded bytes a document held
// are kept beside the decoded picture and written back unchanged while the picture stays the same.
// An image handed over with message 0xFF000028 is made with new and becomes the manager's (it answers
// 1 when it took it); an image a resource pool owns is never deleted here.
// Threads: main thread only (the display's bands draw the overlay on the main thread after the bands).
// Owned by value by its canvas; it outlives every callback the overlay may make (it lets the overlay go
// when it is destroyed).
class CTracingManager : public vCCmdTarget {
public:
    // A picture no larger than this many pixels is kept (the decoders already refuse sides above 16384).
    static constexpr int64_t kMaxPixels = int64_t { 16384 } * 16384;
    // The overlay record's capability bits: movable, scalable and no move-tool switch.
    static constexpr uint32_t kOverlayFlags = 0x85;

    CTracingManager() = default;
    ~CTracingManager() override;
    CTracingManager(const CTracingManager&) = delete;
    CTracingManager& operator=(const CTracingManager&) = delete;

    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    CCanvas* GetCanvas() const { return m_pCanvas; }

    // --- The record and the picture. ---
    const CTracingImageDef& GetRecord() const { return m_Def; }
    CImage* GetImage() const { return m_pImage; }
    int32_t HasImage() const { return m_pImage ? 1 : 0; }
    // Compatibility getters the document host and the canvas read.
    int32_t GetScalingMode() const { return m_Def.m_nScaleMode; }
    void SetScalingMode(int32_t mode) { m_Def.m_nScaleMode = mode; }
    int32_t GetEnabled() const { return m_Def.m_fVisible; }
    uint32_t GetAutoTrace() const { return static_cast<uint32_t>(m_Def.m_fAutoTrace); }
    float GetOpacity() const { return m_Def.m_rOpacity; }
    float GetScale() const { return m_Def.m_rScale; }
    float GetThird() const { return m_Def.m_rExtra; }
    vCPoint GetOffset() const { return m_Def.m_ptOffset; }
    const vCString& GetName() const { return m_Def.m_sName; }

    // Back to a painting without tracing: the default record and no picture (a document is about to
    // be read).
    void Reset();
    // Deletes the picture (unless pooled), empties the name and redraws the view (at once when asked).
    void ClearTracingImage(int32_t redrawNow);
    // Keeps the encoded picture a document held (its chunk's payload), written back unchanged while the
    // picture it decoded to stays. Only PNG data is kept (other data is re-encoded as PNG at the next
    // save). 0, or 5 when short of memory (the picture is then encoded again at the save).
    [[nodiscard]] int32_t KeepImageChunk(const uint8_t* bytes, int64_t size);
    const uint8_t* GetImageChunk() const { return m_pImageChunk.get(); }
    int64_t GetImageChunkSize() const { return m_nImageChunkSize; }

    // Decodes a picture from the stream and installs it: 0; 6 without a stream, 5 without memory, 16
    // for data that does not decode or holds no pixels (nothing changes then).
    [[nodiscard]] int32_t LoadFromStream(vCStream* stream);

    // The tracing messages; 0 for any other id, so the canvas's chain goes on.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // --- Colour pick. ---
    // The picture's colour under a point of the view (backdrop pixels): 0 without a picture, with auto
    // trace off, or off the picture (its last row and column cannot be sampled unless it tiles).
    uint32_t SampleAt(const vCPoint* point);
    // The same for a canvas position; used by SampleAt and by the tools that take the traced colour.
    uint32_t SampleAtCanvas(float x, float y);
    // Where a stroke starts: a colour of alpha 1 or more becomes the current colour (notice
    // 0xFF001171 with red, green and blue / 255); 0 always.
    [[nodiscard]] int32_t PickColourAt(const vCPoint* point);

    // --- Drawing over the view. ---
    // Draws the overlay into rect (the destination image's local pixels, as the display draws) for an
    // unrotated view, and for a rotated one; with a view widget, a picture and the picture shown. 0, or
    // 5 when an image cannot be locked.
    [[nodiscard]] int32_t DrawOverlay(const vCRect* rect, CImage* destination);
    [[nodiscard]] int32_t DrawOverlayRotated(const vCRect* rect, CImage* destination);

    // --- Placement through the transform overlay. ---
    // Starts the overlay over the picture in modes 3 and 4, with a picture shown at an opacity above 0;
    // 0 when started, 10 (not supported) otherwise and nothing changes.
    [[nodiscard]] int32_t StartTransform();
    // The overlay's callback (XFormApplyProc): the new offset and scale taken from the record.
    static int32_t OnTransformUpdate(
        void* target, uint32_t userLow, uint32_t userHigh, CXFormInfo* record, int32_t code);
    // The same on the manager: 0, or the recorder's answer at the end of a change.
    [[nodiscard]] int32_t ApplyTransform(const CXFormInfo* state, int32_t code);

    // The placement of the picture over the canvas now; false without a picture, canvas or known mode.
    bool CurrentPlacement(TracingPlacement* out) const;

private:
    // Takes the picture (made with new; null forgets the old one): the old one goes unless pooled, the
    // kept encoded bytes with it; the view is redrawn at once.
    void InstallImage(CImage* image);
    void DeleteImage();
    bool IsPooled(CImage* image) const;
    void RedrawNow();
    // A change of a stored value: 0xFF00000D before it; a redraw afterwards when asked.
    void NoticeChange();
    [[nodiscard]] int32_t OnRecordMessage(PXMsgWord data, int32_t set);
    [[nodiscard]] int32_t OnVisibleMessage(PXMsgWord data, PXMsgWord extra, int32_t set);
    // The stored values read (set 0) or written through the data word: auto trace, mode, opacity, scale,
    // the third value, offset and name.
    [[nodiscard]] int32_t OnSettingMessage(uint32_t id, PXMsgWord data, int32_t set);
    // A value of the placement (opacity, scale, third value, offset): a change is noticed first and a
    // shown picture drawn again after it.
    template<typename T> [[nodiscard]] int32_t OnPlacementSetting(T& value, PXMsgWord data, int32_t set);
    [[nodiscard]] int32_t TraceIntoLayer();
    [[nodiscard]] int32_t DrawOver(const vCRect* rect, CImage* destination);

    CCanvas* m_pCanvas { nullptr };
    CImage* m_pImage { nullptr };
    CTracingImageDef m_Def;
    std::unique_ptr<uint8_t[]> m_pImageChunk;
    int64_t m_nImageChunkSize { 0 };
    // Whether the overlay holds this manager as its target.
    bool m_bOverlayTarget { false };
};
