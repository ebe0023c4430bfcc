#include <imaging/CImNavBase.h>

#include <imaging/CImageBase.h>

#include <algorithm>

namespace {

// v clamped to lo..hi, computed in 64 bits so that a rectangle near the limits of int32 plus the
// origin cannot overflow.
int32_t Clamp64(int64_t v, int64_t lo, int64_t hi)
{
    return static_cast<int32_t>(std::clamp(v, lo, hi));
}

} // namespace

CImNavBase::CImNavBase(CImageBase* image, const vCRect* rect)
{
    if (!image || !image->IsValid())
        return;
    const int64_t imageWidth = image->Width();
    const int64_t imageHeight = image->Height();
    if (rect) {
        const vCPoint& origin = image->Origin();
        m_area.left = Clamp64(int64_t { rect->left } + origin.x, 0, imageWidth);
        m_area.top = Clamp64(int64_t { rect->top } + origin.y, 0, imageHeight);
        m_area.right = Clamp64(int64_t { rect->right } + origin.x, 0, imageWidth);
        m_area.bottom = Clamp64(int64_t { rect->bottom } + origin.y, 0, imageHeight);
        // An area without pixels locks at the first pixel, so its address never points past the buffer.
        if (m_area.left >= m_area.right || m_area.top >= m_area.bottom)
            m_area = {};
        m_pArea = &m_area;
    } else {
        m_area = { 0, 0, image->Width(), image->Height() };
        m_pArea = nullptr;
    }

    vCPoint corner { m_area.left, m_area.top };
    void* pixels = nullptr;
    if (image->LockPixelsAt(&pixels, m_pArea ? &corner : nullptr) || !pixels) {
        m_area = {};
        m_pArea = nullptr;
        return;
    }
    m_pImage = image;
    m_pPixels = static_cast<uint8_t*>(pixels);
    m_nWidth = m_area.right - m_area.left;
    m_nHeight = m_area.bottom - m_area.top;
    m_nRowPixels = image->RowPixels();
    m_nRowBytes = image->RowBytes();
    m_nBytesPerPixel = image->BytesPerPixel();
    m_bLocked = 1;
}

CImNavBase::~CImNavBase()
{
    Release();
}

void CImNavBase::Release()
{
    if (m_bLocked) {
        vCPoint corner { m_area.left, m_area.top };
        // Images in memory have nothing to undo on unlock, and a release has no one to tell.
        (void)m_pImage->UnlockPixelsAt(m_pArea ? &corner : nullptr);
    }
    m_pImage = nullptr;
    m_bLocked = 0;
    m_pArea = nullptr;
    m_pPixels = nullptr;
    m_nWidth = 0;
    m_nHeight = 0;
}
