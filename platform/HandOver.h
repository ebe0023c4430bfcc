#pragma once

#include <foundation/vCString.h>

#include <cstdint>

class vCStringTable;

// Taking in a painting handed to the program from outside (a file manager, the command line).
// Threads: main thread. Plain functions, no state.
namespace handover {

// Result codes of TakeIn besides 0.
constexpr int32_t kResultNotAPainting = 6; // not a regular ".ptg" file, or not a usable path or URL
constexpr int32_t kResultNoFolder = 16; // the documents folder cannot be had
constexpr int32_t kResultCopyFailed = 14; // the copy could not be made (nothing is left behind)

// The source's path: a "file://" URL's path (decoded, only for files in the documents or temporary
// folder), or an absolute path as it stands. Empty when it is neither.
vCString SourcePath(const vCString& urlOrPath);

// A painting name not taken in folder (a path ending in '/'): the name trimmed of blanks and of a
// final ".ptg", a trailing "_" + number split off, then "_" + a three-digit counter from 001 until no
// "<name>_NNN.ptg" exists there. An empty name becomes "Untitled".
vCString MakeUniquePaintingName(const vCString& name, const vCString& folder);

// Copies the regular ".ptg" file at source (extension compared ignoring case) into folder (ending in
// '/') under its own name, or under a unique name when that is taken. The original is never moved,
// changed or deleted, and nothing outside folder is written. target receives the copy's path. 0, or
// one of the codes above; a copy that failed leaves nothing behind, and *noSpace (when given) says
// whether it failed because the disk is full.
[[nodiscard]] int32_t TakeIn(const vCString& source, const vCString& folder, vCString& target, bool* noSpace = nullptr);

// What a refused hand-over tells the painter: code is TakeIn's answer (not 0), noSpace its reason.
vCString DescribeRefusal(int32_t code, bool noSpace);

// The five pieces of the note about a painting taken in: the fields 0 to 4 of a text.
struct MessagePieces {
    vCString field[5];
};
MessagePieces ReadMessagePieces(const vCStringTable& table, uint32_t textId);
// The note: field 0, the source's base name, field 1; then, when the two base names differ ignoring
// case, field 2, the target's base name, field 3; last field 4.
vCString ComposeMessage(const MessagePieces& pieces, const vCString& sourceBase, const vCString& targetBase);

// The file name of a path without its folder, and without its extension.
vCString FileName(const vCString& path);
vCString BaseName(const vCString& path);

} // namespace handover
