#include <widgets/CCoWidget.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <imaging/BlendModes.h>
#include <imaging/CImNav.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <widgets/CWidgetFactory.h>
#include <widgets/WidgetChunks.h>
#include <widgets/WidgetEffectData.h>

#include <algorithm>

CCoWidget::CCoWidget()
{
    SetType(kType);
}

CCoWidget::~CCoWidget() = default;

CCoWidget* CCoWidget::CreateFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromRes<CCoWidget>(id, stream, index);
}

CCoWidget* CCoWidget::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return NewWidgetFromResByName<CCoWidget>(name, stream, index);
}

uint32_t CCoWidget::PaintedColour(uint32_t colour, uint32_t opacity, int32_t obltFlag)
{
    if (obltFlag)
        return colour | 0xFF000000u;
    // (colour >> 8) is at most 0xFFFFFF and opacity + 1 at most 256, so the product fits in 32 bits;
    // its top byte is about alpha x (opacity + 1) / 256.
    uint32_t o = std::min<uint32_t>(opacity, 255u);
    uint32_t alpha = ((colour >> 8) * (o + 1)) >> 24;
    return (colour & CPixel::kColourMask) | (alpha << 24);
}

int32_t CCoWidget::FillWithWriter(CImage* image, const vCRect& area, uint32_t painted)
{
    CImNav nav(image, &area);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    bool opaque = CPixel::A(painted) == 0xFFu;
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        if (opaque) {
            std::fill(row, row + nav.Width(), painted);
            continue;
        }
        for (int32_t x = 0; x < nav.Width(); ++x)
            PixelWriteHook(&row[x], &painted);
    }
    return kResultOK;
}

int32_t CCoWidget::Draw(const vCRect& clip, CImage* image, uint32_t opacity)
{
    if (opacity == 0)
        return kResultOK;
    uint32_t painted = PaintedColour(m_colour, opacity, m_obltFlag);
    // The setter keeps the mode within 0..27; a mode without a procedure still draws, as mode 0,
    // rather than failing the whole redraw of the backdrop.
    BlendProc blend = m_blendMode == 0 ? nullptr : GetBlendProc(m_blendMode);
    if (!blend)
        return FillWithWriter(image, clip, painted);

    CImNav nav(image, &clip);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    // Each pixel becomes blend(top = painted colour, bottom = the pixel); the bottom is copied first
    // so that the procedure never reads a word it is writing.
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        for (int32_t x = 0; x < nav.Width(); ++x) {
            uint32_t bottom = row[x];
            blend(&row[x], &painted, &bottom);
        }
    }
    return kResultOK;
}

int32_t CCoWidget::HitTest(vCPoint)
{
    return GetOpacity() >= GetOpctFlag() ? 1 : 0;
}

int32_t CCoWidget::FillShapeMask(CImage8* mask)
{
    if (!mask || !mask->HasBuffer() || mask->IsCompressed())
        return kResultOK;
    vCRect area { 0, 0, std::min(GetWidth(), mask->Width()), std::min(GetHeight(), mask->Height()) };
    if (CRegion::IsEmptyRect(area))
        return kResultOK;
    CImNav8 nav(mask, &area);
    if (!nav.IsLocked())
        return kResultOutOfMemory;
    uint8_t value = m_obltFlag ? 255 : static_cast<uint8_t>(CPixel::A(m_colour));
    for (int32_t y = 0; y < nav.Height(); ++y) {
        uint8_t* row = nav.PixelRow(y);
        std::fill(row, row + nav.Width(), value);
    }
    return kResultOK;
}

int32_t CCoWidget::InvalidateSelf(int32_t updateNow)
{
    return InvalidateRect({ 0, 0, GetWidth(), GetHeight() }, updateNow);
}

void CCoWidget::SetColour(const uint32_t& colour, int32_t updateNow)
{
    if (colour != m_colour) {
        m_colour = colour;
        (void)InvalidateSelf(0); // an area the dirty region cannot take is repainted by the next full draw
    }
    if (updateNow)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
}

uint32_t CCoWidget::GetColour() const
{
    return m_colour;
}

uint32_t CCoWidget::GetBlendMode() const
{
    return m_blendMode;
}

int32_t CCoWidget::SetBlendMode(uint32_t mode, int32_t updateNow)
{
    if (mode > kBlendModeLast)
        return kResultBadArgument;
    int32_t result = kResultOK;
    if (mode != m_blendMode) {
        m_blendMode = mode;
        result = InvalidateSelf(0);
    }
    if (updateNow)
        (void)Update(); // a failed redraw is reported where it fails; the next full draw repaints the area
    return result;
}

namespace {

struct EffectChunk {
    uint32_t tag;
    const char16_t* failure;
};

constexpr EffectChunk kEffectChunks[] = {
    { 'brde', u"Widget border effect failed." },
    { 'shad', u"Widget shadow effect failed." },
    { 'ctot', u"Widget cutout effect failed." },
    { 'glow', u"Widget glow effect failed." },
    { 'grdf', u"Widget gradient effect failed." },
};

} // namespace

int32_t CCoWidget::ParseChunk(uint32_t tag, vCMemFile* data, CWidgetDataHolder* holder)
{
    if (!data)
        return kResultBadArgument;
    if (tag == 'colr') {
        uint32_t colour = 0;
        int32_t result = WidgetChunks::ReadValue(data, colour);
        if (result != kResultOK) {
            LogError(kResultReadFailure, vCString(u"CoWidget colr."));
            return result;
        }
        m_colour = colour;
        return kResultOK;
    }
    for (const EffectChunk& chunk : kEffectChunks) {
        if (chunk.tag != tag)
            continue;
        // The builder reads the chunk's fields from the block (checking what remains) and attaches
        // the effect to this widget; it logs its own failures.
        if (!CreateEffectFromData(tag, this, data)) {
            LogError(kResultCreateFailure, vCString(chunk.failure));
            return kResultReadFailure;
        }
        return kResultOK;
    }
    return CWidget::ParseChunk(tag, data, holder);
}
