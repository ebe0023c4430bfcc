#pragma once

#include <foundation/vCCmdTarget.h>
#include <foundation/vCString.h>

#include <cstdint>

class CResourcePool;
class vCResIndex;
class vCStream;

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

    // Finds the chunk of that type tag and ID (or name) in a stream holding a resource file and leaves
    // the stream at its payload; this object then carries the resource's ID and name (LocateByName
    // keeps the name asked for). The scan starts at the stream's position and goes round the file
    // once. A null stream means the application's resource file, searched through its index.
    // 0; 22 when the file holds no such resource; 17 for a stream that is not open (or an application
    // whose resource file is not open); 6 for a null stream with no application resource file to stand
    // for it; 16 for a damaged chunk; or the failing read's result.
    [[nodiscard]] int32_t LocateByID(uint32_t type, uint32_t id, vCStream* stream);
    [[nodiscard]] int32_t LocateByName(uint32_t type, const vCString& name, vCStream* stream);

    // Where a resource load reads from, as every resource class's loader decides it: a null stream, or
    // the application's own resource stream, stands for the application's resource file with its index
    // (when the index has entries; the index passed in is then not used); any other stream is used as
    // it is with the index passed in. 0; 6 for a null stream without an application or without an
    // application resource file; 17 when the application's resource file is not open.
    [[nodiscard]] static int32_t ResolveResourceSource(vCStream*& stream, const vCResIndex*& index);
    // Moves the stream to the chunk the index knows for that ID (or name), unless it is there already;
    // nothing without an index or when the index does not know the resource. 0 or the seek's result.
    [[nodiscard]] static int32_t SeekToIndexedByID(vCStream* stream, const vCResIndex* index, uint32_t id);
    [[nodiscard]] static int32_t SeekToIndexedByName(vCStream* stream, const vCResIndex* index, const vCString& name);

private:
    friend class CResourcePool;

    uint32_t m_id { 0 };
    uint32_t m_type { 0 };
    int32_t m_pooled { 0 };
    vCString m_name;
    vCString m_secondString;
};
