#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <cstdint>

class vCStream;

// One resource of a resource file as the index knows it: its ID, where its chunk starts (the offset
// of the type tag in the file) and its name without the line break. Owned by its vCResIndex.
struct vCResIndexEntry {
    uint32_t m_nID { 0 };
    uint32_t m_nOffset { 0 };
    vCString m_sName;
};

// The index of a resource file: one entry per resource chunk in file order, built from a single read
// of the whole file, so that a resource is found by ID or name with one seek instead of a scan.
//
// A resource file is a run of chunks with no file header, all values little-endian:
//   u32 type tag (a four-character code, so its bytes appear reversed), u32 size of what follows the
//   size field, u32 ID, the name as UTF-16 units ended by CR LF (0D 00 0A 00), then the payload.
// The version chunk {'vers', u32 size, u32 version} has no ID and no name; the chunk after it starts
// right after the version word. A chunk that starts within the file's last 8 bytes is not indexed.
//
// Nothing in the file is trusted: every chunk must end within the file, a resource chunk must hold
// its ID and a name ended by CR LF, and a truncated header is refused; Build then gives 16 and never
// reads past the data.
// Threads: main thread only (resource files belong to the interface); no locks.
// Ownership: owns its entries; the index is owned by whoever owns the resource file it describes
// (the application object for its resource files).
class vCResIndex {
public:
    static constexpr uint32_t kVersionTag = 'vers';
    // The bytes of a chunk header (type tag and size) before the size's count begins.
    static constexpr int64_t kHeaderSize = 8;
    // The least size of a resource chunk: its ID and the CR LF of an empty name.
    static constexpr uint32_t kMinResourceSize = 8;

    explicit vCResIndex(uint32_t version = 1)
        : m_nVersion(version)
    {
    }
    ~vCResIndex() { Clear(); }
    vCResIndex(const vCResIndex&) = delete;
    vCResIndex& operator=(const vCResIndex&) = delete;

    // Reads the whole stream into memory once and appends one entry per resource chunk; a 'vers'
    // chunk sets the version. The stream is left at its end. 0; 6 for a null stream or a file that is
    // not open; 5 out of memory; 10 for a file too large to index (offsets are 32-bit); 16 for a
    // malformed file; or the failing read's result. After a failure the entries appended so far stay.
    // Build appends to what the index holds: owners clear it first.
    [[nodiscard]] int32_t Build(vCStream* stream);
    // Frees every entry and empties the index; the version is kept.
    void Clear();

    // The file offset of the first entry with that ID or name (names compare unit by unit up to
    // their first 0; empty matches empty only), or -1.
    int32_t FindOffsetByID(uint32_t id) const;
    int32_t FindOffsetByName(const vCString& name) const;

    int32_t GetCount() const { return m_entries.GetCount(); }
    // The entry at index in file order, or null outside the index.
    const vCResIndexEntry* GetAt(int32_t index) const;
    uint32_t GetVersion() const { return m_nVersion; }
    void SetVersion(uint32_t version) { m_nVersion = version; }

    // Shared with the resource locate operations.
    // Whether a stream can be read: a memory stream always, a file stream when its file is open.
    static bool IsStreamOpen(vCStream* stream);
    // Reads a resource name at the stream's position: UTF-16 units up to the first CR LF, which must
    // end before chunkEnd. The stream is left just after the CR LF. 0; 16 when the chunk holds no
    // CR LF; 5 out of memory; or the failing read's result.
    [[nodiscard]] static int32_t ReadName(vCStream* stream, int64_t chunkEnd, vCString& name);

private:
    [[nodiscard]] int32_t IndexMemoryCopy(vCStream* copy, int64_t size);

    vCArray<vCResIndexEntry*> m_entries;
    uint32_t m_nVersion;
};
