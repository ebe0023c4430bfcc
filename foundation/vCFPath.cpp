/*
 * Edits and queries file paths by splitting the text into four parts and joining them again. The
 * setters fetch the text with GetEditablePath, split it with TakeApart, change one part, rebuild
 * it with BuildPath and store it through the virtual SetFullPath, so a derived class can control
 * both ends. The getters work on GetPath instead. The file type code lives beside the text: the
 * extension and type setters update it, and the type lookup falls back on it when the path has no
 * extension.
 */
#include <foundation/vCFPath.h>

#include <foundation/FileSystemOps.h>
#include <foundation/PathParts.h>
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>

namespace {

// The built-in kinds' extension and type code by id; ids 0 and 25 are the unknown kind.
void BuiltInType(int32_t typeId, vCString& extension, uint32_t& typeCode)
{
    // The unknown kind's answer is set first, so an id outside the built-in range or a failed
    // lookup leaves it standing.
    extension.Clear();
    typeCode = kTypeCodeUnknown;
    vCFileTypeInfo info;
    if (typeId >= kFileTypeFirstBuiltIn && typeId <= kFileTypeLastBuiltIn && GetFileTypeInfo(typeId, info) == 0) {
        extension = info.m_sExtension;
        typeCode = info.m_nTypeCode;
    }
}

struct PathParts {
    vCString root, folder, base, ext;
};

// Each part is read from the whole text on its own: /a/b.txt gives "/", "a/", "b" and ".txt".
PathParts TakeApart(const vCString& full)
{
    PathParts parts;
    GetPathRootPart(parts.root, full);
    GetPathFolderPart(parts.folder, full);
    GetPathBaseName(parts.base, full);
    GetPathExtension(parts.ext, full);
    return parts;
}

} // namespace

vCFPath::vCFPath(const vCString& path, int32_t kind, uint32_t fileType, uint32_t creator)
    : vCBasePath(kind)
    , m_nFileType(fileType)
    , m_nCreator(creator)
{
    // The base constructor takes only the kind. The text is stored directly because a virtual
    // setter called here would not reach a derived class's override.
    m_sPath = path;
}

vCFPath& vCFPath::Assign(const vCBasePath& other)
{
    if (this == &other)
        return *this;
    vCBasePath::Assign(other);
    // A source that is not a file path has no codes to give, so this object keeps its old ones,
    // although its kind and text have already been replaced.
    if (auto* file = dynamic_cast<const vCFPath*>(&other)) {
        m_nFileType = file->m_nFileType;
        m_nCreator = file->m_nCreator;
    }
    return *this;
}

void vCFPath::Clear()
{
    vCBasePath::Clear();
    m_nFileType = kTypeCodeUnknown;
    m_nCreator = kTypeCodeUnknown;
}

int32_t vCFPath::SetFullPath(const vCString& path)
{
    m_sPath = path;
    return kResultOK;
}

int32_t vCFPath::SetPathText(const vCString& path)
{
    return SetFullPath(path);
}

int32_t vCFPath::ReplacePart(Part part, const vCString& value)
{
    if (!IsValid())
        return kResultPathPartMissing;
    if (value.IsEmpty())
        return kResultBadArgument;
    vCString full;
    GetEditablePath(full);
    PathParts parts = TakeApart(full);
    switch (part) {
    case Part::Root:
        parts.root = value;
        break;
    case Part::Folder:
        parts.folder = value;
        break;
    case Part::BaseName:
        parts.base = value;
        break;
    }
    vCString rebuilt;
    BuildPath(rebuilt, parts.root, parts.folder, parts.base, parts.ext);
    // Testing before the store keeps the old path when the parts join to nothing.
    if (rebuilt.IsEmpty())
        return kResultBadArgument;
    return SetFullPath(rebuilt);
}

int32_t vCFPath::SetBaseName(const vCString& name)
{
    return ReplacePart(Part::BaseName, name);
}

int32_t vCFPath::SetFolderPart(const vCString& folder)
{
    return ReplacePart(Part::Folder, folder);
}

int32_t vCFPath::SetRootPart(const vCString& root)
{
    return ReplacePart(Part::Root, root);
}

int32_t vCFPath::SetExtensionPart(const vCString& ext, int32_t addIfMissing, uint32_t typeCode)
{
    if (!IsValid())
        return kResultPathPartMissing;
    if (ext.IsEmpty())
        return kResultBadArgument;
    vCString full;
    GetEditablePath(full);
    PathParts parts = TakeApart(full);
    // The code follows ext even when the name does not: with addIfMissing 0, /a/b keeps its text
    // but takes the type code of ext.
    m_nFileType = typeCode == kTypeCodeUnknown ? TypeCodeForExtension(ext) : typeCode;
    if (addIfMissing || !parts.ext.IsEmpty())
        parts.ext = ext;
    vCString rebuilt;
    BuildPath(rebuilt, parts.root, parts.folder, parts.base, parts.ext);
    if (rebuilt.IsEmpty())
        return kResultBadArgument;
    return SetFullPath(rebuilt);
}

int32_t vCFPath::SetFileType(int32_t typeId, int32_t addIfMissing, const vCString& ext, uint32_t typeCode)
{
    if (!IsValid())
        return kResultPathPartMissing;
    if (typeId < 0 || typeId > 25)
        typeId = 0;
    vCString full;
    GetEditablePath(full);
    PathParts parts = TakeApart(full);
    vCString builtInExt;
    uint32_t builtInCode = kTypeCodeUnknown;
    BuiltInType(typeId, builtInExt, builtInCode);
    if (!parts.ext.IsEmpty() || addIfMissing) {
        // The caller's ext wins over the built-in one. With typeId 0 and an empty ext the
        // candidate is empty, so an extension the path already has is dropped.
        const vCString& candidate = ext.IsEmpty() ? builtInExt : ext;
        // An extension that differs only in case stays as the file has it.
        if (parts.ext.CompareNoCase(candidate) != 0)
            parts.ext = candidate;
    }
    m_nFileType = typeCode != 0 ? typeCode : builtInCode;
    vCString rebuilt;
    BuildPath(rebuilt, parts.root, parts.folder, parts.base, parts.ext);
    if (rebuilt.IsEmpty())
        return kResultBadArgument;
    return SetFullPath(rebuilt);
}

void vCFPath::GetFolderPath(vCString& out) const
{
    vCString full;
    if (!PathForParts(*this, full, out))
        return;
    // A path that names a folder yields itself: its last component is a stand-in.
    if (EndsInFolderMark(full))
        (void)full.AppendChars(u"TEMP"); // short of memory, the folder's own name stands in
    // For /a/b/ the text is now /a/b/TEMP, whose folder is /a/b/ again.
    GetPathFolder(out, full);
}

void vCFPath::GetRootPart(vCString& out) const
{
    vCString full;
    GetPath(full);
    // An invalid object is parsed as an empty string, whatever text GetPath gave; the three
    // getters below do the same.
    GetPathRootPart(out, IsValid() ? full : vCString());
}

void vCFPath::GetBaseName(vCString& out) const
{
    vCString full;
    GetPath(full);
    GetPathBaseName(out, IsValid() ? full : vCString());
}

void vCFPath::GetExtension(vCString& out) const
{
    vCString full;
    GetPath(full);
    GetPathExtension(out, IsValid() ? full : vCString());
}

void vCFPath::GetFileName(vCString& out) const
{
    vCString full;
    GetPath(full);
    GetPathLastComponent(out, IsValid() ? full : vCString());
}

void vCFPath::GetFullPath(vCString& out) const
{
    GetPath(out);
}

int32_t vCFPath::IsInside(const vCBasePath& other) const
{
    vCString a;
    vCString b;
    GetPath(a);
    other.GetPath(b);
    if (b.IsEmpty())
        return 0;
    a.MakeUpper();
    b.MakeUpper();
    int32_t n = b.Length();
    // Equal paths stop here, since a path is not inside itself. The length test also keeps a[n]
    // below within the text.
    if (n >= a.Length() || !(a.Left(n) == b))
        return 0;
    // The prefix must end at a separator: /docs/abc does not lie inside /docs/ab.
    return b[n - 1] == u'/' || a[n] == u'/' ? 1 : 0;
}

void vCFPath::GetPathBelow(vCString& out, const vCBasePath& other) const
{
    vCString full;
    vCString prefix;
    GetPath(full);
    other.GetPath(prefix);
    // Only lengths count, and a separator is not skipped: /docs/ab/x below /docs/ab gives "/x",
    // but below /docs/ab/ it gives "x".
    if (prefix.Length() < full.Length())
        out = full.Mid(prefix.Length(), full.Length() - prefix.Length());
    else
        out.Clear();
}

int32_t vCFPath::GetFolderRef(vCBasePath& folder) const
{
    vCString path;
    GetFolderPath(path);
    return folder.SetPath(path);
}

int32_t vCFPath::RegisteredTypeID(int32_t group) const
{
    if (!IsValid())
        return 0;
    vCString full;
    vCString ext;
    GetPath(full);
    GetPathExtension(ext, full);
    // An extension settles the answer alone: when its lookup finds no kind, the type code is not
    // tried as a second choice.
    if (!ext.IsEmpty())
        return group == 1 ? FindTypeIDByExtension1(ext) : FindTypeIDByExtension2(ext);
    if (m_nFileType == kTypeCodeUnknown)
        return 0;
    vCFileTypeInfo info;
    for (int32_t id = kFileTypeFirstBuiltIn; id <= kFileTypeLastBuiltIn; ++id) {
        if (GetFileTypeInfo(id, info) == 0 && info.m_nTypeCode == m_nFileType)
            return id;
    }
    return 0;
}

int32_t vCFPath::GetRegisteredTypeID1() const
{
    return RegisteredTypeID(1);
}

int32_t vCFPath::GetRegisteredTypeID2() const
{
    return RegisteredTypeID(2);
}

int32_t vCFPath::Delete() const
{
    vCString full;
    GetFullPath(full);
    return DeletePathString(full);
}

int32_t vCFPath::CopyTo(const vCBasePath& destination, int32_t noOverwrite) const
{
    vCString source;
    vCString target;
    GetFullPath(source);
    destination.GetPath(target);
    return CopyFileAtPath(source, target, noOverwrite) ? kResultOK : kResultBadArgument;
}

int32_t vCFPath::MoveTo(const vCBasePath& destination) const
{
    vCString source;
    vCString target;
    GetFullPath(source);
    destination.GetPath(target);
    return MoveFileAtPath(source, target) ? kResultOK : kResultBadArgument;
}

uint32_t TypeCodeForExtension(const vCString& ext)
{
    // Key and candidate are both brought to upper case with a leading '.', so "ptg" and ".Ptg" are
    // each looked up as ".PTG".
    vCString key;
    if (ext.IsEmpty() || ext[0] != u'.')
        key = u".";
    key += ext;
    key.MakeUpper();
    vCFileTypeInfo info;
    for (int32_t id = kFileTypeFirstBuiltIn; id <= kFileTypeLastBuiltIn; ++id) {
        if (GetFileTypeInfo(id, info) != 0 || info.m_sExtension.IsEmpty())
            continue;
        vCString candidate = info.m_sExtension;
        candidate.MakeUpper();
        if (candidate == key)
            return info.m_nTypeCode;
    }
    return kTypeCodeUnknown;
}
