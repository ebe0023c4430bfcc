#include <foundation/vCFolderRef.h>

#include <foundation/FileSystemOps.h>
#include <foundation/PathStrings.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>

#include <host/HostAtomicFile.h>
#include <host/HostFile.h>
#include <host/HostFileSystem.h>

#include <string>

namespace {

// Files are copied in pieces of this size through one buffer.
constexpr size_t kCopyPieceSize = 262144;

bool EndsWithSlash(const vCString& text)
{
    return text.Length() > 0 && text[text.Length() - 1] == u'/';
}

// The text with one trailing '/' removed (the root keeps it).
vCString WithoutTrailingSlash(const vCString& text)
{
    vCString result = text;
    if (result.Length() > 1 && EndsWithSlash(result))
        result.Delete(result.Length() - 1, 1);
    return result;
}

// The absolute path with links resolved as far as the path exists, the rest appended as written;
// empty when no part of it exists.
std::string ResolvedHostPath(const std::string& path)
{
    std::string head = path;
    std::string tail;
    for (;;) {
        std::string canonical;
        if (host::CanonicalPath(head, canonical) == host::HostError::None) {
            if (tail.empty())
                return canonical;
            return canonical == "/" ? "/" + tail : canonical + "/" + tail;
        }
        size_t end = head.find_last_not_of('/');
        size_t slash = end == std::string::npos ? std::string::npos : head.find_last_of('/', end);
        if (slash == std::string::npos)
            return {};
        std::string last = head.substr(slash + 1, end - slash);
        tail = tail.empty() ? last : last + "/" + tail;
        head = slash == 0 ? std::string("/") : head.substr(0, slash);
    }
}

// The destination folder is the source or lies inside it: a copy would feed on itself.
bool IsSameOrInside(const vCString& destination, const vCString& source)
{
    std::string dest;
    std::string src;
    if (!ToHostPath(destination, dest) || !ToHostPath(source, src))
        return true;
    dest = ResolvedHostPath(dest);
    src = ResolvedHostPath(src);
    if (dest.empty() || src.empty())
        return true;
    if (src == "/")
        return true;
    return dest == src || dest.compare(0, src.size() + 1, src + "/") == 0;
}

// Copies the file at source over target through the shared atomic write: the target is replaced only
// by a complete, synced copy, and keeps its old contents when the copy fails. 0 or 6.
int32_t CopyFileReplacing(const vCString& source, const vCString& target)
{
    std::string from;
    std::string to;
    if (!ToHostPath(source, from) || !ToHostPath(target, to))
        return kResultBadArgument;
    host::HostFile in;
    if (in.Open(from, host::HostFileAccess::Read, host::HostFileCreation::OpenExisting) != host::HostError::None)
        return kResultBadArgument;
    host::AtomicFileWrite write;
    host::HostFile out;
    if (write.Begin(to, out) != host::HostError::None)
        return kResultBadArgument;
    std::string buffer(kCopyPieceSize, '\0');
    for (;;) {
        size_t got = 0;
        if (in.Read(buffer.data(), buffer.size(), got) != host::HostError::None) {
            write.Abandon(out);
            return kResultBadArgument;
        }
        if (got == 0)
            break;
        if (out.Write(buffer.data(), got) != host::HostError::None) {
            write.Abandon(out);
            return kResultBadArgument;
        }
    }
    return write.Commit(out) == host::HostError::None ? kResultOK : kResultBadArgument;
}

// The name holds an empty, "." or ".." component once its separators are converted.
bool HasUnsafeComponent(const vCString& name)
{
    vCString text = name;
    ConvertPathSeparators(text);
    std::u16string_view view = text.View();
    size_t start = 0;
    while (start <= view.size()) {
        size_t end = view.find(u'/', start);
        if (end == std::u16string_view::npos)
            end = view.size();
        std::u16string_view component = view.substr(start, end - start);
        if (component == u"." || component == u"..")
            return true;
        start = end + 1;
    }
    return view.empty();
}

// The entries of the folder stored as path (':' read as '/'), into names and flags (1 for a
// sub-folder), and the folder's path ending in exactly one '/'. kResultOK with listed false when the
// folder cannot be listed (there is nothing to go through); 5 when the slash cannot be added.
int32_t ListStoredFolder(
    const vCString& path, vCString& folder, vCArray<vCString>& names, vCArray<int32_t>& flags, bool& listed)
{
    folder = path;
    folder.ReplaceChar(u':', u'/');
    listed = ListFolderAtPath(folder, names, flags);
    if (listed && !EndsWithSlash(folder) && folder.AppendChars(u"/"))
        return kResultOutOfMemory;
    return kResultOK;
}

// A new reference to component in the folder at folderPath (a '/' put between them unless the path
// ends in one), or null without memory.
vCFRef* NewRefBelow(const vCString& folderPath, const vCString& component)
{
    vCFRef* ref = PXNew<vCFRef>();
    if (!ref)
        return nullptr;
    vCString full = folderPath;
    if (!EndsWithSlash(full))
        (void)full.AppendChars(u"/"); // as with +=, like the line below
    full += component;
    (void)ref->SetFullPath(full); // a file reference stores the text as it is and cannot fail
    return ref;
}

} // namespace

vCFolderRef::vCFolderRef()
    : vCBasePath(kKindFolderRef)
{
}

vCFolderRef::vCFolderRef(const vCString& path)
    : vCBasePath(kKindFolderRef)
{
    m_sPath = path;
}

int32_t vCFolderRef::Exists() const
{
    return FolderRefExists(*this);
}

int32_t vCFolderRef::SetPath(const vCString& path)
{
    if (path.IsEmpty()) {
        // An empty text names no folder; made "/" it would turn a later delete on the root.
        m_sPath.Clear();
        return kResultBadArgument;
    }
    vCString text = path;
    ConvertPathSeparators(text);
    if (!EndsWithSlash(text) && text.AppendChars(u"/"))
        return kResultOutOfMemory;
    m_sPath = text;
    return kResultOK;
}

int32_t vCFolderRef::GetParent(vCFolderRef& out) const
{
    vCString parent;
    DeleteLastPathComponent(parent, m_sPath);
    if (parent.IsEmpty() || parent.Length() > m_sPath.Length() - 2)
        return kResultNotFound;
    return out.SetPath(parent) == kResultOK ? kResultOK : kResultNotFound;
}

int32_t vCFolderRef::Create()
{
    if (!IsValid())
        return kResultBadArgument;
    vCString path = WithoutTrailingSlash(m_sPath);
    std::string host;
    if (!ToHostPath(path, host))
        return kResultCreateFailure;
    if (host::IsFolder(host))
        return kResultOK;
    if (host::Exists(host))
        return kResultCreateFailure; // a file is in the way
    vCFolderRef parent;
    if (int32_t result = GetParent(parent))
        return result;
    // A parent that cannot be made shows as this folder's failure below.
    (void)parent.Create();
    if (!CreateFolderAtPath(path) || !host::IsFolder(host))
        return kResultCreateFailure;
    return kResultOK;
}

int32_t vCFolderRef::SetFromAppRelative(const vCString& relative, int32_t baseSelector)
{
    vCString base;
    if (baseSelector == 0)
        GetAppBaseFolder(base);
    else
        GetAppAltBaseFolder(base);
    vCString text = relative;
    ConvertPathSeparators(text);
    if (!EndsWithSlash(text) && text.AppendChars(u"/"))
        return kResultOutOfMemory;
    if (text[0] == u'/' && EndsWithSlash(base))
        base.Delete(base.Length() - 1, 1);
    base += text;
    return SetPath(base);
}

int32_t vCFolderRef::AppendComponent(const vCString& name)
{
    if (name.IsEmpty())
        return kResultOK;
    vCString component = name;
    component.Trim(u":");
    ConvertPathSeparators(component);
    vCString full;
    AppendPathComponent(full, component, m_sPath);
    return SetPath(full);
}

vCFRef* vCFolderRef::NewFileRef(const vCString& name) const
{
    vCString component = name;
    ConvertPathSeparators(component);
    return NewRefBelow(m_sPath, component);
}

vCFolderRef* vCFolderRef::NewSubFolder(const vCString& name) const
{
    if (!IsValid())
        return nullptr;
    vCFolderRef* folder = PXNew<vCFolderRef>();
    if (!folder)
        return nullptr;
    if (folder->SetPath(vCString::Concat(m_sPath, name)) != kResultOK) {
        PXDelete(folder);
        return nullptr;
    }
    return folder;
}

vCFRef* vCFolderRef::NewFileRefForName(const vCString& outsideName) const
{
    vCString component;
    if (!IsValid() || MakeComponentName(outsideName, component) != kResultOK)
        return nullptr;
    return NewRefBelow(m_sPath, component);
}

vCFolderRef* vCFolderRef::NewSubFolderForName(const vCString& outsideName) const
{
    vCString component;
    if (!IsValid() || MakeComponentName(outsideName, component) != kResultOK)
        return nullptr;
    vCString full = m_sPath;
    if (!EndsWithSlash(full))
        (void)full.AppendChars(u"/"); // as with +=, like the line below
    full += component;
    (void)full.AppendChars(u"/");
    // The constructor keeps the text as it is: the component holds no separator to convert.
    return PXNew<vCFolderRef>(full);
}

void vCFolderRef::MakeFileRef(const vCString& name, vCFPath& file) const
{
    (void)file.SetFullPath(vCString::Concat(m_sPath, name)); // a path object stores the text as it is
}

int32_t vCFolderRef::ShowInSystem() const
{
    return ShowFolderAtPath(m_sPath, vCString());
}

int32_t vCFolderRef::List(vCArray<vCFRef*>* files, vCArray<vCFolderRef*>* folders) const
{
    vCString folderPath;
    vCArray<vCString> names;
    vCArray<int32_t> flags;
    bool listed = false;
    // Entries are joined to the folder with exactly one '/', also for a folder constructed without its
    // trailing one. Names are used as the file system has them, never split at ':' or '\'.
    if (int32_t result = ListStoredFolder(m_sPath, folderPath, names, flags, listed); result || !listed)
        return result;
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        vCString full = vCString::Concat(folderPath, names[i]);
        if (flags[i] && folders) {
            if (full.AppendChars(u"/"))
                return kResultOutOfMemory;
            vCFolderRef* folder = PXNew<vCFolderRef>(full);
            if (folder && folders->Add(folder))
                PXDelete(folder);
        } else if (files) {
            vCFRef* file = PXNew<vCFRef>();
            if (!file)
                continue;
            (void)file->SetFullPath(full); // a file reference stores the text as it is and cannot fail
            if (files->Add(file))
                PXDelete(file);
        }
    }
    return kResultOK;
}

int32_t vCFolderRef::CopyTreeTo(const vCFolderRef& destination, int32_t recurse) const
{
    if (!IsValid())
        return kResultFailure;
    if (!Exists())
        return kResultOK;
    // An empty destination is no folder (never the root), and copying into the source itself would
    // feed on what it copies.
    if (!destination.IsValid() || IsSameOrInside(destination.GetStoredPath(), m_sPath))
        return kResultBadArgument;
    vCString sourceFolder;
    vCArray<vCString> names;
    vCArray<int32_t> flags;
    bool listed = false;
    if (int32_t result = ListStoredFolder(m_sPath, sourceFolder, names, flags, listed); result || !listed)
        return result;
    vCString targetFolder = destination.GetStoredPath();
    if (!EndsWithSlash(targetFolder) && targetFolder.AppendChars(u"/"))
        return kResultOutOfMemory;
    // Names are used as the file system has them, never split at ':' or '\'.
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        if (flags[i])
            continue;
        int32_t result
            = CopyFileReplacing(vCString::Concat(sourceFolder, names[i]), vCString::Concat(targetFolder, names[i]));
        if (result)
            return result;
    }
    if (!recurse)
        return kResultOK;
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        if (!flags[i])
            continue;
        // A sub-folder keeps its whole name: Set.old is copied to Set.old.
        vCString sourcePath = vCString::Concat(sourceFolder, names[i]);
        vCString targetPath = vCString::Concat(targetFolder, names[i]);
        if (sourcePath.AppendChars(u"/") || targetPath.AppendChars(u"/"))
            return kResultOutOfMemory;
        vCFolderRef source(sourcePath);
        vCFolderRef target(targetPath);
        if (int32_t result = target.Create())
            return result;
        if (int32_t result = source.CopyTreeTo(target, 1))
            return result;
    }
    return kResultOK;
}

int32_t vCFolderRef::Delete() const
{
    if (!IsValid())
        return kResultBadArgument;
    vCString path = WithoutTrailingSlash(m_sPath);
    DeleteAtPath(path);
    return FileExistsAtPath(path) ? kResultEndOfData : kResultOK;
}

int32_t vCFolderRef::DeleteFileNamed(const vCString& name) const
{
    if (!IsValid())
        return kResultBadArgument;
    if (HasUnsafeComponent(name))
        return kResultEndOfData;
    vCFRef* file = NewFileRef(name);
    if (!file)
        return kResultEndOfData;
    int32_t result = file->Delete() == kResultOK ? kResultOK : kResultEndOfData;
    PXDelete(file);
    return result;
}
