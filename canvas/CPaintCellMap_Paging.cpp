// Paging of a paint-cell map: the tiles of a hidden layer move to a page file in the private scratch
// folder and come back when the layer is needed again.
//
// Page file (little-endian): offset 0, 4 bytes: the number of entries of the tile grid (present or
// not); then, for the k-th present tile in entry order, at 4 + k x 131072: its 128 rows of 128 cells,
// 8 bytes each (colour, thickness, sheen byte, metal), top row first. Which entry a block belongs to is
// known only from the offsets the map keeps while paged out (m_aPageOffsets; 0 = no tile).
//
// Page files are created exclusively (nothing may exist at the name, links included) in the caches
// folder, which is private to the user (mode 0700), and removed when the map is paged in, discarded or
// destroyed.

#include <canvas/CPaintCellMap.h>

#include <canvas/CellBytes.h>

#include <foundation/CMemBlock.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCString.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <string>

namespace {

constexpr int32_t kMaxNameTries = 100;

// Scratch names: "PXU_", six characters from the alphabet taken five bits at a time from a counter,
// ".tmp". The counter starts from the clock so that two processes rarely try the same names first.
std::string NextPageFileName()
{
    static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    static std::atomic<uint32_t> counter { static_cast<uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()) };
    uint32_t value = counter.fetch_add(1, std::memory_order_relaxed);
    std::string name = "PXU_";
    for (int32_t i = 0; i < 6; ++i, value >>= 5)
        name += kAlphabet[value & 31u];
    name += ".tmp";
    return name;
}

// Creates a new page file in the scratch folder, open for reading and writing in file, and records its
// path in ref. 0; 24 without a scratch folder; 14 when no free name was found or the file cannot be
// created.
int32_t CreatePageFile(vCFRef* ref, vCFile* file)
{
    vCFRef folder;
    (void)GetScratchFolderPath(folder); // always 0: the folder's validity tells
    std::string folderPath;
    if (!ToHostPath(folder.GetStoredPath(), folderPath))
        return kResultCreateFailure;
    if (folderPath.back() != '/')
        folderPath += '/';
    for (int32_t attempt = 0; attempt < kMaxNameTries; ++attempt) {
        // Appended rather than joined with operator+, where GCC 12 at -O3 reports a false overflow.
        std::string path = folderPath;
        path += NextPageFileName();
        int32_t result = file->Open(path, vCFile::kModeCreateNew);
        if (result == kResultCannotOpen)
            continue;
        if (result)
            return result;
        vCString text;
        FromHostPath(path, text);
        return ref->SetPath(text);
    }
    return kResultCannotOpen;
}

} // namespace

bool CPaintCellMap::IsPagedOut() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pPageFile != nullptr;
}

void CPaintCellMap::GetPageFilePath(vCString& out) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    out = m_pPageFile ? m_pPageFile->GetStoredPath() : vCString();
}

int32_t CPaintCellMap::OpenPageFile(vCFile* file, int32_t mode)
{
    return file->Open(m_pPageFile->GetStoredPath(), mode);
}

int32_t CPaintCellMap::ReadPagedTile(vCFile* file, int32_t n, CPaintCellTile* scratch)
{
    if (int32_t result = file->Seek(m_aPageOffsets[static_cast<uint32_t>(n)]))
        return result;
    uint8_t* bytes = reinterpret_cast<uint8_t*>(scratch->Cells());
    if (int32_t result = file->ReadExact(bytes, kTileBytes))
        return result;
    // In place: each cell is read whole before it is written.
    DecodeCellsLE(bytes, scratch->Cells(), kTileCells);
    return kResultOK;
}

void CPaintCellMap::DiscardPageFile()
{
    if (m_pPageFile) {
        // A page file that cannot be deleted is swept with the scratch folder at the next start.
        (void)DeletePathString(m_pPageFile->GetStoredPath());
        PXDelete(m_pPageFile);
        m_pPageFile = nullptr;
    }
    (void)m_aPageOffsets.SetSize(0, 0); // freeing cannot fail
}

int32_t CPaintCellMap::PageOut()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pPageFile)
        return kResultOK;
    // Navigators walk the tiles: the last one to end pages the map out.
    if (m_nUsers > 0) {
        m_bPageOutWhenIdle = 1;
        return kResultOK;
    }
    return PageOutLocked();
}

int32_t CPaintCellMap::PageIn()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A page-out waiting for the navigators to end is called off.
    m_bPageOutWhenIdle = 0;
    return PageInLocked();
}

int32_t CPaintCellMap::PageOutLocked()
{
    if (m_pPageFile)
        return kResultOK;
    vCFRef* ref = PXNew<vCFRef>();
    if (!ref)
        return kResultCreateFailure;
    vCFile file;
    int32_t result = CreatePageFile(ref, &file);
    if (result) {
        PXDelete(ref);
        return result;
    }
    int32_t count = TileCount();
    uint8_t* block = nullptr;
    if (!m_aPageOffsets.SetSize(static_cast<uint32_t>(count), 1))
        result = kResultOutOfMemory;
    if constexpr (std::endian::native != std::endian::little) {
        block = static_cast<uint8_t*>(PXAlloc(kTileBytes));
        if (!block)
            result = kResultOutOfMemory;
    }
    if constexpr (std::endian::native == std::endian::little) {
        if (!result)
            result = WriteTilesGathered(&file, count);
    } else if (!result) {
        result = file.WriteULong(static_cast<uint32_t>(count));
    }
    int64_t offset = 4;
    for (int32_t n = 0; n < count && !result && std::endian::native != std::endian::little; ++n) {
        CPaintCellTile* tile = LoadTile(n);
        if (!tile)
            continue;
        if (tile->IsCompressed() || !tile->HasBuffer()) {
            result = kResultEndOfData;
            break;
        }
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(tile->Cells());
        if (block) {
            EncodeCellsLE(tile->Cells(), block, kTileCells);
            bytes = block;
        }
        if (file.WriteBytes(bytes, kTileBytes)) {
            result = kResultEndOfData;
            break;
        }
        m_aPageOffsets[static_cast<uint32_t>(n)] = offset;
        offset += kTileBytes;
    }
    PXFree(block);
    if (!result && file.Close())
        result = kResultEndOfData;
    if (result) {
        // Nothing is lost: every tile stays in memory, and no partial file is left behind.
        (void)file.Close(); // the write already failed; the file goes next
        (void)DeletePathString(ref->GetStoredPath()); // or is swept with the scratch folder at the next start
        PXDelete(ref);
        (void)m_aPageOffsets.SetSize(0, 0);
        return result;
    }
    FreeTiles();
    m_pPageFile = ref;
    return kResultOK;
}

int32_t CPaintCellMap::WriteTilesGathered(vCFile* file, int32_t count)
{
    // The count and every present tile's cells as they lie in memory (the file's byte order), in one
    // gathered write; the offsets are set once it succeeded.
    uint8_t header[4];
    for (int32_t i = 0; i < 4; ++i)
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(count) >> (8 * i));
    CMemBlockT<host::HostFilePiece> pieces;
    if (!pieces.SetSize(static_cast<uint32_t>(count) + 1, 0))
        return kResultOutOfMemory;
    pieces[0] = host::HostFilePiece { header, sizeof header };
    uint32_t used = 1;
    for (int32_t n = 0; n < count; ++n) {
        CPaintCellTile* tile = LoadTile(n);
        if (!tile)
            continue;
        if (tile->IsCompressed() || !tile->HasBuffer())
            return kResultEndOfData;
        pieces[used++] = host::HostFilePiece { tile->Cells(), static_cast<size_t>(kTileBytes) };
    }
    if (file->WritePieces(0, pieces.GetData(), used))
        return kResultEndOfData;
    int64_t offset = 4;
    for (int32_t n = 0; n < count; ++n) {
        if (LoadTile(n)) {
            m_aPageOffsets[static_cast<uint32_t>(n)] = offset;
            offset += kTileBytes;
        }
    }
    return kResultOK;
}

int32_t CPaintCellMap::ReadTilesScattered(vCFile* file)
{
    // Every block into a new tile in one scattered read; the offsets are in ascending order with the
    // entries, as the page-out wrote them.
    const int32_t count = TileCount();
    CMemBlockT<host::HostFilePiece> pieces;
    if (!pieces.SetSize(static_cast<uint32_t>(count), 0))
        return kResultOutOfMemory;
    uint32_t used = 0;
    int64_t expected = 4;
    int32_t result = kResultOK;
    for (int32_t n = 0; n < count && !result; ++n) {
        const int64_t offset = m_aPageOffsets[static_cast<uint32_t>(n)];
        if (offset == 0)
            continue;
        // A map whose blocks are not one run (a tile copied in while paged out went to the end) reads
        // its blocks one at a time.
        if (offset != expected) {
            result = kResultUnavailable;
            break;
        }
        expected += kTileBytes;
        bool zeroed = false;
        CPaintCellTile* tile = CPaintCellTile::MakeMapTile(&zeroed);
        if (!tile) {
            result = kResultCreateFailure;
            break;
        }
        TileSlot(n).store(tile, std::memory_order_release);
        pieces[used++] = host::HostFilePiece { tile->Cells(), static_cast<size_t>(kTileBytes) };
    }
    if (!result)
        result = file->ReadPieces(4, pieces.GetData(), used);
    return result;
}

int32_t CPaintCellMap::PageInLocked()
{
    if (!m_pPageFile)
        return kResultOK;
    vCFile file;
    int32_t result = OpenPageFile(&file, vCFile::kModeRead);
    if constexpr (std::endian::native == std::endian::little) {
        if (!result) {
            result = ReadTilesScattered(&file);
            if (result == kResultUnavailable) {
                FreeTiles();
                result = kResultOK;
            } else if (!result) {
                (void)file.Close(); // read back in full: closing has nothing left to lose
                DiscardPageFile();
                return kResultOK;
            }
        }
    }
    for (int32_t n = 0; n < TileCount() && !result; ++n) {
        if (m_aPageOffsets[static_cast<uint32_t>(n)] == 0)
            continue;
        CPaintCellTile* tile = MakeTile();
        if (!tile) {
            result = kResultCreateFailure;
            break;
        }
        result = ReadPagedTile(&file, n, tile);
        if (result) {
            PXDelete(tile);
            break;
        }
        TileSlot(n).store(tile, std::memory_order_release);
    }
    if (result) {
        // Still paged out: the tiles read so far go again, the offsets and the page file stay.
        FreeTiles();
        return result;
    }
    (void)file.Close(); // read back in full: closing has nothing left to lose
    DiscardPageFile();
    return kResultOK;
}
