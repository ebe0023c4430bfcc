#include <widgets/CImWidget.h>

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <widgets/CWidgetFactory.h>

#include <algorithm>

CImWidget::CImWidget()
{
    SetType(kType);
}

CImWidget::~CImWidget()
{
    ReleaseImage();
}

CImWidget* CImWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CImWidget>(name, stream, index);
}

void CImWidget::ReleaseImage()
{
    if (m_image && !m_image->IsPooled())
        PXDelete(m_image);
    m_image = nullptr;
}

int32_t CImWidget::SetSize(int32_t width, int32_t height, int32_t redraw)
{
    if (int32_t result = CWidget::SetSize(width, height, redraw))
        return result;
    return GetParent() ? kResultOK : RebuildImage();
}

int32_t CImWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    if (!m_image)
        return CCoWidget::Draw(clip, image, opacity);
    CImNav nav(image, &clip);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    CImNav source(m_image, &clip);
    if (!source.IsLocked())
        return kResultOutOfMemory;
    uint32_t o = std::min<uint32_t>(opacity, 255u);
    int32_t width = std::min(nav.Width(), source.Width());
    int32_t height = std::min(nav.Height(), source.Height());
    // a = (pa x ((o + 1) << 16)) >> 24.
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = nav.PixelRow(y);
        const uint32_t* from = source.PixelRow(y);
        if (m_obltFlag) {
            std::copy(from, from + width, row);
            continue;
        }
        for (int32_t x = 0; x < width; ++x) {
            uint32_t a = (CPixel::A(from[x]) * ((o + 1) << 16)) >> 24;
            if (a == 0)
                continue;
            if (a == 255)
                row[x] = from[x];
            else
                PixelWriteAlphaHook(&row[x], a, &from[x]);
        }
    }
    return kResultOK;
}

int32_t CImWidget::HitTest(vCPoint point)
{
    uint32_t threshold = GetOpctFlag();
    if (threshold == 0)
        return 1;
    if (!m_image || point.x < 0 || point.y < 0 || point.x >= m_image->Width() || point.y >= m_image->Height())
        return 0;
    CImNav nav(m_image);
    if (!nav.IsLocked())
        return 0;
    return CPixel::A(nav.PixelRow(point.y)[point.x]) >= threshold ? 1 : 0;
}

int32_t CImWidget::FillWithColour()
{
    if (!m_image)
        return kResultOK;
    CImNav nav(m_image);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    uint32_t opaque = m_colour | 0xFF000000u;
    for (int32_t y = 0; y < nav.Height(); ++y)
        std::fill(nav.PixelRow(y), nav.PixelRow(y) + nav.Width(), opaque);
    return kResultOK;
}

int32_t CImWidget::RebuildImage()
{
    int32_t width = std::max(GetWidth(), 0);
    int32_t height = std::max(GetHeight(), 0);
    if (m_image && m_image->Width() == width && m_image->Height() == height)
        return kResultOK;
    if (!m_image) {
        m_image = PXNew<CImage>(width, height);
        if (!m_image || (width > 0 && height > 0 && !m_image->HasBuffer())) {
            ReleaseImage();
            return kResultOutOfMemory;
        }
    } else {
        if (m_image->IsPooled())
            return kResultOK;
        if (int32_t result = m_image->SetSize(width, height))
            return result;
    }
    return (width >= 1 && height >= 1) ? FillWithColour() : kResultOK;
}

int32_t CImWidget::SizeToImage(int32_t updateNow)
{
    return m_image ? CWidget::SetSize(m_image->Width(), m_image->Height(), updateNow) : kResultOK;
}

int32_t CImWidget::SetImage(CImage* image, int32_t sizeToImage, int32_t updateNow)
{
    if (!image || !image->HasBuffer())
        return kResultBadArgument;
    if (image != m_image) {
        ReleaseImage();
        m_image = image;
    }
    if (sizeToImage)
        return SizeToImage(updateNow);
    if (IsVisible())
        InvalidateSelf(0);
    if (updateNow)
        Update();
    return kResultOK;
}

int32_t CImWidget::SetImageList(vCImageList*)
{
    return kResultBadArgument;
}

int32_t CImWidget::SelectImage(int32_t, int32_t, int32_t)
{
    return kResultBadArgument;
}

int32_t CImWidget::Refresh(int32_t updateNow)
{
    if (int32_t result = RebuildEffects())
        return result;
    InvalidateAll(updateNow);
    return kResultOK;
}

int32_t CImWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    auto* images = dynamic_cast<CImWidgetDataHolder*>(holder);
    if (!data || !images)
        return CCoWidget::ParseChunk(tag, data, holder);
    uint32_t value = 0;
    auto number = [&](int32_t& field, bool flag, const char16_t* message) -> int32_t {
        if (int32_t result = ReadChunkValue(data, value)) {
            LogError(kResultReadFailure, vCString(message));
            return result;
        }
        field = flag ? (value == 1 ? 1 : 0) : static_cast<int32_t>(value);
        return kResultOK;
    };
    auto string = [&](vCString& field, const char16_t* message) -> int32_t {
        if (int32_t result = ReadChunkString(data, field)) {
            LogError(kResultReadFailure, vCString(message));
            return result;
        }
        return kResultOK;
    };
    switch (tag) {
    case 'imag':
        return string(images->imageName, u"ImWidget imag.");
    case 'imls':
        return string(images->imageListName, u"ImWidget imls.");
    case 'imlx':
        return number(images->index, false, u"ImWidget imlx.");
    case 'imsh':
        return number(images->shared, true, u"ImWidget imsh.");
    case 'stim':
        return number(images->sizeToImage, true, u"ImWidget stim.");
    case 'imcm':
        return number(images->compress, true, u"ImWidget imcm.");
    default:
        return CCoWidget::ParseChunk(tag, data, holder);
    }
}

int32_t CImWidget::LoadHolderImage(
    CImWidgetDataHolder& holder, vCStream* stream, const char16_t* loadFailed, const char16_t* assignFailed)
{
    CImage* image = nullptr;
    vCAppServices* app = GetGlobalApp();
    CResourcePool* pool = app ? app->GetResourcePool(CImageBase::kImagePool) : nullptr;
    if (holder.shared && pool) {
        image = dynamic_cast<CImage*>(pool->FindByName(holder.imageName));
        if (!image) {
            image = CImage::CreateFromResByName(holder.imageName, stream);
            if (!image || pool->Add(image) != kResultOK) {
                PXDelete(image);
                LogError(kResultUnavailable, vCString(u"ImWidget image load."));
                return kResultReadFailure;
            }
        }
    } else {
        image = CImage::CreateFromResByName(holder.imageName, stream);
        if (!image) {
            LogError(kResultCreateFailure, vCString(loadFailed));
            return kResultReadFailure;
        }
    }
    if (int32_t result = SetImage(image, 0, 0)) {
        LogError(kResultCreateFailure, vCString(assignFailed));
        if (!image->IsPooled())
            PXDelete(image);
        return result;
    }
    if (holder.sizeToImage)
        SizeToImage(0);
    return kResultOK;
}

int32_t CImWidget::ReadData(vCStream* stream)
{
    CImWidgetDataHolder holder;
    if (int32_t result = ReadDataChunks(stream, &holder))
        return result;
    if (int32_t result = ConstructHierarchy(&holder, stream)) {
        LogError(kResultCreateFailure, vCString(u"Error constructing widget hierarchy."));
        return result;
    }
    if (!holder.imageName.IsEmpty())
        return LoadHolderImage(holder, stream, u"ImWidget image load failed!", u"ImWidget assign image failed.");
    if (!holder.imageListName.IsEmpty()) {
        LogError(kResultCreateFailure, vCString(u"ImWidget image list load failed!"));
        return kResultReadFailure;
    }
    return kResultOK;
}
