#pragma once

#include <foundation/vCString.h>

#include <cstdint>
#include <vector>

class vCFile;

// The recording file's lines, gathered in memory and handed to the file in one write: a stroke sample
// costs a copy into the buffer instead of two system calls. Each line is its UTF-16 units (the
// machine's order, as vCFile::WriteString writes them) and CR LF. Lines reach the file at Flush, when
// the buffer is full, and before anything else moves or cuts the file (CutTo); the recorder flushes at
// the end of each event, so what the file holds is always whole events but for a stroke in progress.
// Positions (Tell, CutTo) count the buffered bytes as written.
// Threads: no lock; its owner's lock guards it. Owned by the script manager; the file is the
// manager's and outlives any use of it here (SetFile(nullptr) before the file goes).
class CScriptLineWriter {
public:
    // Bytes gathered before a write is forced; a longer line goes to the file on its own.
    static constexpr int64_t kBufferBytes = 65536;

    // The file lines go to (null: none; lines are then dropped). Anything buffered for the previous
    // file is dropped, so flush first when it must be kept.
    void SetFile(vCFile* file);
    // Adds a line and its CR LF. A failed write is remembered for the next Flush and the lines lost.
    void WriteLine(const vCString& line);
    // Writes what is buffered: 0, the first write failure since the last Flush (16; the lines that
    // failed are dropped), or 17 without a file when lines were buffered.
    [[nodiscard]] int32_t Flush();
    // The end of the recording as written so far: the file's offset and the buffered bytes.
    int64_t Tell();
    // Cuts the recording back to position (at most Tell()): inside the buffer only the buffer
    // shrinks; before it the buffer is dropped and the file is cut. 0 or the file's failure.
    [[nodiscard]] int32_t CutTo(int64_t position);
    int64_t BufferedBytes() const { return static_cast<int64_t>(m_units.size()) * 2; }

private:
    [[nodiscard]] int32_t WriteUnits(const char16_t* units, int64_t count);

    vCFile* m_pFile { nullptr };
    std::vector<char16_t> m_units;
    int32_t m_failure { 0 };
};
