/*
 * Keeps each object in the list at most once and shortens the list only while no walk is counting
 * through it. The walks in the header raise the depth that Unregister tests, and EndWalk lowers it
 * again.
 */
#include <ui/managers/CPX3UIObjectRegistry.h>

#include <foundation/ResultCode.h>

int32_t CPX3UIObjectRegistry::Register(CPX3UIBaseObject* object)
{
    if (!object)
        return kResultBadArgument;
    for (CPX3UIBaseObject* registered : m_objects) {
        if (registered == object)
            return kResultOK;
    }
    // A list that cannot grow leaves the object unheard; registering still counts as done.
    (void)m_objects.Add(object);
    return kResultOK;
}

int32_t CPX3UIObjectRegistry::Unregister(CPX3UIBaseObject* object)
{
    if (!object)
        return kResultBadArgument;
    // Backwards, so the entries that a removal shifts have already been tested.
    for (int32_t i = m_objects.GetCount() - 1; i >= 0; --i) {
        if (m_objects[i] != object)
            continue;
        if (m_walkDepth > 0)
            m_objects[i] = nullptr;
        else
            m_objects.RemoveAt(i);
    }
    return kResultOK;
}

void CPX3UIObjectRegistry::EndWalk()
{
    if (--m_walkDepth != 0)
        return;
    // Packs in place, keeping the order: A, null, C becomes A, C and is cut to 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < m_objects.GetCount(); ++i) {
        if (m_objects[i])
            m_objects[kept++] = m_objects[i];
    }
    m_objects.Truncate(kept);
}
