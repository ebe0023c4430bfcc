#pragma once

#include <foundation/vCBasePath.h>
#include <foundation/vCFileTypeInfo.h>

#include <cstdint>

// A file path: the path text with the file's four-character type and creator codes ('????' when
// unknown). The path comes apart into four consecutive parts, each of which can be replaced on its own:
//   root part  the first component             "/"              "Resources"
//   folder     between root and last component  "var/docs/Art/"  "/Brushes/"
//   base name  the last component less its ext  "Sunset"         "Oil"
//   extension  with its leading '.'             ".ptg"           ".png"
// for /var/docs/Art/Sunset.ptg and Resources/Brushes/Oil.png. Every getter and part setter works on
// GetPath, so on a relative path it sees the resolved full path.
// Exists only as the base of vCFRef and vCFRelative; its constructor is their common body.
// Threads: one thread uses a path object at a time; no lock. Owned by value by its holder.
class vCFPath : public vCBasePath {
public:
    vCFPath(const vCFPath& other) = default;
    vCFPath& operator=(const vCFPath& other) = default;
    ~vCFPath() override = default;

    // As vCBasePath::Assign, and fileType and creator are copied when other is a file path.
    vCFPath& Assign(const vCBasePath& other);

    // Also resets both codes to '????'.
    void Clear() override;

    // Store the text unchanged; 0.
    [[nodiscard]] virtual int32_t SetFullPath(const vCString& path);
    [[nodiscard]] virtual int32_t SetPathText(const vCString& path);
    // Replace one part and store the rebuilt path: 0, 8 on an empty path, 6 for an empty value or an
    // empty rebuilt path. Nothing changes on failure.
    [[nodiscard]] virtual int32_t SetBaseName(const vCString& name);
    [[nodiscard]] virtual int32_t SetFolderPart(const vCString& folder);
    [[nodiscard]] virtual int32_t SetRootPart(const vCString& root);
    // Replaces the extension by ext (added only with addIfMissing when the path has none) and sets the
    // file type to typeCode, or with '????' to the built-in type code of ext. The file type is set
    // even when the rebuild then fails. 0, 8 on an empty path, 6 for an empty ext.
    [[nodiscard]] virtual int32_t SetExtensionPart(const vCString& ext, int32_t addIfMissing, uint32_t typeCode);
    // Gives the path the extension ext, or with an empty ext the built-in extension of typeId (ids
    // outside 0..25 count as 0); an extension equal to it ignoring case is kept with its own case. A
    // path without extension gets one only with addIfMissing. fileType = typeCode, or with 0 the
    // built-in type code of typeId. 0, 8 on an empty path, 6 for an empty rebuilt path.
    [[nodiscard]] virtual int32_t SetFileType(
        int32_t typeId, int32_t addIfMissing, const vCString& ext, uint32_t typeCode);
    // The folder holding the path, ending with '/' (a path that ends with '/' gives itself): /a/b/c.txt
    // and /a/b/ give /a/b/; c.txt gives "".
    virtual void GetFolderPath(vCString& out) const;
    virtual void GetRootPart(vCString& out) const;
    virtual void GetBaseName(vCString& out) const;
    // With its leading '.'; empty when there is none.
    virtual void GetExtension(vCString& out) const;
    // The last component: base name and extension.
    virtual void GetFileName(vCString& out) const;
    // The result of GetPath.
    virtual void GetFullPath(vCString& out) const;
    // 1 when this path lies below other's, ignoring case: other's full path is a strict prefix of this
    // one and the prefix ends at a separator (/docs/ab/x is inside /docs/ab and /docs/ab/, /docs/abc is
    // not inside /docs/ab). An empty other contains nothing. Else 0.
    virtual int32_t IsInside(const vCBasePath& other) const;
    // This full path without as many leading characters as other's full path has, when other's is
    // shorter; else empty. No prefix test: ask IsInside first.
    virtual void GetPathBelow(vCString& out, const vCBasePath& other) const;

    // Sets the folder object (normally a vCFolderRef) to GetFolderPath through its SetPath; that result.
    [[nodiscard]] int32_t GetFolderRef(vCBasePath& folder) const;
    // The type id of the path's extension (registered group 1, respectively 2, before the built-in
    // kinds); without an extension the lowest built-in id with this file's type code, or 0.
    int32_t GetRegisteredTypeID1() const;
    int32_t GetRegisteredTypeID2() const;

    // Removes what is at the path (a file, or a folder with everything in it): 0 when nothing is there
    // afterwards, 16 when the removal fails, 6 for an empty path.
    [[nodiscard]] int32_t Delete() const;
    // Copies the file (or folder) to destination, which must not exist yet: 0, or 6 when the source is
    // missing, the target exists (whatever noOverwrite says) or the copy fails.
    [[nodiscard]] int32_t CopyTo(const vCBasePath& destination, int32_t noOverwrite) const;
    // Moves or renames; never replaces: 0, or 6 when the source is missing, the target exists or the
    // move fails (both stay as they were).
    [[nodiscard]] int32_t MoveTo(const vCBasePath& destination) const;

    uint32_t GetFileTypeCode() const { return m_nFileType; }
    uint32_t GetCreatorCode() const { return m_nCreator; }
    void SetFileTypeCode(uint32_t code) { m_nFileType = code; }
    void SetCreatorCode(uint32_t code) { m_nCreator = code; }

protected:
    vCFPath(const vCString& path, int32_t kind, uint32_t fileType, uint32_t creator);

    // The text the part setters take apart and store again through SetFullPath: the full path here.
    virtual void GetEditablePath(vCString& out) const { GetPath(out); }

    uint32_t m_nFileType { kTypeCodeUnknown };
    uint32_t m_nCreator { kTypeCodeUnknown };

private:
    enum class Part { Root, Folder, BaseName };
    [[nodiscard]] int32_t ReplacePart(Part part, const vCString& value);
    int32_t RegisteredTypeID(int32_t group) const;
};

// The built-in type code of the first built-in kind whose extension equals ext ignoring case ('.' put
// in front when missing); '????' when none does.
uint32_t TypeCodeForExtension(const vCString& ext);
