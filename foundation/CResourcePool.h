#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBaseObject.h>

#include <cstdint>

class vCResourceObject;
class vCString;

// An owning list of resource objects kept for reuse (the application holds six of them). Adding an
// object hands it to the pool, which marks it pooled and deletes it when it is removed (DeleteAt),
// when the pool is emptied (DeleteAll) or when the pool is destroyed; nothing takes an object out of a
// pool without deleting it. Lookups by name, ID and position run from index 0 upward and return the
// first match, so of two equal names or IDs the earlier entry wins.
// Threads: main thread only; no locks.
// Ownership: owns every object in it; the pool itself is owned by the application object.
class CResourcePool : public vCBaseObject {
public:
    CResourcePool() = default;
    virtual ~CResourcePool();
    CResourcePool(const CResourcePool&) = delete;
    CResourcePool& operator=(const CResourcePool&) = delete;

    // Appends the object and takes it over; 0, 5 when the list cannot grow (the object stays its
    // creator's), 6 for a null object or one that a pool already owns.
    [[nodiscard]] int32_t Add(vCResourceObject* object);
    // Removes the entry at index (later entries move down one place) and deletes its object. An index
    // outside the pool does nothing.
    void DeleteAt(int32_t index);
    // Deletes every object in pool order and leaves the pool empty with no storage.
    void DeleteAll();

    // The first object whose name equals name unit by unit (empty matches empty only); null if none.
    vCResourceObject* FindByName(const vCString& name) const;
    vCResourceObject* FindByID(uint32_t id) const;
    // The position of that very object, or -1.
    int32_t IndexOf(const vCResourceObject* object) const;
    // The object at index, clamped into the pool (below 0 gives the first, past the end the last);
    // null when the pool is empty.
    vCResourceObject* GetAt(int32_t index) const;

    int32_t GetCount() const { return m_objects.GetCount(); }
    int32_t GetCapacity() const { return m_objects.GetCapacity(); }

private:
    static void DeleteObject(vCResourceObject* object);

    vCArray<vCResourceObject*> m_objects;
};
