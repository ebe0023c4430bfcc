#pragma once

// Where the rows of a document's cell records lie, found once by a checking pass and taken by the read
// after it, so that each record's rows are walked once per open instead of twice.

#include <cstdint>
#include <memory>
#include <vector>

// The row layouts of the cell records that lie in one block of bytes (the document held in memory): a
// checking pass that walks a layer's five records whole in that block keeps where their rows lie; a read
// of the same records in the same block, whose record heads match what the check found, decodes them
// from there without walking them again. Records read from any other bytes (a file, a copy of a chunk)
// are neither kept nor taken, so that a layout can only ever be applied to the very bytes it was found in;
// the block must stay unchanged and alive while the object is used.
// Threads: one reader's thread. Owner: the reader of one document, for the length of the open.
class CellRecordLayouts {
public:
    // For records in the size bytes at data.
    CellRecordLayouts(const uint8_t* data, int64_t size);
    ~CellRecordLayouts();
    CellRecordLayouts(const CellRecordLayouts&) = delete;
    CellRecordLayouts& operator=(const CellRecordLayouts&) = delete;

    // One layer's records: defined by the record reader.
    struct Entry;

    // Whether records held at data (size bytes) lie in this object's block.
    bool Covers(const uint8_t* data, int64_t size) const { return data == m_data && size == m_size; }
    // Keeps the layout of the records whose count ends at position first (a second one for the same
    // position is dropped).
    void Keep(std::unique_ptr<Entry> entry);
    // The layout kept for the records after position first, or null.
    const Entry* Find(int64_t first) const;
    // How many reads took a kept layout instead of walking their rows.
    int32_t Taken() const { return m_taken; }
    void CountTaken() { ++m_taken; }

private:
    const uint8_t* m_data;
    int64_t m_size;
    std::vector<std::unique_ptr<Entry>> m_entries;
    int32_t m_taken { 0 };
};
