#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCFPath.h>

#include <cstdint>
#include <string>

class vCFolderRef;

// A file reference: the full path of a file (or, for the operations that accept one, a folder), stored
// exactly as given. The reference most callers hold; folder listings and folder references hand out
// new ones on the heap.
// Threads: one thread uses a reference at a time; no lock. Owned by value by its holder, or created
// with PXNew by vCFolderRef and deleted by the caller with PXDelete.
class vCFRef : public vCFPath {
public:
    vCFRef();
    explicit vCFRef(const vCString& path);
    vCFRef(const vCFRef& other) = default;
    vCFRef& operator=(const vCFRef& other) = default;
    ~vCFRef() override = default;

    // Whether a file or folder exists at the path (FileRefExists).
    int32_t Exists() const override;
    // Store the text unchanged; 0.
    [[nodiscard]] int32_t SetPath(const vCString& path) override;
    [[nodiscard]] int32_t SetFullPath(const vCString& path) override;

    // Takes a file URL handed in from outside (file:///docs/My%20Painting.ptg) and stores its path
    // (/docs/My Painting.ptg) when it is safe to open: the scheme is "file" and the host empty or
    // "localhost"; percent escapes are decoded as UTF-8; the decoded path is absolute, holds no NUL and
    // no "." or ".." component; it names an existing regular file (links followed) that lies inside
    // the application's documents folder or the temporary folder. The path stored is the file's
    // canonical path. 0, or 6 with the reference unchanged.
    [[nodiscard]] virtual int32_t SetFromURL(const vCString& url);
    // The same for a URL object; this platform hands URLs over as their text.
    [[nodiscard]] virtual int32_t SetFromURLRef(const vCString& url);
    // SetFromURL with the folders the file may lie in given by the caller (folder references; null
    // entries are skipped). An empty list allows no file.
    [[nodiscard]] int32_t SetFromURLWithin(const vCString& url, const vCArray<vCFolderRef*>& allowedFolders);
    // The same rules for a path given as it is (absolute, no "." or ".." component, a regular file
    // whose canonical path lies inside one of the folders): 0, or 6 with the reference unchanged.
    [[nodiscard]] int32_t SetFromPathWithin(const vCString& path, const vCArray<vCFolderRef*>& allowedFolders);

private:
    // The common end of both: path in the host's bytes.
    [[nodiscard]] int32_t SetFromHostPathWithin(const std::string& path, const vCArray<vCFolderRef*>& allowedFolders);
};
