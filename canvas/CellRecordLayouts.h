#pragma once

// Where the rows of a document's cell records lie, found once by a checking pass and taken by the read
// after it, so that each record's rows are walked once per open instead of twice; and, within an
// allowance of tiles, the cells themselves, decoded by the check right behind its walk while the bytes
// are still in the caches, so that the bytes are read from memory once per open.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A memory stream whose bytes arrive from its file piece by piece as they are first needed, instead of
// in one read before anything is walked: a walk then reads bytes the read has just brought into the
// caches, where bytes read whole beforehand would have to come from memory again. The stream's own
// reads fill what they read; a reader that takes the stream's bytes in place asks for them first.
// A memory stream that does not also derive from this holds every byte from the start.
// Threads: any thread; the fills are made one at a time.
class HeldBytesFill {
public:
    // Makes sure the stream's bytes [from, to) (held to the stream's size) are in its block: the position
    // up to which they are known to be in from from on (at least to), or -1 when the file did not give
    // them (the reader then fails; the document's reader reads the file again without the block).
    virtual int64_t Fill(int64_t from, int64_t to) = 0;
    // Reads the stream's bytes [from, from + bytes) into the caller's memory at into: those that may stay
    // out of the block (its own pieces wholly inside [outFrom, outTo), which only the caller reads) straight
    // from the file, leaving the block as it is there; the others, which the block receives anyway, from the
    // block (filled first), so that no byte is read from the file twice. False when the file does not give
    // them (the stream's reads then fail too, as Fill's would).
    virtual bool ReadInto(uint8_t* into, int64_t from, int64_t bytes, int64_t outFrom, int64_t outTo) = 0;

protected:
    ~HeldBytesFill() = default;
};

// The row layouts of the cell records that lie in one block of bytes (the document held in memory): a
// checking pass that walks a layer's five records whole in that block keeps where their rows lie; a read
// of the same records in the same block, whose record heads match what the check found, decodes them
// from there without walking them again. Records read from any other bytes (a file, a copy of a chunk)
// are neither kept nor taken, so that a layout can only ever be applied to the very bytes it was found in;
// the block must stay unchanged and alive while the object is used.
// Cells a check decoded are tiles in use until a read takes them or the object goes: a check decodes a
// layer only while its largest number of tiles fits what is left of the allowance (none unless set),
// and gives back what its decode did not make (tiles where the layer has no paint), so that the
// allowance bounds the tiles the checks hold; a check that fails, or a read that fails, drops them with
// the object.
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
    Entry* Find(int64_t first);
    // How many reads took a kept layout instead of walking their rows, and how many of them took the
    // cells a check decoded as well.
    int32_t Taken() const { return m_taken; }
    void CountTaken() { ++m_taken; }
    int32_t DecodedTaken() const { return m_decodedTaken; }
    void CountDecodedTaken() { ++m_decodedTaken; }

    // The tiles the checks may decode into beside what is in use (at most; 0 by default: checks decode
    // nothing). The reader sets it from the memory a painting's cells may take less the tiles in use.
    void AllowDecodedTiles(int64_t tiles) { m_allowedTiles = tiles > 0 ? tiles : 0; }
    // Takes tiles from the allowance when they fit it: whether they did.
    bool TakeAllowance(int64_t tiles)
    {
        if (tiles <= 0 || tiles > m_allowedTiles)
            return false;
        m_allowedTiles -= tiles;
        return true;
    }
    // Gives back tiles taken that a decode did not make (a check takes a layer's largest number).
    void GiveBackAllowance(int64_t tiles) { m_allowedTiles += tiles > 0 ? tiles : 0; }

    // The rows of records a check decoded from windows of its own (CellRecordOptions::walksInWindows)
    // and whose cells it kept, as [from, to) positions in the block, in the order they were walked: the
    // block never received those bytes, and a read takes the cells instead of reading them, so the block
    // need not be filled there before the read.
    const std::vector<std::pair<int64_t, int64_t>>& UnfilledRows() const { return m_unfilledRows; }
    void NoteUnfilledRows(int64_t from, int64_t to) { m_unfilledRows.emplace_back(from, to); }

private:
    const uint8_t* m_data;
    int64_t m_size;
    std::vector<std::unique_ptr<Entry>> m_entries;
    int32_t m_taken { 0 };
    int32_t m_decodedTaken { 0 };
    int64_t m_allowedTiles { 0 };
    std::vector<std::pair<int64_t, int64_t>> m_unfilledRows;
};
