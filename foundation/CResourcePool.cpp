#include <foundation/CResourcePool.h>

#include <foundation/ClampedElement.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResourceObject.h>

#include <algorithm>
#include <utility>

CResourcePool::~CResourcePool()
{
    DeleteAll();
}

int32_t CResourcePool::Add(vCResourceObject* object)
{
    // A second owner would delete the object twice.
    if (!object || object->m_pooled)
        return kResultBadArgument;
    if (m_objects.Add(object))
        return kResultOutOfMemory;
    object->m_pooled = 1;
    return kResultOK;
}

void CResourcePool::DeleteAt(int32_t index)
{
    if (index < 0 || index >= m_objects.GetCount())
        return;
    vCResourceObject* object = m_objects[index];
    // Out of the list first, so a destructor that looks into the pool finds it consistent.
    m_objects.RemoveAt(index);
    DeleteObject(object);
}

void CResourcePool::DeleteAll()
{
    // The list is taken out of the pool before any object goes, for the same reason as in DeleteAt.
    vCArray<vCResourceObject*> objects(std::move(m_objects));
    for (vCResourceObject* object : objects)
        DeleteObject(object);
}

vCResourceObject* CResourcePool::FindByName(const vCString& name) const
{
    for (vCResourceObject* object : m_objects) {
        if (object->GetName() == name)
            return object;
    }
    return nullptr;
}

vCResourceObject* CResourcePool::FindByID(uint32_t id) const
{
    for (vCResourceObject* object : m_objects) {
        if (object->GetID() == id)
            return object;
    }
    return nullptr;
}

int32_t CResourcePool::IndexOf(const vCResourceObject* object) const
{
    const auto found = std::find(m_objects.begin(), m_objects.end(), object);
    return found == m_objects.end() ? -1 : static_cast<int32_t>(found - m_objects.begin());
}

vCResourceObject* CResourcePool::GetAt(int32_t index) const
{
    return ClampedElement(m_objects, index);
}

void CResourcePool::DeleteObject(vCResourceObject* object)
{
    object->m_pooled = 0;
    // The block starts at the most-derived object, which is where PXNew allocated it.
    void* block = dynamic_cast<void*>(object);
    object->~vCResourceObject();
    PXFree(block);
}
