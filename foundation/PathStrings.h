#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCString.h>

#include <cstdint>

// Path-string helpers: taking a path text apart into components and joining parts again. Stored paths
// use '/' as their only separator; portable code may write ':' or '\' instead.
//
// The rules (the same on every platform):
//   last component   trailing separators are ignored: /a/b/c.txt -> c.txt, /a/b/ -> b, "/" -> "/".
//   extension        the text after the last '.' of the last component: c.txt -> txt, x.tar.gz -> gz;
//                    a name that begins with its only '.' (".hidden") and a name ending with '.' have
//                    none.
//   components       an absolute path starts with the component "/"; empty components (doubled or
//                    trailing separators) are skipped: /a//b/ -> "/", "a", "b".
//   appending        exactly one '/' between base and component, no trailing '/': /a/ + b -> /a/b.
//   deleting last    /a/b/c.txt -> /a/b, /a/b/ -> /a, /a -> "/", "/" -> "/", c.txt -> "".
//
// The seven functions that take a path apart (GetPathLastComponent to SplitPathComponents) first turn
// every '\' and ':' of their input into '/'; BuildPath, AppendPathComponent and DeleteLastPathComponent
// convert nothing. out may be the same string as an input.
// Threads: any thread; nothing here keeps state.

// Turns every ':' and '\' of the text into '/'.
void ConvertPathSeparators(vCString& path);

// The last component; empty for an empty path.
void GetPathLastComponent(vCString& out, const vCString& path);
// The path with as many characters cut from its end as its last component has: /a/b/c.txt -> /a/b/.
void GetPathFolder(vCString& out, const vCString& path);
// The first component ("/" for an absolute path); empty when there is none.
void GetPathRootPart(vCString& out, const vCString& path);
// The path without as many leading characters as its root part has and as many trailing characters as
// its last component has (each cut limited to what remains): /var/docs/Art/Sunset.ptg -> var/docs/Art/.
void GetPathFolderPart(vCString& out, const vCString& path);
// The last component without its extension: /a/x.tar.gz -> x.tar.
void GetPathBaseName(vCString& out, const vCString& path);
// The extension with a leading '.' (".ptg"); empty when there is none.
void GetPathExtension(vCString& out, const vCString& path);
// Appends each component to the array; 0, or 6 for a null array (5 when the array cannot grow).
[[nodiscard]] int32_t SplitPathComponents(const vCString& path, vCArray<vCString>* components);

// Joins the four parts of a path: root, '/' unless root already ends with it, the folder without a
// leading '/', '/' unless already there, the base name without a leading '/', then the extension with a
// '.' in front unless it has one or the text already ends with '.'. An empty root gives a path that
// begins with '/'.
void BuildPath(vCString& out, const vCString& root, const vCString& folder, const vCString& base, const vCString& ext);
// base followed by the component with exactly one '/' between them; an empty component gives a copy of
// base, an empty base the component alone.
void AppendPathComponent(vCString& out, const vCString& component, const vCString& base);
// The path without its last component; an empty path gives an empty result.
void DeleteLastPathComponent(vCString& out, const vCString& path);

// Turns a name that came from outside (typed by the user, taken from a URL or another application)
// into exactly one path component: '/', ':' and '\' become '_', control characters are dropped.
// 0, or 6 when nothing usable is left or the result is "." or "..", which would name this folder or
// the one above it; out is not touched then.
[[nodiscard]] int32_t MakeComponentName(const vCString& name, vCString& out);
