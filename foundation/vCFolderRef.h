#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCBasePath.h>

#include <cstdint>

class vCFPath;
class vCFRef;

// A folder reference: the full path of a folder, ending with '/'. A path stored through SetPath has
// its ':' and '\' turned into '/' and a trailing '/' ensured; one given to the constructor is kept as
// it is. A reference with an empty path names no folder: it is never taken for the root, and deleting,
// creating or copying into it is refused (6).
// Threads: one thread uses a reference at a time; no lock. Owned by value by its holder, or created
// with PXNew by NewSubFolder, NewSubFolderForName and List and deleted by the caller with PXDelete.
class vCFolderRef : public vCBasePath {
public:
    vCFolderRef();
    explicit vCFolderRef(const vCString& path);
    vCFolderRef(const vCFolderRef& other) = default;
    vCFolderRef& operator=(const vCFolderRef& other) = default;
    ~vCFolderRef() override = default;

    // Whether a file or folder exists at the path (FolderRefExists).
    int32_t Exists() const override;
    // Creates the folder and its missing parents: 0 when the folder exists afterwards (nothing is done
    // when it already did), 24 when it cannot be created or a file is in the way, 2 when the path has
    // no parent, 6 for an empty path.
    [[nodiscard]] int32_t Create() override;
    // Stores the text with ':' and '\' turned into '/' and a trailing '/' ensured; 0. An empty text
    // empties the reference and gives 6.
    [[nodiscard]] int32_t SetPath(const vCString& path) override;

    // Sets out to the folder above: /a/b/ -> /a/, /a/ -> "/"; 0. "/" and a path without its trailing
    // '/' directly below the root (/a) have none: 2, out unchanged.
    [[nodiscard]] int32_t GetParent(vCFolderRef& out) const;
    // Sets the folder from a path relative to the application's base folder (selector 0) or second
    // base folder: Resources:Brushes gives <base>Resources/Brushes/. The result of SetPath.
    [[nodiscard]] int32_t SetFromAppRelative(const vCString& relative, int32_t baseSelector);
    // Appends the name below the folder: ':' trimmed from both ends, ':' and '\' inside become '/', so
    // "Sets:Old" appends two components. 0 for an empty name (nothing changes), else SetPath's result.
    [[nodiscard]] int32_t AppendComponent(const vCString& name);
    // A new reference to the file of that name in this folder (':' and '\' in the name become '/'), or
    // null without memory. An empty folder path gives "/" followed by the name.
    vCFRef* NewFileRef(const vCString& name) const;
    // A new reference to the sub-folder of that name (separators converted), or null when this folder
    // is empty or memory runs out.
    vCFolderRef* NewSubFolder(const vCString& name) const;
    // For a name that came from outside (typed by the user, from a URL or another application): the
    // name becomes exactly one component (MakeComponentName: '/', ':' and '\' replaced, "." and ".."
    // refused). Null when the name is refused, this folder is empty or memory runs out.
    vCFRef* NewFileRefForName(const vCString& outsideName) const;
    vCFolderRef* NewSubFolderForName(const vCString& outsideName) const;
    // Sets the reference's full path to this folder's path followed directly by the name, unconverted.
    void MakeFileRef(const vCString& name, vCFPath& file) const;
    // Shows the folder in the desktop's file browser (ShowFolderAtPath): 0, or 2, 22 or 24.
    [[nodiscard]] int32_t ShowInSystem() const;

    // Appends a new heap reference for every entry of the folder, in name order: sub-folders to
    // folders (with a trailing '/'), files to files (without); with a null folder array the
    // sub-folders go to files as well. Either array may be null. A missing or empty folder appends
    // nothing. Always 0; an entry that cannot be allocated is skipped.
    [[nodiscard]] int32_t List(vCArray<vCFRef*>* files, vCArray<vCFolderRef*>* folders) const;
    // Copies the folder's files into destination, replacing files of the same name there, and with
    // recurse its sub-folders (created as needed, with their whole names) below it. 1 for an empty
    // source, 0 when the source does not exist (nothing copied). Stops at the first failure with its
    // code: 6 for an empty destination, a destination inside the source, or a file that could not be
    // copied; 24 or 2 for a folder that could not be created; 5 without memory. What was copied before a
    // failure stays. Each file replaces its namesake only once it is copied whole and synced (the
    // shared atomic write), so a failure (a full disk) leaves every destination file old or new, never
    // cut; the source is only read.
    [[nodiscard]] int32_t CopyTreeTo(const vCFolderRef& destination, int32_t recurse) const;
    // Removes the folder with everything in it: 0 when it no longer exists, 16 when it still does (the
    // root folder is never removed), 6 for an empty path.
    [[nodiscard]] int32_t Delete() const;
    // Deletes the file of that name in this folder: 0 when deleted or absent; 16 when the name is
    // empty, holds a "." or ".." component, or the removal fails; 6 when this folder is empty.
    [[nodiscard]] int32_t DeleteFileNamed(const vCString& name) const;
};
