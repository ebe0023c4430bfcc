#pragma once

#include <ui/views/CButton.h>

#include <cstdint>
#include <optional>
#include <vector>

class CImage;

// The alpha channel of an image: width x height bytes, rows from the top. False when its pixels cannot
// be locked.
bool ImageAlphaBytes(CImage* image, std::vector<uint8_t>& out);

// The alpha mask a view's hit test reads: one byte per image pixel, rows from the top, made on first use
// and forgotten whenever the image changes. A point (x, y) in points reads column trunc(x s) and row
// trunc(y s), s the image's pixels per point; a point that is negative, not a number, or beyond the
// image's columns or rows reads nothing, so the index never leaves the mask.
class AlphaHitMask {
public:
    void Forget() { m_built = false; }
    // The mask of image, made on its first use since Forget; null without an image or readable pixels.
    const std::vector<uint8_t>* Of(CImage* image);
    // The byte a point reads in the mask last made, or none.
    std::optional<size_t> IndexAt(float x, float y, int32_t scale) const;

private:
    std::vector<uint8_t> m_alpha;
    bool m_built { false };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
};

// A button that takes only the touches that land on a visible part of the image it shows: its hit test
// looks the point up in an 8-bit alpha mask of that image and refuses the point where the alpha is 0,
// so a partly transparent button can lie over the canvas without taking the touches around its shape.
//
// The image tested is the normal state's image, else the normal state's background image, else the
// stored image a subclass sets. The mask is built on the first hit test after an image is set and
// dropped whenever one is set (through the setters here, which stand in for the button's own).
// Mask geometry: one byte per image pixel, rows from the top; a point (x, y) in points reads byte
// trunc(x s) + trunc(y s) w, with s the image scale (pixels per point) and w the mask's row length. A point
// inside the button but beyond the image's columns or rows is a miss: the button may be larger than
// its image, and the index must never leave the mask.
// Threads: main thread only. Ownership: as every view; shares its images.
class PXiPhone_AlphaButton : public CButton {
public:
    static constexpr uint32_t kType = 'albt';
    PXiPhone_AlphaButton();

    void SetButtonImage(ViewImage image, ControlState state);
    void SetButtonBackgroundImage(ViewImage image, ControlState state);
    // The image to test when the button has neither a normal image nor a normal background image.
    void SetStoredImage(ViewImage image);
    const ViewImage& StoredImage() const { return m_imStored; }
    // Pixels per point of the images set (the screen scale they were loaded for); 1 by default.
    void SetImageScale(int32_t scale);
    int32_t ImageScale() const { return m_alphaMaskScale; }

    // The image the hit test uses, or null.
    const ViewImage& GetDisplayedImage() const;
    // The mask, built on first use; null when there is no image or its pixels cannot be read.
    const std::vector<uint8_t>* AlphaMask();
    // The mask byte a point (in points) reads, or none when it falls outside the mask.
    std::optional<size_t> MaskIndexAt(float x, float y);

    bool PointInside(vCPoint point) override;

private:
    ViewImage m_normalImage;
    ViewImage m_normalBackground;
    ViewImage m_imStored;
    AlphaHitMask m_mask;
    int32_t m_alphaMaskScale { 1 };
};
