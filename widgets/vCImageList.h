#pragma once

#include <imaging/CImage.h>
#include <widgets/ImageListBase.h>

// A list of 32-bit images loaded from an 'imlt' resource chunk; the image widget (and the widgets
// derived from it) show one entry at a time. See ImageListBase for ownership and sharing.
// Threads: main thread only.
class vCImageList : public ImageListBase<CImage> {
public:
    static constexpr uint32_t kType = 'imlt';

    vCImageList();
    ~vCImageList() override;

    [[nodiscard]] int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index) override;
    [[nodiscard]] int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index) override;
    // A new list loaded by name for the caller to own (not pooled); null on any failure.
    static vCImageList* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);
};
