#include <screens/PXiPhone_AlphaButton.h>

#include <imaging/CImNav.h>
#include <imaging/CImage.h>

bool ImageAlphaBytes(CImage* image, std::vector<uint8_t>& out)
{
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
        for (size_t x = 0; x < width; ++x)
            out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(row[x] >> 24); // 0xAARRGGBB
    }
    return true;
}

PXiPhone_AlphaButton::PXiPhone_AlphaButton()
{
    SetType(kType);
}

void PXiPhone_AlphaButton::SetButtonImage(ViewImage image, ControlState state)
{
    m_maskBuilt = false;
    if (state == ControlState::Normal)
        m_normalImage = image;
    SetImage(std::move(image), state);
}

void PXiPhone_AlphaButton::SetButtonBackgroundImage(ViewImage image, ControlState state)
{
    m_maskBuilt = false;
    if (state == ControlState::Normal)
        m_normalBackground = image;
    SetBackgroundImage(std::move(image), state);
}

void PXiPhone_AlphaButton::SetStoredImage(ViewImage image)
{
    m_maskBuilt = false;
    m_imStored = std::move(image);
}

void PXiPhone_AlphaButton::SetImageScale(int32_t scale)
{
    m_maskBuilt = false;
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
    if (!m_maskBuilt) {
        m_maskBuilt = true;
        const ViewImage& image = GetDisplayedImage();
        if (!image || !ImageAlphaBytes(image.get(), m_alphaMask)) {
            m_alphaMask.clear();
            m_alphaMaskWidth = m_alphaMaskHeight = 0;
        } else {
            m_alphaMaskWidth = image->Width();
            m_alphaMaskHeight = image->Height();
        }
    }
    return m_alphaMask.empty() ? nullptr : &m_alphaMask;
}

std::optional<size_t> PXiPhone_AlphaButton::MaskIndexAt(float x, float y)
{
    if (!AlphaMask() || x < 0 || y < 0)
        return std::nullopt;
    const auto s = static_cast<float>(m_alphaMaskScale);
    const auto w = static_cast<float>(m_alphaMaskWidth);
    // The column and row must lie on the image: a point beyond its right edge would otherwise read the
    // next row, and one below it past the end of the mask.
    if (x * s >= w || y * s >= static_cast<float>(m_alphaMaskHeight))
        return std::nullopt;
    // Whole pixels: a fraction of a row must not move the index along the row below.
    const auto index = static_cast<size_t>(x * s) + static_cast<size_t>(y * s) * static_cast<size_t>(w);
    if (index >= m_alphaMask.size())
        return std::nullopt;
    return index;
}

bool PXiPhone_AlphaButton::PointInside(vCPoint point)
{
    if (!CButton::PointInside(point))
        return false;
    if (!AlphaMask())
        return true; // no image (or no readable pixels): the whole button counts
    const std::optional<size_t> index = MaskIndexAt(static_cast<float>(point.x), static_cast<float>(point.y));
    return index && m_alphaMask[*index] != 0;
}
