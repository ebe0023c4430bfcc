#pragma once

#include <cstdint>

class vCMemFile;
class vCResourceObject;

// A widget's user data: eight values and eight objects, by index 0..7 (unsigned: a negative index
// counts as above 7). Controls keep their animation records and small state here; resource data sets
// the values through the 'usrd' chunk.
// Threads: main thread only, as its widget. Owned by its widget; it owns the objects stored in it
// except pooled ones, which belong to their pool.
class CWidgetUserData {
public:
    CWidgetUserData() = default;
    ~CWidgetUserData() { DeleteUserObjects(); }
    CWidgetUserData(const CWidgetUserData&) = delete;
    CWidgetUserData& operator=(const CWidgetUserData&) = delete;

    void DeleteUserObjects();
    // 6 for an index above 7, 2 for an empty slot, else deletes the object and clears the slot.
    [[nodiscard]] int32_t DeleteUserObject(uint32_t index);
    // A flag, not a result code: 1 when stored, 0 for an index above 7 (nothing stored).
    int32_t SetUserValue(uint32_t index, uint32_t value);
    uint32_t GetUserValue(uint32_t index) const;
    // A flag, as SetUserValue: 1 when stored, 0 for an index above 7; the previous object is not deleted.
    int32_t SetUserObject(uint32_t index, vCResourceObject* object);
    vCResourceObject* GetUserObject(uint32_t index) const;
    // The 'usrd' chunk at the stream's position: "index|type|value" with type "real" or "int". A
    // negative index stores nothing and succeeds; one of 8 or more is refused (6). 0 or the failure,
    // logged.
    [[nodiscard]] int32_t ParseUserData(vCMemFile* data);

private:
    static constexpr uint32_t kSlots = 8;

    uint32_t m_values[kSlots] {};
    vCResourceObject* m_objects[kSlots] {};
};
