#pragma once

#include <foundation/vCBaseObject.h>
#include <foundation/vCString.h>

#include <cstdint>

// The root of the path family: a kind and one path text in which '/' is the only separator. The
// derived classes say what the text means (a file path, a path relative to a base folder, a folder)
// and answer whether something exists there.
// Threads: one thread uses a path object at a time; there is no lock. Owned by value by whoever holds
// it, or created on the heap (PXNew) by operations that hand out references and deleted by the caller
// (PXDelete).
class vCBasePath : public vCBaseObject {
public:
    // What the object is; set by the constructors and copied by Assign.
    enum : int32_t {
        kKindBasePath = 0,
        kKindFilePath = 1, // vCFPath
        kKindFileRef = 2, // vCFRef
        kKindRelative = 3, // vCFRelative
        kKindFolderRef = 4, // vCFolderRef
    };

    vCBasePath() = default;
    vCBasePath(const vCBasePath& other) { Assign(other); }
    vCBasePath& operator=(const vCBasePath& other) { return Assign(other); }
    virtual ~vCBasePath() = default;

    // kind = other's kind and path = other.GetPath(): a relative source gives its resolved path.
    vCBasePath& Assign(const vCBasePath& other);

    // 1 when the stored path is not empty, else 0.
    virtual int32_t IsValid() const;
    // Empties the path (its buffer is kept).
    virtual void Clear();
    // Whether something exists at the path; always 0 for the bare base.
    virtual int32_t Exists() const;
    // Creates what the path names; 10 (unsupported) for everything but folders.
    [[nodiscard]] virtual int32_t Create();
    // Stores the text; 0.
    [[nodiscard]] virtual int32_t SetPath(const vCString& path);
    // The path as the object understands it (the resolved full path for a relative path).
    virtual void GetPath(vCString& out) const;

    // The last component of the path, without one trailing '/' and without its extension: /docs/My
    // Folder/ gives "My Folder", /docs/Set.old/ gives "Set". Empty for an invalid path.
    void GetName(vCString& out) const;

    int32_t GetKind() const { return m_nKind; }
    // The text exactly as stored (for a relative path: the text below its base folder).
    const vCString& GetStoredPath() const { return m_sPath; }

protected:
    explicit vCBasePath(int32_t kind)
        : m_nKind(kind)
    {
    }

    int32_t m_nKind { kKindBasePath };
    vCString m_sPath;
};
