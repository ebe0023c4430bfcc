#pragma once

#include <foundation/vCResIndex.h>

#include <cstdint>

class vCFile;
class vCResourceObject;
class vCStream;
class vCString;

// A resource file (".vrf") opened for the life of its owner: the stream over the file and the index
// built from it once, when it is attached. Resources are found by type tag and ID or by type tag and
// name: the index gives the chunk's offset at once, and the locate scan then checks the chunk and
// leaves the stream at its payload, where the resource class reads it.
//
// The locate scans also work without an index, on any stream holding a resource file: they start at
// the stream's position, so resources loaded in file order are found without going back, and go round
// to the start of the file once; a resource that is not in the file gives 22. Every chunk header is
// checked against the file's size before it is used, and a name must end with CR LF inside its chunk.
//
// Threads: main thread only (resource files belong to the interface); no locks.
// Ownership: owned by the application object (one for its resources, one for the command-id
// resources). A file opened by path belongs to this object; an attached stream stays its caller's and
// must outlive the attachment.
class CResourceFile {
public:
    CResourceFile() = default;
    ~CResourceFile() { Close(); }
    CResourceFile(const CResourceFile&) = delete;
    CResourceFile& operator=(const CResourceFile&) = delete;

    // Opens the resource file at a full path read-only, keeps the file stream and indexes it. Any
    // earlier stream and index are dropped first. 14 when the file cannot be opened, 6 for an empty
    // path, 5 out of memory, otherwise as Attach; on failure nothing stays open.
    [[nodiscard]] int32_t Open(const vCString& path);
    // Indexes a stream that holds a resource file (a file stream or a memory copy) and keeps it. Any
    // earlier stream and index are dropped first. A file that cannot be indexed is refused whole: the
    // result is the index's (6, 5, 10, 16 or the failing read's result) and nothing stays attached.
    [[nodiscard]] int32_t Attach(vCStream* stream);
    // Drops the stream (closing the file that Open opened) and empties the index.
    void Close();

    vCStream* Stream() const { return m_pStream; }
    const vCResIndex& Index() const { return m_index; }
    // The version of the last 'vers' chunk, or 1 when the file has none.
    uint32_t GetVersion() const { return m_index.GetVersion(); }

    // Finds the chunk of that type and ID (or name) through the index and leaves the stream at its
    // payload, with the object's ID and name set from the chunk. 0; 17 with no stream attached; 22
    // when the file holds no such resource; 16 for a damaged chunk; or the stream's own result.
    [[nodiscard]] int32_t LocateByID(vCResourceObject* object, uint32_t type, uint32_t id);
    [[nodiscard]] int32_t LocateByName(vCResourceObject* object, uint32_t type, const vCString& name);

    // The scans over a stream holding a resource file, without an index. LocateByID sets the object's
    // ID and its name (the chunk's); LocateByName sets the object's ID from the chunk and its name to
    // the name asked for. 6 for a null stream or object, 17 for a stream that is not open, otherwise
    // as above; after a failure the stream is wherever the scan stopped.
    [[nodiscard]] static int32_t LocateByID(vCStream* stream, uint32_t type, uint32_t id, vCResourceObject* object);
    [[nodiscard]] static int32_t LocateByName(
        vCStream* stream, uint32_t type, const vCString& name, vCResourceObject* object);

private:
    vCStream* m_pStream { nullptr };
    // The file stream that Open made, or null for an attached stream.
    vCFile* m_pFile { nullptr };
    vCResIndex m_index { 1 };
};
