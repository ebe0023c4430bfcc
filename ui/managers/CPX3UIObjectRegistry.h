#pragma once

#include <foundation/vCArray.h>

#include <cstdint>

class CPX3UIBaseObject;

// The interface objects the interface manager broadcasts to, in the order they registered. Walks may
// nest (a visited object may send further messages): while any walk runs, unregistering only nulls an
// entry and new objects are appended after every entry a walk has still to visit, so each walk calls
// every object that stays registered once and never one that has gone; the outermost walk sweeps the
// nulls when it ends.
// Threads: main thread only. Owned by the interface manager; the objects are not owned.
class CPX3UIObjectRegistry {
public:
    // 6 for null; 0 otherwise (a repeat registers nothing; a list that cannot grow stays as it was).
    [[nodiscard]] int32_t Register(CPX3UIBaseObject* object);
    // 6 for null; removes every entry of the object (nulls it while a walk runs); 0.
    [[nodiscard]] int32_t Unregister(CPX3UIBaseObject* object);
    // The entries, a null among them for an object that went during a walk still under way.
    int32_t Count() const { return m_objects.GetCount(); }
    CPX3UIBaseObject* At(int32_t index) const { return m_objects[index]; }

    // Gives every registered object to visit, last registered first (objects registered during the walk
    // are not visited), until visit answers true.
    template<typename Visit> void WalkNewestFirst(Visit visit)
    {
        ++m_walkDepth;
        for (int32_t i = m_objects.GetCount() - 1; i >= 0; --i) {
            CPX3UIBaseObject* object = m_objects[i];
            if (object && visit(object))
                break;
        }
        EndWalk();
    }
    // Gives every registered object to visit, first registered first (objects registered during the
    // walk are visited too).
    template<typename Visit> void WalkOldestFirst(Visit visit)
    {
        ++m_walkDepth;
        for (int32_t i = 0; i < m_objects.GetCount(); ++i) {
            if (CPX3UIBaseObject* object = m_objects[i])
                visit(object);
        }
        EndWalk();
    }

private:
    // Ends a walk; the outermost drops the nulls that unregistering left.
    void EndWalk();

    vCArray<CPX3UIBaseObject*> m_objects;
    // The number of walks under way (they nest); entries are only nulled while it is not 0.
    int32_t m_walkDepth { 0 };
};
