#include <widgets/CMaskWidget.h>

#include <foundation/CResourcePool.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <widgets/CWidgetFactory.h>

#include <algorithm>

CMaskWidget::CMaskWidget()
{
    SetType(kType);
}

CMaskWidget::~CMaskWidget()
{
    ReleaseMask();
}

CMaskWidget* CMaskWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CMaskWidget>(name, stream, index);
}

void CMaskWidget::ReleaseMask()
{
    if (m_mask && !m_mask->IsPooled())
        PXDelete(m_mask);
    m_mask = nullptr;
}

int32_t CMaskWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    if (m_obltFlag || !m_mask)
        return CCoWidget::Draw(clip, image, opacity);
    CImNav nav(image, &clip);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    CImNav8 maskNav(m_mask, &clip);
    if (!maskNav.IsLocked())
        return kResultOutOfMemory;
    BlendProc blend = m_blendMode == 0 ? nullptr : GetBlendProc(m_blendMode);
    uint32_t o = std::min<uint32_t>(opacity, 255u);
    int32_t width = std::min(nav.Width(), maskNav.Width());
    int32_t height = std::min(nav.Height(), maskNav.Height());
    // a1 = ((c >> 8) x (m + 1)) >> 24; a = (a1 x ((o + 1) << 16)) >> 24.
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = nav.PixelRow(y);
        const uint8_t* maskRow = maskNav.PixelRow(y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t a1 = ((m_colour >> 8) * (static_cast<uint32_t>(maskRow[x]) + 1)) >> 24;
            uint32_t a = (a1 * ((o + 1) << 16)) >> 24;
            if (a == 0)
                continue;
            if (blend) {
                uint32_t top = (m_colour & CPixel::kColourMask) | (a << 24);
                uint32_t bottom = row[x];
                blend(&row[x], &top, &bottom);
            } else if (a == 255) {
                row[x] = (m_colour & CPixel::kColourMask) | (a1 << 24);
            } else {
                PixelWriteAlphaHook(&row[x], a, &m_colour);
            }
        }
    }
    return kResultOK;
}

int32_t CMaskWidget::HitTest(vCPoint point)
{
    uint32_t threshold = GetOpctFlag();
    if (threshold == 0)
        return 1;
    if (!m_mask || point.x < 0 || point.y < 0 || point.x >= m_mask->Width() || point.y >= m_mask->Height())
        return 0;
    CImNav8 nav(m_mask);
    if (!nav.IsLocked())
        return 0;
    return nav.PixelRow(point.y)[point.x] >= threshold ? 1 : 0;
}

int32_t CMaskWidget::FillMask()
{
    if (!m_mask)
        return kResultOK;
    CImNav8 nav(m_mask);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    nav.Fill(static_cast<uint8_t>(CPixel::A(m_colour)));
    return kResultOK;
}

int32_t CMaskWidget::RebuildImage()
{
    int32_t width = GetWidth();
    int32_t height = GetHeight();
    if (width < 1 || height < 1)
        return kResultOK;
    if (m_mask && m_mask->Width() == width && m_mask->Height() == height)
        return kResultOK;
    if (m_mask) {
        if (int32_t result = m_mask->SetSize(width, height))
            return result;
    } else {
        m_mask = PXNew<CImage8>(width, height);
        if (!m_mask || !m_mask->HasBuffer()) {
            ReleaseMask();
            return kResultOutOfMemory;
        }
    }
    return FillMask();
}

int32_t CMaskWidget::SizeToMask(int32_t updateNow)
{
    return m_mask ? SetSize(m_mask->Width(), m_mask->Height(), updateNow) : kResultOK;
}

int32_t CMaskWidget::SetMask(CImage8* mask, int32_t sizeToMask, int32_t updateNow)
{
    if (mask != m_mask) {
        ReleaseMask();
        m_mask = mask;
    }
    if (sizeToMask)
        return SizeToMask(updateNow);
    return InvalidateAll(updateNow);
}

int32_t CMaskWidget::SetMaskList(vCImageList8*)
{
    return kResultBadArgument;
}

int32_t CMaskWidget::SelectMask(int32_t, int32_t, int32_t)
{
    return kResultBadArgument;
}

int32_t CMaskWidget::SelectNextMask(int32_t, int32_t)
{
    return kResultBadArgument;
}

int32_t CMaskWidget::Refresh(int32_t updateNow)
{
    if (int32_t result = RebuildEffects())
        return result;
    InvalidateAll(updateNow);
    return kResultOK;
}

int32_t CMaskWidget::RefreshEffects(int32_t updateNow)
{
    if (int32_t result = RebuildEffects())
        return result;
    return InvalidateExtent(updateNow);
}

int32_t CMaskWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    auto* masks = dynamic_cast<CMaskWidgetDataHolder*>(holder);
    if (!data || !masks)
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
        return string(masks->maskName, u"MaskWidget imag.");
    case 'imls':
        return string(masks->maskListName, u"MaskWidget imls.");
    case 'imlx':
        return number(masks->index, false, u"MaskWidget imlx.");
    case 'imsh':
        return number(masks->shared, true, u"MaskWidget imsh.");
    case 'stim':
        return number(masks->sizeToMask, true, u"MaskWidget stim.");
    case 'imcm':
        return number(masks->compress, true, u"ImWidget imcm.");
    default:
        return CCoWidget::ParseChunk(tag, data, holder);
    }
}

int32_t CMaskWidget::ReadData(vCStream* stream)
{
    CMaskWidgetDataHolder holder;
    if (int32_t result = ReadDataChunks(stream, &holder))
        return result;
    if (!holder.maskName.IsEmpty()) {
        CImage8* mask = nullptr;
        vCAppServices* app = GetGlobalApp();
        CResourcePool* pool = app ? app->GetResourcePool(CImageBase::kImagePool) : nullptr;
        if (holder.shared && pool) {
            mask = dynamic_cast<CImage8*>(pool->FindByName(holder.maskName));
            if (!mask) {
                mask = CImage8::CreateFromResByName(holder.maskName, stream);
                if (!mask || pool->Add(mask) != kResultOK) {
                    PXDelete(mask);
                    LogError(kResultUnavailable, vCString(u"MaskWidget image load."));
                    return kResultReadFailure;
                }
            }
        } else {
            mask = CImage8::CreateFromResByName(holder.maskName, stream);
            if (!mask) {
                LogError(kResultCreateFailure, vCString(u"MaskWidget image load failed!"));
                return kResultReadFailure;
            }
        }
        if (int32_t result = SetMask(mask, 0, 0)) {
            LogError(kResultCreateFailure, vCString(u"MaskWidget assign image failed."));
            return result;
        }
        if (holder.sizeToMask)
            SizeToMask(0);
    } else if (!holder.maskListName.IsEmpty()) {
        LogError(kResultCreateFailure, vCString(u"MaskWidget image list load failed!"));
        return kResultReadFailure;
    }
    if (int32_t result = ConstructHierarchy(&holder, stream)) {
        LogError(kResultCreateFailure, vCString(u"Error constructing widget hierarchy."));
        return result;
    }
    return kResultOK;
}
