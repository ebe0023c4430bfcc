/*
 * Supplies the state and default behaviour that concrete effects build on, and links a changed
 * setting to the owner widget. An opacity change only invalidates the owner's extent, while
 * OnChanged goes through the owner's effect-change handler. The frame helpers build on each other:
 * OwnerSize reads, OwnerFrameSize turns failure into 0 x 0, and TakeOwnerFrame also writes
 * m_bounds.
 */
#include <widgets/CWidgetEffectBase.h>

#include <foundation/ResultCode.h>
#include <widgets/CWidget.h>

CWidgetEffectBase::~CWidgetEffectBase() = default;

uint32_t CWidgetEffectBase::GetType() const
{
    return kType;
}

int32_t CWidgetEffectBase::RenderUnderlay(const vCRect&, CImage*, uint32_t)
{
    return 0;
}

int32_t CWidgetEffectBase::OnAreaChanged(CWidget*, const vCRect&)
{
    return 0;
}

void CWidgetEffectBase::SetGroup(int32_t group)
{
    m_group = group;
}

int32_t CWidgetEffectBase::GetGroup() const
{
    return m_group;
}

int32_t CWidgetEffectBase::SetAlpha(uint32_t opacity, int32_t redraw)
{
    return SetOpacity(opacity, redraw);
}

int32_t CWidgetEffectBase::SetOpacity(uint32_t opacity, int32_t redraw)
{
    m_opacity = opacity;
    return m_owner ? m_owner->InvalidateExtent(redraw) : kResultOK;
}

uint32_t CWidgetEffectBase::GetOpacity() const
{
    return m_opacity;
}

int32_t CWidgetEffectBase::OnChanged(int32_t redraw)
{
    return m_owner ? m_owner->OnEffectChanged(this, redraw) : kResultOK;
}

bool CWidgetEffectBase::OwnerSize(int32_t& w, int32_t& h) const
{
    if (!m_owner)
        return false;
    const vCRect& frame = m_owner->GetFrame();
    // Both outputs are written before the test, so a 10 x 0 frame leaves w at 10 although the
    // answer is false.
    w = frame.right - frame.left;
    h = frame.bottom - frame.top;
    return w > 0 && h > 0;
}

vCPoint CWidgetEffectBase::OwnerFrameSize() const
{
    int32_t w = 0;
    int32_t h = 0;
    if (!OwnerSize(w, h))
        return { 0, 0 };
    return { w, h };
}

vCPoint CWidgetEffectBase::TakeOwnerFrame()
{
    const vCPoint size = OwnerFrameSize();
    // Testing x is enough, because OwnerFrameSize gives two positive sizes or two zeros. An empty
    // frame leaves the previous bounds in place.
    if (size.x > 0)
        m_bounds = { 0, 0, size.x, size.y };
    return size;
}

bool CWidgetEffectBase::TakesShapeOf(const CImage* image) const
{
    return image && m_owner && !m_owner->GetObltFlag();
}
