#pragma once

#include <foundation/CMemBlock.h>
#include <widgets/CCoWidget.h>

#include <cstdint>

// A soft shade: the widget's colour laid over what lies below at an opacity that fades out along
// Gaussian curves toward chosen edges. The opacity at a pixel is the product of a horizontal and a
// vertical profile, recomputed only when the size or the settings change. It has no image.
// Its data chunks: 'swrd' radius, 'swst' 'swsb' 'swsl' 'swsr' fade sides; the rest go to the colour
// widget's parser.
// Threads: main thread only. Ownership: as every widget; it owns its two profiles.
class CShadWidget : public CCoWidget {
public:
    static constexpr uint32_t kType = 'shwg';
    static constexpr uint32_t kTop = 1;
    static constexpr uint32_t kBottom = 2;
    static constexpr uint32_t kLeft = 4;
    static constexpr uint32_t kRight = 8;

    // Black, fading toward the bottom, radius -1 (the fade spans the whole height).
    CShadWidget();
    ~CShadWidget() override;

    static CShadWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // Writes the colour at alpha round(opacity x V x H) through the pixel writer. 0, 5 out of memory or
    // when the target cannot be locked.
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    // Marks the profiles stale; 0.
    [[nodiscard]] int32_t RebuildImage() override;
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    uint32_t GetSides() const { return m_sides; }
    [[nodiscard]] int32_t SetSides(uint32_t sides, int32_t redraw);
    [[nodiscard]] int32_t AddSides(uint32_t sides, int32_t redraw);
    [[nodiscard]] int32_t RemoveSides(uint32_t sides, int32_t redraw);
    float GetRadius() const { return m_radius; }
    [[nodiscard]] int32_t SetRadius(float radius, int32_t redraw);
    // Recomputes both profiles (see the source); nothing for a size below 1. 0, or 5 out of memory or
    // for a side above 2^20.
    [[nodiscard]] int32_t ComputeProfiles();

    const CMemBlockT<float>& GetHorizontalProfile() const { return m_horizontal; }
    const CMemBlockT<float>& GetVerticalProfile() const { return m_vertical; }
    bool AreProfilesStale() const { return m_stale != 0; }

private:
    // One profile of count entries fading toward the far end (farFlag) and/or the near end (nearFlag).
    void FillProfile(float* p, int32_t count, bool nearFade, bool farFade) const;

    uint32_t m_sides { kBottom };
    CMemBlockT<float> m_horizontal;
    CMemBlockT<float> m_vertical;
    int32_t m_stale { 1 };
    float m_radius { -1.0f };
};
