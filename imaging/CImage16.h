#pragma once

#include <imaging/CImageBase.h>

#include <cstdint>

// A 16-bit image: one unsigned 16-bit value per pixel in the machine's byte order (amounts such as
// paint coverage). Never compressed.
// Threads and ownership: as CImageBase.
class CImage16 : public CImageBase {
public:
    // An empty image: nothing allocated, valid 0.
    explicit CImage16(RowAlignment rows = RowAlignment::Packed);
    // An image created at once with Create or CreateAligned; test IsValid for the outcome.
    CImage16(int32_t width, int32_t height, RowAlignment rows = RowAlignment::Packed);
    ~CImage16() override;

    // 16-bit images are not kept in resource files: LoadImageResource loads nothing, logs code 10 and
    // returns 0.
    [[nodiscard]] int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index) override;
    [[nodiscard]] int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index) override;
};
