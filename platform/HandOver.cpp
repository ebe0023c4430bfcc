/*
 * Copies a painting file from elsewhere on the disk into a given folder and words what is said
 * about it afterwards. A caller turns the URL or path into a plain path with SourcePath and hands
 * that to TakeIn, then builds a refusal text from the code or a note from five string table
 * fields. TakeIn checks the folder, the extension and the file itself before it picks a name, so
 * those refusals come before anything is copied. The functions share nothing but a constant set of
 * blanks; whether a name is free is asked of the file system.
 */
#include <platform/HandOver.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCStringTable.h>

#include <cstdio>

namespace handover {

namespace {

    const vCString& Blanks()
    {
        static const vCString blanks(u" \t\r\n");
        return blanks;
    }

    bool EndsWithNoCase(const vCString& text, const vCString& end)
    {
        return text.Length() >= end.Length() && text.Right(end.Length()).CompareNoCase(end) == 0;
    }

    bool StartsWith(const vCString& text, const vCString& start)
    {
        return text.Length() >= start.Length() && text.Left(start.Length()) == start;
    }

    vCString Field(const vCStringTable& table, uint32_t id, int32_t field)
    {
        vCString out;
        vCStringTable::GetString(out, table, id, field);
        return out;
    }

} // namespace

vCString FileName(const vCString& path)
{
    // Without a slash the index stays -1, so Mid starts at 0 and the whole text is the name; a
    // path ending in a slash gives an empty name.
    int32_t slash = -1;
    for (int32_t i = 0; i < path.Length(); ++i) {
        if (path[i] == u'/')
            slash = i;
    }
    return path.Mid(slash + 1, path.Length() - slash - 1);
}

vCString BaseName(const vCString& path)
{
    vCString name = FileName(path);
    // The search runs from the end and stops before index 0: "a.b.ptg" gives "a.b", while ".ptg"
    // has its only dot in front and stays whole.
    for (int32_t i = name.Length() - 1; i > 0; --i) {
        if (name[i] == u'.')
            return name.Left(i);
    }
    return name;
}

vCString SourcePath(const vCString& urlOrPath)
{
    if (StartsWith(urlOrPath, vCString(u"file:"))) {
        vCFRef ref;
        if (ref.SetFromURL(urlOrPath) != kResultOK)
            return vCString();
        vCString path;
        ref.GetPath(path);
        return path;
    }
    if (urlOrPath.IsEmpty() || urlOrPath[0] != u'/')
        return vCString();
    return urlOrPath;
}

vCString MakeUniquePaintingName(const vCString& name, const vCString& folder)
{
    vCString base = name;
    base.TrimLeft(Blanks());
    base.TrimRight(Blanks());
    if (EndsWithNoCase(base, vCString(u".ptg")))
        base = base.Left(base.Length() - 4);
    // A trailing "_" + digits is a counter of an earlier copy: it is replaced, not extended.
    int32_t digits = 0;
    // Counts the digits at the end. "Sky_002" has three with an underscore before them and is cut
    // to "Sky"; "Sky2" has no underscore and "2024" is digits throughout, so both stay whole.
    while (
        digits < base.Length() && base[base.Length() - 1 - digits] >= u'0' && base[base.Length() - 1 - digits] <= u'9')
        ++digits;
    if (digits > 0 && digits < base.Length() && base[base.Length() - 1 - digits] == u'_')
        base = base.Left(base.Length() - 1 - digits);
    // A name that was only a counter ends here too: "_002" has been cut down to nothing.
    if (base.IsEmpty())
        base = u"Untitled";
    // The count starts at 1 whatever number was split off, so "Sky_007" becomes "Sky_001" if that
    // is free. Three digits are only the minimum width: "_999" is followed by "_1000".
    for (int32_t counter = 1;; ++counter) {
        char number[16];
        std::snprintf(number, sizeof number, "_%03d", counter);
        vCString suffix;
        (void)suffix.SetFromUTF8(number); // as with +=: short of memory the suffix is left off
        vCString candidate = base;
        candidate += suffix;
        vCString path = folder;
        path += candidate;
        path += vCString(u".ptg");
        if (!FileExistsAtPath(path))
            return candidate;
    }
}

int32_t TakeIn(const vCString& source, const vCString& folder, vCString& target, bool* noSpace)
{
    // Both outputs are cleared before the first check, so a refusal leaves no value of an earlier
    // call in them.
    target = vCString();
    if (noSpace)
        *noSpace = false;
    if (folder.IsEmpty())
        return kResultNoFolder;
    if (source.IsEmpty() || !EndsWithNoCase(source, vCString(u".ptg")))
        return kResultNotAPainting;
    // Only a regular file opens for reading here: a folder, a device or a pipe is refused.
    {
        vCFile probe;
        if (probe.Open(source, vCFile::kModeRead) != kResultOK)
            return kResultNotAPainting;
    }
    vCString name = FileName(source);
    vCString path = folder;
    path += name;
    if (FileExistsAtPath(path)) {
        vCString unique = MakeUniquePaintingName(BaseName(source), folder);
        unique.TrimLeft(Blanks());
        unique.TrimRight(Blanks());
        path = folder;
        path += unique;
        // The source's own last four characters go back on, which keeps their case: a second
        // "Sky.PTG" becomes "Sky_001.PTG".
        path += name.Right(4);
    }
    if (!CopyFileAtPath(source, path, 1, noSpace))
        return kResultCopyFailed;
    target = path;
    return kResultOK;
}

vCString DescribeRefusal(int32_t code, bool noSpace)
{
    switch (code) {
    case kResultNotAPainting:
        return vCString(u"not a painting that can be opened");
    case kResultNoFolder:
        return vCString(u"the paintings folder cannot be had");
    case kResultCopyFailed:
        return vCString(noSpace ? u"the disk of the paintings folder is full: the painting could not be copied there"
                                : u"the painting could not be copied into the paintings folder");
    default:
        return vCString(u"the painting could not be taken in");
    }
}

MessagePieces ReadMessagePieces(const vCStringTable& table, uint32_t textId)
{
    MessagePieces pieces;
    for (int32_t i = 0; i < 5; ++i)
        pieces.field[i] = Field(table, textId, i);
    return pieces;
}

vCString ComposeMessage(const MessagePieces& pieces, const vCString& sourceBase, const vCString& targetBase)
{
    vCString message = pieces.field[0];
    message += sourceBase;
    message += pieces.field[1];
    // "Sky" copied as "Sky" uses fields 0, 1 and 4 only; copied as "Sky_001" it also names the new
    // file between fields 2 and 3.
    if (sourceBase.CompareNoCase(targetBase) != 0) {
        message += pieces.field[2];
        message += targetBase;
        message += pieces.field[3];
    }
    message += pieces.field[4];
    return message;
}

} // namespace handover
