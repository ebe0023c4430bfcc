#pragma once

#include <ui/views/CView.h>

// How an image view places its image.
enum class ContentMode { ScaleToFill, Centre, TopLeft };

// Shows an engine image. The view keeps its own share of the image (a ViewImage), so the image lives at
// least as long as the view shows it, whoever made it. Scaling samples the nearest pixel.
// Threads: main thread only. Ownership: as every view; shares its image.
class CImageView : public CView {
public:
    static constexpr uint32_t kType = 'imgv';
    CImageView();

    const ViewImage& Image() const { return m_image; }
    void SetImage(ViewImage image);
    void SetContentMode(ContentMode mode);
    // Sizes the view to the image (points = pixels).
    void SizeToFit();

protected:
    [[nodiscard]] int32_t DrawContent(const vCRect& clip, CImage* image, uint32_t opacity) override;

private:
    ViewImage m_image;
    ContentMode m_mode { ContentMode::ScaleToFill };
};

// Draws source into area (local space) of target, clipped by clip: scaled to the area by the nearest
// pixel, composited over what is there with opacity 0..255. 0 or 5 when a navigator cannot lock.
[[nodiscard]] int32_t DrawImageInto(
    CImage* target, const vCRect& clip, const vCRect& area, CImage* source, uint32_t opacity);
