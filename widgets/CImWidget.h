#pragma once

#include <widgets/CCoWidget.h>

#include <cstdint>

class CImage;
class vCImageList;

// Shows one 32-bit image at its top-left corner, unscaled, at the opacity it is drawn with. The image
// comes from a resource (optionally shared through the application's image pool), from one entry of an
// image list, or from code, and may be kept compressed (drawn, hit-tested and copied into shape masks
// straight from its run-length form). The widget can size itself to its image, step through its list,
// cross-fade between two images, hand its image to its effects and test hits against the image's
// alpha. Without an image it draws like a colour widget. Rounded-rectangle and transition widgets
// derive from it and paint the image themselves (PaintImage).
// Its data chunks: 'imag' image name, 'imls' image-list name, 'imlx' index, 'imsh' shared, 'stim'
// size to image, 'imcm' compress; the rest go to the colour widget's parser.
// Threads: main thread only, like every widget.
// Ownership: the widget owns its image and list unless they are pooled (an image of a list is owned by
// the list, a shared image by the application's pool).
class CImWidget : public CCoWidget {
public:
    static constexpr uint32_t kType = 'imwg';

    class CImWidgetDataHolder : public CWidgetDataHolder {
    public:
        int32_t imageIndex { 0 };
        vCString imageName;
        vCString imageListName;
        int32_t shared { 0 };
        int32_t sizeToImage { 0 };
        int32_t compress { 0 };
    };

    CImWidget();
    ~CImWidget() override;

    static CImWidget* CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    static CImWidget* CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // CWidget::SetSize; without a parent the image is then rebuilt (its result returned).
    [[nodiscard]] int32_t SetSize(int32_t width, int32_t height, int32_t redraw) override;
    [[nodiscard]] int32_t SetSizePt(const vCPoint& size, int32_t redraw) override;
    // Draws the image over clip through the pixel writer at the effective alpha (pixel alpha x
    // (opacity + 1) >> 8), or copies it with the oblt flag; without an image as the colour widget.
    [[nodiscard]] int32_t Draw(const vCRect& clip, CImage* image, uint32_t opacity) override;
    // 1 when the threshold is 0; otherwise 1 when the image's alpha at the point reaches it.
    int32_t HitTest(vCPoint point) override;
    // 1 on a hit, or when hits lie on both sides of the point along a row, a column or a diagonal.
    int32_t HitTestEnclosed(vCPoint point) override;
    [[nodiscard]] int32_t FillShapeMask(CImage8* mask) override;
    // Hands the image (a decoded copy when compressed) to the effect's bounds update.
    [[nodiscard]] int32_t OnEffectChanged(CWidgetEffectBase* effect, int32_t redraw) override;
    // Makes the image match the widget's size and repaints it (PaintImage). 0, 5, 24 or the resize's error.
    [[nodiscard]] int32_t RebuildImage() override;
    [[nodiscard]] int32_t ReadData(vCStream* stream) override;
    [[nodiscard]] int32_t ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder) override;

    [[nodiscard]] virtual int32_t SizeToImage(int32_t updateNow);
    // Adopts image (or, with the copy-images flag, resamples it into a private image of the widget's
    // size). A compressed image is adopted as it is, and drawn from its runs. 6 for a null image, one
    // without pixels or runs, or a compressed one with the copy-images flag.
    [[nodiscard]] virtual int32_t SetImage(CImage* image, int32_t sizeToImage, int32_t updateNow);
    // Stores the list (releasing the previous one); 6 for null.
    [[nodiscard]] virtual int32_t SetImageList(vCImageList* list);
    // Shows list entry index; 6 without a list or for an index outside the list.
    [[nodiscard]] virtual int32_t SelectImage(int32_t index, int32_t sizeToImage, int32_t updateNow);
    // The next list entry, wrapping; 6 without a list or with fewer than two entries.
    [[nodiscard]] virtual int32_t SelectNextImage(int32_t sizeToImage, int32_t updateNow);
    // Fills the image with the colour made opaque; 0 without an image, 5 without pixels.
    [[nodiscard]] virtual int32_t FillWithColour();
    [[nodiscard]] virtual int32_t CompressImage();
    [[nodiscard]] virtual int32_t DecompressImage();
    // The widget's image becomes the mix of first and second by round(t x 255) over their common area.
    [[nodiscard]] virtual int32_t CrossFadeImages(
        CImage* first, CImage* second, float t, int32_t rebuildEffects, int32_t updateNow);
    [[nodiscard]] virtual int32_t CrossFadeListImages(
        int32_t firstIndex, int32_t secondIndex, float t, int32_t rebuildEffects, int32_t updateNow);
    virtual CImage* GetImage() const;
    virtual int32_t GetImageIndex() const;
    virtual vCImageList* GetImageList() const;
    virtual int32_t GetCopyImages() const;
    virtual void SetCopyImages(int32_t flag);
    virtual int32_t IsImageCompressed() const;
    // Rebuilds the effects and invalidates everything.
    [[nodiscard]] virtual int32_t Refresh(int32_t updateNow);

protected:
    // Paints a newly sized image (both sides at least 1); the image widget fills it with its colour.
    [[nodiscard]] virtual int32_t PaintImage();
    // Deletes the image unless pooled and clears the field.
    void ReleaseImage();
    // The reader's messages for a failed load, assignment or index selection; each reading class has
    // its own. compress says whether the holder's compress flag is applied.
    struct LoadMessages {
        const char16_t* imageLoadFailed;
        const char16_t* assignImageFailed;
        const char16_t* listLoadFailed;
        const char16_t* assignListFailed;
        const char16_t* changeIndexFailed;
        bool compress;
    };
    static const LoadMessages kImWidgetMessages;
    // Image and list loading after the block was read (the steps of ReadData).
    [[nodiscard]] int32_t LoadNamedImage(
        const CImWidgetDataHolder& holder, vCStream* stream, const LoadMessages& messages = kImWidgetMessages);

    CImage* m_image { nullptr };
    vCImageList* m_imageList { nullptr };
    int32_t m_imageIndex { 0 };
    int32_t m_copyImages { 0 };
};
