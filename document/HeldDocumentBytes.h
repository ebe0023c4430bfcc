#pragma once

// A document file's bytes read whole, in one read, into a block the reader keeps between opens, so that
// the checking pass and the read after it walk the document in memory instead of reading the file
// twice. A block the system hands out fresh costs a page fault and a cleared page for every 4 KiB on
// first use, far more than reading the bytes into it, so the block stays: it grows to the largest
// document held so far and is never given back, up to the kept cap (an eighth of the machine's
// memory); a document larger than the cap is read from the file as a stream, as is one opened while
// another read holds the block, and one whose whole read fails (the stream read then reports what is
// wrong with the file).
// Threads: any thread; one holder of the block at a time, under its own mutex (a second holder at the
// same time reads from the file instead). Owner: the process keeps the block in static storage.

#include <foundation/vCMemFile.h>

#include <cstdint>
#include <optional>

class vCFile;

class HeldDocumentBytes {
public:
    HeldDocumentBytes() = default;
    ~HeldDocumentBytes();
    HeldDocumentBytes(const HeldDocumentBytes&) = delete;
    HeldDocumentBytes& operator=(const HeldDocumentBytes&) = delete;

    // Reads the file's first length bytes into the kept block: true, the stream then reads them from
    // position 0. False, with nothing held, when the bytes are not held (see above); the file's
    // position is then where it was.
    bool Hold(vCFile& file, int64_t length);
    // The held bytes as a memory stream of exactly the document's length; null when nothing is held.
    vCMemFile* Stream() { return m_stream ? &*m_stream : nullptr; }
    // Gives the block up for the next holder (the destructor does too).
    void Release();

    // The most bytes the kept block grows to; tests set a smaller cap (0: never held) and put the
    // default back with -1.
    static int64_t KeptCap();
    static void SetKeptCap(int64_t bytes);
    // The bytes the kept block holds now (for tests).
    static int64_t KeptBytes();

private:
    std::optional<vCMemFile> m_stream;
    bool m_locked { false };
};
