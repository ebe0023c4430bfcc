#pragma once

#include <imaging/CImageBase.h>

#include <cstdint>

class CRLE8;

// An 8-bit image: one unsigned byte per pixel (masks, alpha, grey). Rows are packed. It may hold its
// pixels compressed as a run-length mask instead of a buffer.
// Threads and ownership: as CImageBase; the image owns its mask.
class CImage8 : public CImageBase {
public:
    // An empty image: nothing allocated, valid 0.
    CImage8();
    // An image created at once with Create; test IsValid for the outcome.
    CImage8(int32_t width, int32_t height);
    ~CImage8() override;

    void FreePixels() override;
    // Loads the image resource of that ID (or name) as grey (LoadImageResource).
    [[nodiscard]] int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index) override;
    [[nodiscard]] int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index) override;
    [[nodiscard]] int32_t Compress() override;
    bool IsCompressed() const override;
    [[nodiscard]] int32_t Decompress() override;

    // The run-length form while the image is compressed, else null.
    CRLE8* Mask() const { return m_pMask; }

    // As the CImage forms, for 8-bit images: a new image (made with PXNew and created 10 x 10 before
    // the load resizes it) loaded by ID or name, null when loading fails (the image is deleted); and
    // the CImage8 with that ID in pool 1, or one loaded and handed to that pool, which owns it.
    static CImage8* CreateFromRes(uint32_t id, vCStream* stream = nullptr, const vCResIndex* index = nullptr);
    static CImage8* CreateFromResByName(
        const vCString& name, vCStream* stream = nullptr, const vCResIndex* index = nullptr);
    static CImage8* FindOrLoadFromRes(uint32_t id, vCStream* stream = nullptr, const vCResIndex* index = nullptr);

private:
    void DeleteMask();

    CRLE8* m_pMask { nullptr };
};
