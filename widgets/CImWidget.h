#pragma once

#include <widgets/CCoWidget.h>

#include <cstdint>

class CImage;
class vCImageList;

// A widget that shows one 32-bit image at its top-left corner, unscaled, at the opacity it is drawn
// with; without an image it draws as a colour widget. The text image widget derives from it.
// FIXME: this is the part the text image and text-edit widgets need (the image, drawing, sizing,
// rebuilding, the reader's holder, tags and image loading); image lists, compressed and copied images,
// cross-fades, enclosure hit tests and effects shaped by the image belong to the full image widget,
// which replaces this one.
// Threads: main thread only, like every widget; nothing locks.
// Ownership: as CWidget; the widget owns its image unless the image is pooled.
class CImWidget : public CCoWidget {
public:
    static constexpr uint32_t kType = 'imwg';

    // What the image widget's block collects: the image or image list named, the index and the flags.
    class CImWidgetDataHolder : public CWidgetDataHolder {
    public:
        int32_t index { 0 };
        vCString imageName;
        vCString imageListName;
        int32_t shared { 0 };
        int32_t sizeToImage { 0 };
        int32_t compress { 0 };
    };

    CImWidget();
    ~CImWidget() override;

    static CImWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // CWidget::SetSize; a widget without a parent then rebuilds its image.
    int32_t SetSize(int32_t width, int32_t height, int32_t redraw) override;
    // Formula per pixel, source p with alpha pa, opacity o: a = top byte of pa x ((o + 1) << 16); a = 0
    // leaves the destination, a = 255 copies p, otherwise the alpha pixel writer blends p at a. With the
    // oblt flag the source is copied unchanged.
    int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    // 1 at opacity threshold 0; 0 without an image or outside it; else the pixel's alpha against it.
    int32_t HitTest(vCPoint point) override;
    // Gives the image the widget's size (a pooled image is not resized: FIXME, a private copy) and fills
    // it with the opaque colour when both sides are at least 1.
    int32_t RebuildImage() override;
    int32_t ReadData(vCStream* stream) override;
    int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    virtual int32_t SizeToImage(int32_t updateNow);
    // 6 for a null image or one without pixels; the current image released; the new one adopted; then
    // SizeToImage, or an invalidation (and an update when asked).
    virtual int32_t SetImage(CImage* image, int32_t sizeToImage, int32_t updateNow);
    // FIXME: image lists come with the full image widget; here they are refused with 6.
    virtual int32_t SetImageList(vCImageList* list);
    virtual int32_t SelectImage(int32_t index, int32_t sizeToImage, int32_t updateNow);
    virtual int32_t FillWithColour();
    CImage* GetImage() const { return m_image; }
    virtual int32_t Refresh(int32_t updateNow);

protected:
    // The step of ReadData that follows the block: the image the holder names, shared through pool 1 or
    // the widget's own; loadFailed and assignFailed are the reader's messages (each class has its own).
    int32_t LoadHolderImage(
        CImWidgetDataHolder& holder, vCStream* stream, const char16_t* loadFailed, const char16_t* assignFailed);
    void ReleaseImage();

    CImage* m_image { nullptr };
    vCImageList* m_imageList { nullptr };
    int32_t m_imageIndex { 0 };
    int32_t m_copyImages { 0 };
};
