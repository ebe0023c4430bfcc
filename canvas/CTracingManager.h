#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <memory>

class CCanvas;
class CImage;

// The tracing image under the paint, as far as the canvas uses it: a canvas pointer, the tracing
// values a document carries (the enable word, the automatic-trace word, the scaling mode word, the
// opacity, scale and third value, the offset and the image's name), the image as the document stored
// it, a message handler, the colour pick under a point and the drawing over a view rectangle.
// The values and the stored image are kept as they were read, so that the next save writes them back
// unchanged.
// FIXME: the tracing image itself (decoding for display, scaling modes, drawing, sampling) is not built
// yet; until it is, the manager keeps the image's encoded bytes only, so it picks nothing and draws
// nothing.
// Threads: main thread. Owned by value by its canvas.
class CTracingManager : public vCCmdTarget {
public:
    CTracingManager() = default;
    ~CTracingManager() override = default;

    void SetCanvas(CCanvas* canvas) { m_pCanvas = canvas; }
    CCanvas* GetCanvas() const { return m_pCanvas; }
    void SetScalingMode(int32_t mode) { m_nScalingMode = mode; }
    int32_t GetScalingMode() const { return m_nScalingMode; }
    int32_t GetEnabled() const { return m_bEnabled; }
    void SetEnabled(int32_t on) { m_bEnabled = on; }
    uint32_t GetAutoTrace() const { return m_nAutoTrace; }
    float GetOpacity() const { return m_fOpacity; }
    float GetScale() const { return m_fScale; }
    float GetThird() const { return m_fThird; }
    vCPoint GetOffset() const { return m_ptOffset; }
    const vCString& GetName() const { return m_sName; }
    // Whether a tracing image is held (decoded for display); none until the tracing image is built.
    int32_t HasImage() const { return 0; }

    // Back to a painting without tracing: the default values and no stored image.
    void Reset();
    // Keeps the encoded image (a tracing image chunk's payload) as read; 5 when short of memory (the
    // previous one is then dropped), 0 otherwise. An empty payload drops the stored image.
    [[nodiscard]] int32_t KeepImageChunk(const uint8_t* bytes, int64_t size);
    // The stored encoded image and its byte count (null and 0 for none).
    const uint8_t* GetImageChunk() const { return m_pImageChunk.get(); }
    int64_t GetImageChunkSize() const { return m_nImageChunkSize; }

    // Takes the tracing values sent with set (the messages above); 0 always: the chain goes on.
    [[nodiscard]] int32_t OnMessage(
        uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;
    // Samples the tracing image under the point into the foreground colour; 0 always.
    [[nodiscard]] int32_t PickColourAt(const vCPoint* point);
    // Draws the tracing image over a view rectangle of image (axis-aligned and rotated views).
    void DrawOver(const vCRect* rect, CImage* image);
    void DrawOverRotated(const vCRect* rect, CImage* image);

private:
    CCanvas* m_pCanvas { nullptr };
    int32_t m_nScalingMode { 0 };
    int32_t m_bEnabled { 1 };
    uint32_t m_nAutoTrace { 0 };
    float m_fOpacity { 0.5f };
    float m_fScale { 0.5f };
    float m_fThird { 0.0f };
    vCPoint m_ptOffset { 0, 0 };
    vCString m_sName;
    std::unique_ptr<uint8_t[]> m_pImageChunk;
    int64_t m_nImageChunkSize { 0 };
};
