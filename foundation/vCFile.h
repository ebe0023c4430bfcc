#pragma once

#include <foundation/vCStream.h>
#include <foundation/vCString.h>

#include <host/HostAtomicFile.h>
#include <host/HostFile.h>

#include <cstdint>
#include <string_view>

class vCFPath;
class vCFRelative;
class vCFTypeList;

// A stream over a file of the file system, read and written at the system's file offset (the stream
// keeps no position or buffer of its own). It is either closed or open; every read and write checks
// that first (17 when closed). Strings are written as UTF-16 units with an optional CR LF and no
// terminator: a file holds text, and a string ends at its line break.
// Results beyond those of every stream: 14 when a file cannot be opened or created, 16 when a write
// fails (a full device included) and 23 when the system reports a read error. A read that meets the
// end of the file early is not an error for ReadBytes, but a typed value cut off by the end gives 16
// and leaves the destination unchanged. Offsets and counts are 64-bit, so files of 4 GB and more work.
// Writing mode never empties the target: the bytes go to a temporary file beside it (host::AtomicFileWrite),
// and Close replaces the target with it only when every write succeeded, after syncing it to storage.
// A write, size change or sync that failed makes Close discard the temporary file and give 16, so the
// target keeps its old contents whole. The destructor closes as Close does.
// Threads: no lock; one thread uses a file stream at a time (documents are saved and loaded on
// background threads, each through its own vCFile). Owned by whoever creates it, usually a local of
// the function that loads or saves; the destructor closes the file.
class vCFile : public vCStream {
public:
    // Open modes.
    static constexpr int32_t kModeUpdate = 0; // read and write, contents kept; a missing file is created
    static constexpr int32_t kModeRead = 1; // read only; a missing file gives 14
    static constexpr int32_t kModeWrite = 2; // write only, new contents that replace the file's at Close
    static constexpr int32_t kModeWriteAlt = 3; // the same as kModeWrite
    // Read and write a new file: nothing may exist at the path yet (not even a link), else 14. For
    // scratch files in a private folder, which nobody else may plant or reuse.
    static constexpr int32_t kModeCreateNew = 8;

    vCFile();
    ~vCFile() override;

    // Opens the file at a full path (UTF-16, or UTF-8 as the system names files) in one of the four
    // modes, closing any file held first; position 0. 6 for an empty path, a path that cannot name a
    // file or an unknown mode (nothing is closed then); 14 when the file cannot be opened or created.
    // On failure the stream is left closed.
    [[nodiscard]] int32_t Open(const vCString& path, int32_t mode);
    [[nodiscard]] int32_t Open(std::string_view utf8Path, int32_t mode);
    // Opens the file a path object names (its full path); 6 for a null or empty path.
    [[nodiscard]] int32_t Open(const vCFPath* path, int32_t mode);
    // Takes a file the caller opened (through a checked folder's descriptor, say) as the stream's own,
    // read and written in place; any file held is closed first. path is what Path() tells. 0, or 6 for
    // a closed file (nothing is closed then).
    [[nodiscard]] int32_t Adopt(host::HostFile&& file, const vCString& path);
    // The same for a path relative to one of the application's base folders, resolved now.
    [[nodiscard]] int32_t OpenRelative(const vCFRelative* path, int32_t mode);

    // Opens a file for a caller that may not have a path yet: an empty path is first offered to the
    // open dialog (which chooses nothing on this platform; its non-zero result is returned); a path
    // still empty gives 6. 6 for a null stream.
    [[nodiscard]] static int32_t OpenWithPrompt(vCFile* stream, vCFPath& path, const vCFTypeList* filter, int32_t mode);
    // The same with the save dialog; when the open gives 14 or 17 the file is created empty and opened
    // once more.
    [[nodiscard]] static int32_t OpenForWriting(vCFile* stream, vCFPath& path, const vCFTypeList* filter, int32_t mode);
    // Opens a file named relative to the application's base folder (baseSelector 0) or second base
    // folder (any other value); ':' and '\' count as '/'. 6 for an empty text or a null stream.
    [[nodiscard]] static int32_t OpenAppRelative(
        vCFile* stream, const vCString& relative, int32_t mode, int32_t baseSelector);
    // Closes the file; closing a closed stream is 0. A write error that the system only reports at
    // close is returned as 16; the stream is closed either way and can be opened again. In writing mode
    // the new contents replace the target here (16, target untouched, when any write failed or the
    // replacement itself fails).
    [[nodiscard]] int32_t Close();
    // Closes the file without keeping what was written: in writing mode the temporary file is removed
    // and the target keeps its old contents (a save that failed for a reason of its own); any other
    // mode closes as Close does. 0, or Close's result outside writing mode.
    [[nodiscard]] int32_t Abandon();
    // Forces what was written to storage; 17 when no file is open, 16 when the system fails.
    [[nodiscard]] int32_t Sync() override;
    bool IsOpen() const { return m_file.IsOpen(); }
    // The full path of the open file; empty when closed.
    const vCString& Path() const { return m_sPath; }
    // The file's length in bytes; 1 when no file is open (not a result code: check IsOpen first).
    int64_t GetLength();

    // One 8-bit line: a CR or LF ends it and stays in it unchanged, taking its partner of a CR LF or
    // LF CR pair along (consumed, not kept); a 0 byte ends it and is consumed, not kept.
    [[nodiscard]] int32_t ReadString8(vCString& string) override;
    // One UTF-16 line: CR LF, LF CR, a lone CR or LF (a CR delivered as LF, the break kept as the last
    // character) or a 0 unit (consumed, not kept) ends it; byte-order marks are removed and set the
    // byte-swap flag. Text mode reads 8-bit text instead.
    [[nodiscard]] int32_t ReadString(vCString& string) override;
    // One UTF-16 line ended by CR or a 0 unit, which is consumed but not kept; an LF or byte-order
    // mark that starts the line is skipped (the LF of the previous line's CR LF). Text mode reads 8-bit
    // text instead.
    [[nodiscard]] int32_t ReadTextLine(vCString& string) override;
    [[nodiscard]] int32_t ReadBytes(void* destination, int32_t n) override;

    // The 8-bit text, then 0D 0A when newline is non-zero; no terminator.
    [[nodiscard]] int32_t WriteString8(const vCString& string, int32_t newline) override;
    // The UTF-16 units, then CR LF when newline is non-zero; no terminator. Text mode writes 8-bit text.
    [[nodiscard]] int32_t WriteString(const vCString& string, int32_t newline) override;
    [[nodiscard]] int32_t WriteBytes(const void* source, int32_t n) override;
    // Copies count bytes of source from offset (both lowered to what the source holds) through a
    // buffer of at most 16384 bytes, or straight from a memory stream's block. Only the bytes the
    // source gave are written: a source that ends early stops the copy with 16. Copying a stream into
    // itself is refused with 6; 17 when no file is open.
    [[nodiscard]] int32_t WriteFromStream(vCStream* source, int64_t offset, int64_t count) override;

    [[nodiscard]] int32_t Rewind() override;
    [[nodiscard]] int32_t SeekToEnd() override;
    [[nodiscard]] int32_t GetPosition(uint32_t* position) override;
    [[nodiscard]] int32_t GetPosition64(int64_t* position) override;
    // The file offset; 17 when no file is open (not a result code: check IsOpen first).
    int64_t Tell() override;
    // 16 for a negative position; a position past the end is allowed (a later write leaves a hole).
    [[nodiscard]] int32_t Seek(int64_t position) override;
    // Cuts or extends (with zero bytes) the file and forces it to storage; the offset does not move.
    // 6 when no file is open.
    [[nodiscard]] int32_t SetSize(int64_t size) override;
    int32_t IsEOF() override;
    // The file's length; 1 when no file is open (not a result code).
    int64_t GetSize() override;

    [[nodiscard]] int32_t ReadExact(void* destination, int32_t n) override;

    // Writes the pieces one after another as one run of bytes at offset, in as few system calls as the
    // system allows; the position does not move. 0, or 16 when the system refuses a write.
    [[nodiscard]] int32_t WritePieces(int64_t offset, const host::HostFilePiece* pieces, size_t count);
    // Reads the run of bytes at offset into the pieces one after another, likewise. 0; 16 when the file
    // ends first; 23 for a read error.
    [[nodiscard]] int32_t ReadPieces(int64_t offset, const host::HostFilePiece* pieces, size_t count);

private:
    [[nodiscard]] int32_t OpenHostPath(const std::string& hostPath, const vCString& path, int32_t mode);
    // Reads up to n bytes at the offset and stores how many came; 0, or 23 for a read error.
    [[nodiscard]] int32_t ReadSome(void* destination, int64_t n, int64_t& countRead);
    // Before a text read: 17 when no file is open, 16 at the end of the file, 0 when there is text.
    [[nodiscard]] int32_t TextReadCheck();
    [[nodiscard]] int32_t WriteRaw(const void* source, int64_t n);
    // Passes result on, remembering a failure of writing mode so that Close discards the new contents.
    int32_t Failed(int32_t result);

    vCString m_sPath;
    host::HostFile m_file;
    // Writing mode: the temporary file that replaces the target at Close, and whether a write failed.
    host::AtomicFileWrite m_atomic;
    bool m_fWriteFailed { false };
};
