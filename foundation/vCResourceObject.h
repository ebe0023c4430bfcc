#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>

#include <cstdint>

class CResourcePool;

// The base of everything loaded from resources (images, widgets, gradients, texts, fonts, sounds,
// timers and animated values) and of a few things that behave like loaded resources. It carries the
// identity by which resources are found: a numeric ID, a four-character type code set by the derived
// class, and a name; a second string is for the derived classes' own use.
// Threads: main thread only (resource objects belong to the interface).
// Ownership: a free object (not pooled) is deleted by its creator. Once added to a CResourcePool the
// object belongs to the pool, which alone deletes it; deleting a pooled object anywhere else is a
// programming error that stops the program, since the pool would delete it a second time.
// Objects that go into a pool must be made with PXNew (the pool frees them through the free hook).
class vCResourceObject : public vCCmdTarget {
public:
    vCResourceObject() = default;
    ~vCResourceObject() override;
    vCResourceObject(const vCResourceObject&) = delete;
    vCResourceObject& operator=(const vCResourceObject&) = delete;

    // A factor derived classes may give; 0.7 unless overridden.
    virtual float GetFactor();

    uint32_t GetID() const { return m_id; }
    void SetID(uint32_t id) { m_id = id; }
    uint32_t GetType() const { return m_type; }
    void SetType(uint32_t type) { m_type = type; }
    // 1 once a pool owns the object.
    int32_t IsPooled() const { return m_pooled; }

    const vCString& GetName() const { return m_name; }
    void SetName(const vCString& name) { m_name = name; }
    const vCString& GetSecondString() const { return m_secondString; }
    void SetSecondString(const vCString& text) { m_secondString = text; }

private:
    friend class CResourcePool;

    uint32_t m_id { 0 };
    uint32_t m_type { 0 };
    int32_t m_pooled { 0 };
    vCString m_name;
    vCString m_secondString;
};
