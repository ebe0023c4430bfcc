#pragma once

#include <foundation/vCResourceObject.h>
#include <foundation/vCString.h>

#include <cstdint>

class CResourceFile;
class vCResIndex;
class vCStream;
class vCStringTable;

// Where a located resource chunk is and how to read it.
struct LocatedChunk {
    vCStream* stream { nullptr };
    // The version of the index the chunk was found through; 1 when no index was used.
    uint32_t indexVersion { 1 };
    // The stream position just past the chunk: readers never take bytes beyond it.
    int64_t end { 0 };
};

// Positions a stream at the payload of the resource chunk of that type and id (or, with a name, that
// name), as every text resource loader does. A null stream, or the application's own resource file,
// means the application's resource file with its index when the index holds any entry (the index
// argument is then not used); another stream is searched through the given index when there is one,
// else by a scan from the stream's position. The object takes the chunk's id and name.
// 0; 6 when the application's file is asked for and there is no application object; otherwise the
// locate scan's result (17 not open, 22 no such chunk, 16 damaged chunk).
[[nodiscard]] int32_t LocateTextResource(vCResourceObject* object, uint32_t type, uint32_t id, const vCString* name,
    vCStream* stream, const vCResIndex* index, LocatedChunk& out);

// One string read from a 'text' resource chunk; the text widget keeps its text in one.
// Threads: main thread only (resources belong to the interface); no locks.
// Ownership: owned by its creator (the text widget), or by a resource pool once added to one.
class CText : public vCResourceObject {
public:
    static constexpr uint32_t kType = 'text';

    CText();
    ~CText() override;

    // Positions the stream at this object's 'text' chunk (by id or by name) and reads its string; 0 or
    // a result code (23-logged read failures return the stream's result; the text keeps its value).
    [[nodiscard]] virtual int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    const vCString& GetText() const { return m_text; }
    void SetText(const vCString& text) { m_text = text; }

private:
    [[nodiscard]] int32_t ReadChunk(const LocatedChunk& chunk);

    vCString m_text;
};
