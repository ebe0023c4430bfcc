/*
 * Implements the plain file reference and the ways to set it from a file URL or an outside path.
 * SetFromURL builds the list of allowed folders, URLPathBytes or ToHostPath turns the text into
 * host bytes, and SetFromHostPathWithin makes the decision for both routes. That last step stores
 * a path only when the resolved file lies in one of the folders; a refusal leaves the former path
 * in place. SetPath and SetFullPath store their text without these checks.
 */
#include <foundation/vCFRef.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFolderRef.h>

#include <host/HostFileSystem.h>
#include <host/HostFolders.h>
#include <host/HostText.h>

#include <string>
#include <string_view>

namespace {

int HexValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

// Only text is folded, and only for ASCII letters, so prefix must be given in lower case.
bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char16_t ch = text[i];
        if (ch >= u'A' && ch <= u'Z')
            ch = static_cast<char16_t>(ch - u'A' + u'a');
        if (ch != prefix[i])
            return false;
    }
    return true;
}

// The path of a file URL, its percent escapes decoded to bytes: file:///a/b, file://localhost/a/b and
// file:/a/b give /a/b; a query or fragment is dropped. False for another scheme or host, a bad escape,
// or a URL text that is not plain ASCII.
bool URLPathBytes(std::u16string_view url, std::string& bytes)
{
    if (!StartsWithNoCase(url, u"file:"))
        return false;
    std::u16string_view rest = url.substr(5);
    if (rest.substr(0, 2) == u"//") {
        rest.remove_prefix(2);
        size_t slash = rest.find(u'/');
        if (slash == std::u16string_view::npos)
            return false;
        std::u16string_view host = rest.substr(0, slash);
        if (!host.empty() && !StartsWithNoCase(host, u"localhost"))
            return false;
        // The prefix test also accepts longer names such as localhost2. "localhost" has 9
        // characters, so the length limit turns those away.
        if (host.size() > 9)
            return false;
        rest.remove_prefix(slash);
    }
    size_t end = rest.find_first_of(u"?#");
    if (end != std::u16string_view::npos)
        rest = rest.substr(0, end);
    bytes.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        char16_t ch = rest[i];
        if (ch == u'%') {
            // Both digits must lie within the text: "%41" at the end passes with i + 2 one below
            // the size, while "%4" gives -1 and fails.
            int high = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
            int low = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
            if (high < 0 || low < 0)
                return false;
            // An escape yields one byte, not one character: %C3 gives 12 * 16 + 3 = 195, and a
            // following %A9 completes a two-byte UTF-8 character. Whether the bytes form valid
            // UTF-8 is tested later, in SetFromHostPathWithin.
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (ch < 0x80) {
            bytes += static_cast<char>(ch);
        } else {
            return false;
        }
    }
    return true;
}

// An absolute path without NUL and without "." or ".." components.
bool IsPlainAbsolutePath(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    // The last component sets end to the size and start to one past it, which ends the loop.
    // /a/../b is refused at its third component, after "" and "a".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string_view component(path.data() + start, end - start);
        if (component == "." || component == "..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

vCFRef::vCFRef()
    : vCFPath(vCString(), kKindFileRef, kTypeCodeUnknown, kTypeCodeUnknown)
{
}

vCFRef::vCFRef(const vCString& path)
    : vCFPath(path, kKindFileRef, kTypeCodeUnknown, kTypeCodeUnknown)
{
}

int32_t vCFRef::Exists() const
{
    return FileRefExists(*this);
}

int32_t vCFRef::SetPath(const vCString& path)
{
    m_sPath = path;
    return kResultOK;
}

int32_t vCFRef::SetFullPath(const vCString& path)
{
    m_sPath = path;
    return kResultOK;
}

int32_t vCFRef::SetFromURL(const vCString& url)
{
    // Files handed over by other applications arrive in the documents folder or a temporary folder;
    // nothing else is opened from a URL.
    vCFolderRef documents;
    vCFolderRef temporary;
    (void)GetDocumentsFolderPath(documents); // no documents folder leaves an empty ref that allows nothing
    std::string temporaryPath = host::SpecialFolderPath(host::SpecialFolder::Temporary);
    if (!temporaryPath.empty()) {
        vCString text;
        FromHostPath(temporaryPath, text);
        (void)temporary.SetPath(text); // an unusable path leaves an empty ref that allows nothing
    }
    vCArray<vCFolderRef*> allowed;
    // The array holds pointers to the two local folders, which live until the call below has
    // returned.
    if (allowed.Add(&documents) || allowed.Add(&temporary))
        return kResultOutOfMemory;
    return SetFromURLWithin(url, allowed);
}

int32_t vCFRef::SetFromURLRef(const vCString& url)
{
    return SetFromURL(url);
}

int32_t vCFRef::SetFromURLWithin(const vCString& url, const vCArray<vCFolderRef*>& allowedFolders)
{
    std::string path;
    if (!URLPathBytes(url.View(), path))
        return kResultBadArgument;
    return SetFromHostPathWithin(path, allowedFolders);
}

int32_t vCFRef::SetFromPathWithin(const vCString& path, const vCArray<vCFolderRef*>& allowedFolders)
{
    std::string bytes;
    if (!ToHostPath(path, bytes))
        return kResultBadArgument;
    return SetFromHostPathWithin(bytes, allowedFolders);
}

int32_t vCFRef::SetFromHostPathWithin(const std::string& path, const vCArray<vCFolderRef*>& allowedFolders)
{
    // This runs on decoded bytes, so a ".." written as %2e%2e or a NUL written as %00 is caught
    // too.
    if (!IsPlainAbsolutePath(path))
        return kResultBadArgument;
    std::u16string decoded;
    if (!host::UTF8ToUTF16Strict(path, decoded))
        return kResultBadArgument;
    // The file itself, with every link resolved, must be a regular file inside an allowed folder.
    std::string canonical;
    if (host::CanonicalPath(path, canonical) != host::HostError::None || !host::IsRegularFile(canonical))
        return kResultBadArgument;
    // A null entry, an empty ref or a folder that cannot be resolved is skipped and the others
    // still count; an empty list refuses every file.
    for (const vCFolderRef* folder : allowedFolders) {
        std::string folderPath;
        std::string canonicalFolder;
        if (!folder || !ToHostPath(folder->GetStoredPath(), folderPath)
            || host::CanonicalPath(folderPath, canonicalFolder) != host::HostError::None
            || !host::IsFolder(canonicalFolder))
            continue;
        // The closing '/' makes the prefix end at a component: /docs/ matches /docs/x but not
        // /docs2/x. The root already ends with one.
        if (canonicalFolder != "/")
            canonicalFolder += '/';
        // Bytes are compared exactly, so case matters here, unlike in IsInside.
        if (canonical.size() > canonicalFolder.size()
            && canonical.compare(0, canonicalFolder.size(), canonicalFolder) == 0) {
            vCString stored;
            // The resolved path is stored, not the one passed in, so the reference names the same
            // path that was tested. The type and creator codes stay as they were.
            FromHostPath(canonical, stored);
            m_sPath = stored;
            return kResultOK;
        }
    }
    return kResultBadArgument;
}
