/*
 * Limits a button's touches to the visible pixels of its picture. PointInside asks the plain
 * button first, then looks the point up in a byte mask that ImageAlphaBytes copies out of the
 * image and AlphaHitMask keeps. The setters only mark the mask stale; the next lookup rebuilds it
 * from the image GetDisplayedImage picks at that time. Of has to run before IndexAt, which reads
 * the last mask made and never builds one.
 */
#include <screens/PXiPhone_AlphaButton.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

#include <cmath>

bool ImageAlphaBytes(CImage* image, std::vector<uint8_t>& out)
{
    // Cleared before the checks, so a failed call leaves no bytes of an earlier image behind.
    out.clear();
    if (!image || image->Width() <= 0 || image->Height() <= 0)
        return false;
    CImNav nav(image);
    if ((!nav.IsLocked() || nav.BytesPerPixel() != 4))
        return false;
    const auto width = static_cast<size_t>(image->Width());
    out.resize(width * static_cast<size_t>(image->Height()));
    for (int32_t y = 0; y < image->Height(); ++y) {
        const uint32_t* row = nav.PixelRow(y);
        // The copy has no gaps between rows: in an image 10 pixels wide, pixel (3, 2) lands at 2 *
        // 10 + 3 = 23, and a value of 0x80FF0000 stores 0x80.
        for (size_t x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(row[x] >> 24); // 0xAARRGGBB
    }
    return true;
}

const std::vector<uint8_t>* AlphaHitMask::Of(CImage* image)
{
    if (!m_built) {
        // Set before the attempt, so an unreadable image is tried once and not again on each touch
        // until Forget.
        m_built = true;
        if (!image || !ImageAlphaBytes(image, m_alpha)) {
            m_alpha.clear();
            m_width = m_height = 0;
        } else {
            m_width = image->Width();
            m_height = image->Height();
        }
    }
    return m_alpha.empty() ? nullptr : &m_alpha;
}

std::optional<size_t> AlphaHitMask::IndexAt(float x, float y, int32_t scale) const
{
    if (m_alpha.empty() || !(x >= 0.0f) || !(y >= 0.0f)) // NaN fails both tests
        return std::nullopt;
    // At scale 2, x = 10.6 gives 21.2 and so column 21. The value stays a double until the range
    // check, because converting a huge one to an integer first would be undefined.
    const double column = std::trunc(static_cast<double>(x) * scale);
    const double row = std::trunc(static_cast<double>(y) * scale);
    // Column and row must lie on the image: a point beyond its right edge would read the next row, one
    // below it past the end of the mask.
    if (column >= m_width || row >= m_height)
        return std::nullopt;
    const size_t index = static_cast<size_t>(row) * static_cast<size_t>(m_width) + static_cast<size_t>(column);
    if (index >= m_alpha.size())
        return std::nullopt;
    return index;
}

PXiPhone_AlphaButton::PXiPhone_AlphaButton()
{
    SetType(kType);
}

void PXiPhone_AlphaButton::SetButtonImage(ViewImage image, ControlState state)
{
    m_mask.Forget();
    // Other states' images are passed on to the button but never tested.
    if (state == ControlState::Normal)
        m_normalImage = image;
    SetImage(std::move(image), state);
}

void PXiPhone_AlphaButton::SetButtonBackgroundImage(ViewImage image, ControlState state)
{
    m_mask.Forget();
    if (state == ControlState::Normal)
        m_normalBackground = image;
    SetBackgroundImage(std::move(image), state);
}

void PXiPhone_AlphaButton::SetStoredImage(ViewImage image)
{
    m_mask.Forget();
    m_imStored = std::move(image);
}

void PXiPhone_AlphaButton::SetImageScale(int32_t scale)
{
    m_mask.Forget();
    // A scale of 0 would send each point to pixel (0, 0).
    m_alphaMaskScale = scale < 1 ? 1 : scale;
}

const ViewImage& PXiPhone_AlphaButton::GetDisplayedImage() const
{
    if (m_normalImage)
        return m_normalImage;
    if (m_normalBackground)
        return m_normalBackground;
    return m_imStored;
}

const std::vector<uint8_t>* PXiPhone_AlphaButton::AlphaMask()
{
    return m_mask.Of(GetDisplayedImage().get());
}

std::optional<size_t> PXiPhone_AlphaButton::MaskIndexAt(float x, float y)
{
    if (!AlphaMask())
        return std::nullopt;
    return m_mask.IndexAt(x, y, m_alphaMaskScale);
}

bool PXiPhone_AlphaButton::PointInside(vCPoint point)
{
    if (!CButton::PointInside(point))
        return false;
    if (!AlphaMask())
        return true; // no image (or no readable pixels): the whole button counts
    const std::optional<size_t> index = MaskIndexAt(static_cast<float>(point.x), static_cast<float>(point.y));
    // Any alpha above 0 is a hit, even 1 of 255.
    return index && (*AlphaMask())[*index] != 0;
}
