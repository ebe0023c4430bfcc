#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

class CImage;
class vCStream;

// The coloured paper of a painting: a colour grain image laid over the canvas paper, the grain's
// scale as a slider position (0.5 is the grain's natural size), its offset in canvas pixels and a
// strength kept in 0..1. Stored as the self-contained chunk 0xFF004400: the layer manager nests it in
// the canvas-settings block and the undo history keeps paper changes in it.
// Threads: main thread only. Ownership: the record owns its grain unless the image is pooled (a
// resource pool owns it then); copying the record copies the pointer, not the image, so only the
// layer manager's own record deletes it.
struct CColouredPaperInfo {
    static constexpr uint32_t kChunkTag = 0xFF004400u;
    static constexpr uint32_t kItemGrain = 0xFF004401u;
    static constexpr uint32_t kItemScale = 0xFF004402u;
    static constexpr uint32_t kItemOffset = 0xFF004403u;
    static constexpr uint32_t kItemStrength = 0xFF004404u;

    CImage* pGrain { nullptr };
    float fScale { 0.5f };
    vCRPoint ptOffset { 0.0f, 0.0f };
    float fStrength { 1.0f };

    // Writes the chunk at the stream's position: the grain as PNG (only with withImage and a grain),
    // then the scale, offset and strength items; the chunk's size is patched at the end. 0 or the
    // first failing write.
    [[nodiscard]] int32_t WriteChunk(vCStream* stream, int32_t withImage) const;
    // Reads a chunk of size bytes (header included) from the stream's position. The old grain is
    // released first (deleted unless pooled). The scale is clamped to 0.01..10 and follows the load
    // scale (a painting loaded at loadScale times its size keeps its grain's apparent size), the
    // offset is multiplied by it, the strength is clamped to 0..1; a grain that does not decode
    // leaves none. 16 for a size below 20 or past the stream, or an item running past the chunk (the
    // stream is then at the chunk's end); otherwise 0 or a stream failure.
    [[nodiscard]] int32_t ReadChunk(vCStream* stream, int64_t size, float loadScale = 1.0f);
    // Deletes the grain unless a pool owns it; the grain becomes none either way.
    void ReleaseGrain();
    // The strength kept in 0..1: NaN and values of 0 or below become 0, values above 1 become 1.
    static float ClampStrength(float v);

private:
    // One item of the chunk (the stream at its payload of length bytes); unknown tags are ignored.
    void ReadItem(vCStream* stream, uint32_t tag, int64_t length, float loadScale);
};
