#pragma once

#include <widgets/CImWidget.h>

#include <cstdint>

// An image widget whose image is generated: a rectangle of the widget's size in the widget's colour,
// framed by an anti-aliased border of fractional width in a border colour, with an optional taller band
// of border colour along the top and any of its corners rounded (the outside of a rounded corner is
// transparent). The picture is drawn once per size or setting change and kept, compressed when it has
// rounded corners. Its data chunks: 'rrad' radius, 'rbwd' border width, 'rtbh' top band height, 'rbcl'
// border colour, 'rctl' 'rctr' 'rcbl' 'rcbr' corners; the rest go to the colour widget's parser.
// Threads: main thread only. Ownership: as the image widget; the generated image is its own.
class CRoRectWidget : public CImWidget {
public:
    static constexpr uint32_t kType = 'rrwg';
    static constexpr uint32_t kTopLeft = 1;
    static constexpr uint32_t kTopRight = 2;
    static constexpr uint32_t kBottomLeft = 4;
    static constexpr uint32_t kBottomRight = 8;

    // Radius 20, no border, no top band, black border colour, all four corners rounded.
    CRoRectWidget();
    ~CRoRectWidget() override;

    static CRoRectWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;
    // The image is always generated: these do nothing and return 0.
    [[nodiscard]] int32_t SetImage(CImage* image, int32_t sizeToImage, int32_t updateNow) override;
    [[nodiscard]] int32_t SetImageList(vCImageList* list) override;
    [[nodiscard]] int32_t SelectImage(int32_t index, int32_t sizeToImage, int32_t updateNow) override;
    [[nodiscard]] int32_t SelectNextImage(int32_t sizeToImage, int32_t updateNow) override;
    // Paints the picture into the image (see the source). 0 without an image, 5 when it cannot be locked.
    [[nodiscard]] virtual int32_t RenderImage();

    float GetRadius() const { return m_radius; }
    float GetBorderWidth() const { return m_borderWidth; }
    float GetTopBandHeight() const { return m_topBandHeight; }
    void GetBorderColour(uint32_t& colour) const { colour = m_borderColour; }
    uint32_t GetCorners() const { return m_corners; }
    // Setters: store, then with rebuild a new image of the widget's size and Refresh; when visible the
    // widget is invalidated; with redraw Update. 0, or the rebuild's error.
    [[nodiscard]] int32_t SetRadius(float radius, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t SetBorderWidth(float width, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t SetTopBandHeight(float height, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t SetBorderColour(const uint32_t* colour, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t SetCorners(uint32_t corners, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t AddCorners(uint32_t corners, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t RemoveCorners(uint32_t corners, int32_t rebuild, int32_t redraw);
    [[nodiscard]] int32_t SetFillColour(const uint32_t* colour, int32_t rebuild, int32_t redraw);

protected:
    [[nodiscard]] int32_t PaintImage() override;

private:
    [[nodiscard]] int32_t AfterChange(int32_t rebuild, int32_t redraw);

    float m_radius { 20.0f };
    float m_borderWidth { 0.0f };
    float m_topBandHeight { 0.0f };
    uint32_t m_borderColour { 0xFF000000u };
    uint32_t m_corners { 15 };
};
