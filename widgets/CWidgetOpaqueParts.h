#pragma once

#include <foundation/vCGeometry.h>
#include <imaging/CRegion.h>

#include <cstdint>

class CWidget;

// The split of a widget's extent (local space) into the parts the widget draws fully by itself (the
// opaque region) and the rest (the see-through region), so that drawing and invalidation need not
// reach under the opaque parts. Both regions are empty until the first opaque rectangle, which starts
// the see-through region as the whole extent. Reached through CWidget::OpaqueParts().
// Threads: main thread only, as its widget. Embedded in its widget.
class CWidgetOpaqueParts {
public:
    explicit CWidgetOpaqueParts(const CWidget& owner)
        : m_owner(owner)
    {
    }
    CWidgetOpaqueParts(const CWidgetOpaqueParts&) = delete;
    CWidgetOpaqueParts& operator=(const CWidgetOpaqueParts&) = delete;

    // Adds rect to the opaque region and takes it out of the see-through one. 0 or the region's failure.
    [[nodiscard]] int32_t AddOpaqueRect(const vCRect& rect);
    // Takes rect out of the opaque region and adds it to the see-through one. 0 or the region's failure.
    [[nodiscard]] int32_t RemoveOpaqueRect(const vCRect& rect);
    // Empties both regions.
    void ClearOpaqueRegions();
    const CRegion& GetOpaqueRegion() const { return m_opaque; }
    const CRegion& GetSeeThroughRegion() const { return m_seeThrough; }

private:
    const CWidget& m_owner;
    CRegion m_opaque;
    CRegion m_seeThrough;
};
