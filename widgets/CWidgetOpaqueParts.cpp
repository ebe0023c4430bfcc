/*
 * Each change goes to both regions in turn, the second only once the first has succeeded.
 */
#include <widgets/CWidgetOpaqueParts.h>

#include <widgets/CWidget.h>
#include <widgets/WidgetRects.h>

int32_t CWidgetOpaqueParts::AddOpaqueRect(const vCRect& rect)
{
    if (m_opaque.GetCount() == 0) {
        // Also reached when removals have emptied the opaque region, so old see-through pieces are
        // dropped first.
        m_seeThrough.MakeEmpty();
        const vCRect frame = m_owner.GetFrame();
        // From parent to local space: with frame.left 10, an extent edge at 8 becomes -2.
        if (int32_t r = m_seeThrough.AddRect(WidgetRects::Offset(m_owner.GetExtent(), -frame.left, -frame.top)))
            return r;
    }
    if (int32_t r = m_opaque.AddRect(rect))
        return r;
    return m_seeThrough.SubtractRect(rect);
}

int32_t CWidgetOpaqueParts::RemoveOpaqueRect(const vCRect& rect)
{
    if (int32_t r = m_opaque.SubtractRect(rect))
        return r;
    return m_seeThrough.AddRect(rect);
}

void CWidgetOpaqueParts::ClearOpaqueRegions()
{
    m_opaque.MakeEmpty();
    m_seeThrough.MakeEmpty();
}
