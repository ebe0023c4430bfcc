#pragma once

#include <imaging/CImage8.h>
#include <widgets/ImageListBase.h>

// A list of 8-bit images (masks) loaded from an 'iml8' resource chunk; the mask widget shows one entry
// at a time and push buttons share lists by id through pool 0. See ImageListBase for ownership.
// Threads: main thread only.
class vCImageList8 : public ImageListBase<CImage8> {
public:
    static constexpr uint32_t kType = 'iml8';

    vCImageList8();
    ~vCImageList8() override;

    [[nodiscard]] int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index) override;
    [[nodiscard]] int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index) override;
    // A new list loaded by name for the caller to own (not pooled); null on any failure.
    static vCImageList8* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
    // The 8-bit list with this id in pool 0, or a new one loaded by id and added to pool 0; null when
    // loading or adding fails (the new list deleted).
    static vCImageList8* FindOrLoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
};
