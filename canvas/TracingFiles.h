#pragma once

#include <foundation/vCString.h>

#include <cstdint>
#include <vector>

class vCFile;

// The files a tracing record may name: a record arrives from a document, a script or a message, so its
// name is outside data. A name opens only when it is an absolute path without "." or ".." components
// that names a regular file whose real path (every link resolved) lies inside one of the program's
// folders (the painter's documents, with the presets and content kept there, the exports folder, the
// settings folder and the bundle's read-only resources) or a folder the command line allowed. Anything
// else counts as missing: nothing is opened and nothing changes.
// Threads: main thread (the folders are read from the file system at every call).

// The result of a name that does not lead to a file the record may open.
constexpr int32_t kTracingFileMissing = 9;

// Opens the named file for reading at its real path: 0; kTracingFileMissing for a name that is empty,
// relative, holds "." or "..", leads out of the allowed folders or names no regular file; the open's
// failure (14) otherwise.
[[nodiscard]] int32_t OpenTracingFile(const vCString& name, const std::vector<vCString>& allowedFolders, vCFile* file);
