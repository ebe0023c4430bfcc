#pragma once

#include <imaging/CImageBase.h>

#include <cstdint>

// What the 32-bit and the 8-bit image share: pixels that may be held compressed as a run-length mask
// of the image's own kind, and the loads from resources. Image is the image class, RunMask its mask and
// Pixel one pixel of a row. The members are defined in CMaskedImage_Members.h and made once, in the
// image's own source file.
// Threads and ownership: as CImageBase; the image owns its mask.
template<typename Image, typename RunMask, typename Pixel> class CMaskedImage : public CImageBase {
public:
    ~CMaskedImage() override;

    void FreePixels() override;
    // Loads the image resource of that ID (or name) (LoadImageResource).
    [[nodiscard]] int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index) override;
    [[nodiscard]] int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index) override;
    // Holds the pixels as a run-length mask when that is smaller; aligned images never are.
    [[nodiscard]] int32_t Compress() override;
    bool IsCompressed() const override;
    // Expands the mask into a packed buffer; the mask stays when the buffer cannot be allocated.
    [[nodiscard]] int32_t Decompress() override;

    // The run-length form while the image is compressed, else null.
    RunMask* Mask() const { return m_pMask; }

    // A new image (made with PXNew, so that a pool may take it) loaded with GetFromRes or
    // GetFromResByName; null when loading fails (the image is deleted) or memory runs out. A null
    // stream means the application's resource file. The caller owns the image.
    static Image* CreateFromRes(uint32_t id, vCStream* stream = nullptr, const vCResIndex* index = nullptr);
    static Image* CreateFromResByName(
        const vCString& name, vCStream* stream = nullptr, const vCResIndex* index = nullptr);
    // The image of this class with that ID in the application's shared image pool (pool 1); otherwise
    // one loaded by ID and handed to that pool, which owns it from then on. Null, with nothing added to
    // the pool, when loading or adding fails or there is no such pool. The caller never deletes it.
    static Image* FindOrLoadFromRes(uint32_t id, vCStream* stream = nullptr, const vCResIndex* index = nullptr);

protected:
    using CImageBase::CImageBase;

private:
    void DeleteMask();

    RunMask* m_pMask { nullptr };
};
