#pragma once

#include <foundation/vCBasePath.h>
#include <foundation/vCString.h>

// What the getters of a part of a path share: the path to take the part from, and whether it names a
// folder. Threads: as the path object's own getters.

// The path's text into full, true; for an invalid path, out cleared and false (the part is empty).
inline bool PathForParts(const vCBasePath& path, vCString& full, vCString& out)
{
    if (!path.IsValid()) {
        out.Clear();
        return false;
    }
    path.GetPath(full);
    return true;
}

// Whether the text ends in '/', which makes it name a folder.
inline bool EndsInFolderMark(const vCString& path)
{
    return path.Length() > 0 && path[path.Length() - 1] == u'/';
}
