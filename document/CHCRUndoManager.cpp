// The undo history's store: the scratch files, the step file format, opening and closing steps,
// dropping later steps, finding the step to undo or redo and the queries behind the undo buttons.
//
// Step file: steps one after the other from offset 0, each {16-byte head, count x unit bytes of data,
// the same 16 bytes again as the trailer}. The valid part of step file n ends at m_aEndOffsets[n]; what
// lies beyond (steps undone and then overwritten) is ignored.

#include <document/CHCRUndoManager.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayerBase.h>

#include <foundation/CTimer.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <resources/ResourceIds.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr char16_t kNameAlphabet[] = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Failed creations in a row at names where nothing can be seen (a dangling link, or a folder that
// refuses new files) after which the folder is given up.
constexpr int32_t kMaxBlindFailures = 100;
// Every counter value gives another name; past this many the names repeat.
constexpr uint32_t kDistinctNames = 1u << 30;

// "PXU_" + six characters + ".tmp": character i is the alphabet's entry at (counter >> 5i) & 31.
vCString NameForCounter(uint32_t counter)
{
    char16_t text[15] = u"PXU_AAAAAA.tmp";
    for (int32_t i = 0; i < 6; ++i)
        text[4 + i] = kNameAlphabet[(counter >> (5 * i)) & 31u];
    return vCString(text);
}

void PutU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetU32(const uint8_t* in)
{
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16)
        | (static_cast<uint32_t>(in[3]) << 24);
}

} // namespace

// Nothing in this program asks the canvas to hold the history's notices back (no canvas has a
// notice-suppression word to set), so the history always posts them.
int32_t CHCRUndoManager::NoticesSuppressed(const CCanvas*)
{
    return 0;
}

// The selection tool selects nothing (its selection stays empty), so the canvas has no selection word:
// a selection step's two words read 0.
int32_t CHCRUndoManager::SelectionWord(const CCanvas*)
{
    return 0;
}

CHCRUndoManager::CHCRUndoManager()
    : m_nNameCounter(50u * GetTickCountMs())
{
}

CHCRUndoManager::~CHCRUndoManager()
{
    CloseHistory();
}

int32_t CHCRUndoManager::UnitSize(uint32_t type)
{
    switch (type) {
    case kStepPixels:
        return kBlockRecordSize;
    case kStepSelection:
    case kStepSelection2:
        return kSelectionRecordSize;
    case kStepStickerAdded:
    case kStepStickerRemoved:
    case kStepStickerChanged:
        return kStickerRecordSize;
    case kStepStickerPair:
        return kStickerPairRecordSize;
    default:
        return 1;
    }
}

void CHCRUndoManager::EncodeHeader(const CUndoStepHeader& head, uint8_t out[16])
{
    PutU32(out, head.nType);
    PutU32(out + 4, static_cast<uint32_t>(head.nA));
    PutU32(out + 8, static_cast<uint32_t>(head.nB));
    PutU32(out + 12, head.nCount);
}

CUndoStepHeader CHCRUndoManager::DecodeHeader(const uint8_t in[16])
{
    return { GetU32(in), static_cast<int32_t>(GetU32(in + 4)), static_cast<int32_t>(GetU32(in + 8)), GetU32(in + 12) };
}

// --- Scratch files. ---

vCString CHCRUndoManager::ScratchFolder()
{
    vCFRef folder;
    (void)GetScratchFolderPath(folder); // always 0: the folder's validity tells
    vCString path = folder.GetStoredPath();
    if (path.IsEmpty())
        return path;
    if (path[path.Length() - 1] != u'/')
        path += vCString(u"/");
    return path;
}

uint32_t CHCRUndoManager::GetNameCounter()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nNameCounter;
}

void CHCRUndoManager::SetNameCounter(uint32_t counter)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nNameCounter = counter;
}

vCString CHCRUndoManager::MakeTempFileName()
{
    const vCString folder = ScratchFolder();
    if (folder.IsEmpty())
        return folder;
    std::lock_guard<std::mutex> lock(m_mutex);
    vCString path = folder;
    path += NameForCounter(m_nNameCounter++);
    return path;
}

int32_t CHCRUndoManager::CreateTempFile(vCFile* file, vCString* path)
{
    VERIFY(file && path && "CreateTempFile needs a file object and a place for the path");
    const vCString folder = ScratchFolder();
    if (folder.IsEmpty())
        return kResultCreateFailure;
    int32_t blind = 0;
    int32_t result = kResultCannotOpen;
    for (uint32_t tries = 0; tries < kDistinctNames; ++tries) {
        vCString candidate = folder;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            candidate += NameForCounter(m_nNameCounter++);
        }
        result = file->Open(candidate, vCFile::kModeCreateNew);
        if (result == kResultOK) {
            *path = candidate;
            return kResultOK;
        }
        if (result != kResultCannotOpen)
            return result;
        // A name in use is passed over; failures where nothing is in the way end after a while.
        if (FileExistsAtPath(candidate))
            blind = 0;
        else if (++blind >= kMaxBlindFailures)
            return result;
    }
    return result;
}

vCString CHCRUndoManager::GetPendingFilePath() const
{
    return m_sPendingPath;
}

bool CHCRUndoManager::IsPaperFile(const vCString& path) const
{
    if (path.IsEmpty())
        return false;
    for (const vCString& name : m_aPaperFileNames) {
        if (name == path)
            return true;
    }
    return false;
}

uint8_t CHCRUndoManager::GetBlockMark(int32_t column, int32_t row) const
{
    if (!m_pMapBytes || column < 0 || row < 0 || column >= m_nMapColumns || row >= m_nMapRows)
        return 0;
    return std::atomic_ref<uint8_t>(m_pMapBytes[static_cast<size_t>(row) * m_nMapRowBytes + column])
        .load(std::memory_order_acquire);
}

int32_t CHCRUndoManager::NotifyHistoryChanged()
{
    return NotifyUI(ResourceIds::kMsgHistoryChanged, reinterpret_cast<PXMsgWord>(this), 0, 0);
}

void CHCRUndoManager::NoteStepFailure(int32_t result)
{
    int32_t expected = kResultOK;
    if (result != kResultOK)
        m_nStepFailure.compare_exchange_strong(expected, result, std::memory_order_acq_rel);
}

// --- Documents and the store. ---

int32_t CHCRUndoManager::StartDocument(int32_t width, int32_t height, CCanvas* canvas)
{
    m_pCanvas = canvas;
    CloseHistory();
    if (!NoticesSuppressed(canvas))
        NotifyHistoryChanged();
    return OpenStore(width, height);
}

int32_t CHCRUndoManager::OpenStore(int32_t width, int32_t height)
{
    const int32_t columns = (width + 15) >> 4;
    const int32_t rows = (height + 15) >> 4;
    PXDelete(m_pBlockMap);
    m_pBlockMap = nullptr;
    m_pMapBytes = nullptr;
    m_nMapRowBytes = m_nMapColumns = m_nMapRows = 0;
    if (columns < 1 || rows < 1)
        return kResultOutOfMemory;
    m_pBlockMap = PXNew<CImage8>(columns, rows);
    if (!m_pBlockMap || !m_pBlockMap->IsValid())
        return kResultOutOfMemory;
    {
        CImNav8 nav(m_pBlockMap);
        if (!nav.IsLocked() || !nav.Pixels())
            return kResultOutOfMemory;
        nav.Fill(0);
        m_pMapBytes = nav.Pixels();
        m_nMapRowBytes = nav.RowBytes();
    }
    m_nMapColumns = columns;
    m_nMapRows = rows;

    if (!m_pPendingFile) {
        m_pPendingFile = PXNew<vCFile>();
        if (!m_pPendingFile)
            return kResultCreateFailure;
        int32_t result = CreateTempFile(m_pPendingFile, &m_sPendingPath);
        if (result != kResultOK) {
            // The backbone is told; a second name is tried once.
            vCFolderRef empty;
            NotifyBackbone(ResourceIds::kMsgScratchFolder, reinterpret_cast<PXMsgWord>(this),
                reinterpret_cast<PXMsgWord>(&empty), 0);
            result = CreateTempFile(m_pPendingFile, &m_sPendingPath);
            if (result != kResultOK)
                return result;
        }
    }
    if (!m_pPendingFile->IsOpen())
        return kResultEndOfData;
    // The file grows as blocks arrive, so a large painting needs no disk space up front; what an
    // earlier document's steps left in it is given back.
    return m_pPendingFile->SetSize(0);
}

void CHCRUndoManager::CloseHistory()
{
    m_bStepOpen = 0;
    PXDelete(m_pBlockMap);
    m_pBlockMap = nullptr;
    m_pMapBytes = nullptr;
    m_nMapRowBytes = m_nMapColumns = m_nMapRows = 0;

    m_RecordStream.Detach();
    m_nRecordStart = -1;
    (void)m_StepFile.Close(); // a close failure leaves nothing more to do here
    for (const vCString& name : m_aStepFileNames)
        (void)DeletePathString(name); // a scratch file left behind is swept at the next start
    m_aStepFileNames.Truncate(0);
    m_aEndOffsets.Truncate(0);
    m_nStepFile = -1;
    m_nStepPosition = 0;
    m_nPendingBytes = 0;
    m_nStepFailure.store(kResultOK, std::memory_order_relaxed);

    m_nSnapshotLayer = kNoSnapshot;
    (void)m_Snapshot.SetSize(0); // emptying a memory stream cannot fail

    for (const vCString& name : m_aPaperFileNames)
        (void)DeletePathString(name); // a scratch file left behind is swept at the next start
    m_aPaperFileNames.Truncate(0);

    if (m_pPendingFile) {
        (void)m_pPendingFile->Close(); // a close failure leaves nothing more to do here
        if (!m_sPendingPath.IsEmpty())
            (void)DeletePathString(m_sPendingPath); // a scratch file left behind is swept at the next start
        PXDelete(m_pPendingFile);
        m_pPendingFile = nullptr;
    }
    m_sPendingPath = vCString();
}

void CHCRUndoManager::SetPendingMemoryBytes(int64_t bytes)
{
    m_nPendingMemoryBytes = std::clamp<int64_t>(bytes, 0, kPendingMemoryBytes);
}

// --- Steps. ---

void CHCRUndoManager::BeginStep(uint32_t type, int32_t a, int32_t b)
{
    if (!m_pPendingFile || !m_pPendingFile->IsOpen())
        return;
    // A snapshot that cannot be written is dropped whole; the new step does not depend on it.
    (void)FlushPendingSnapshot();
    m_Head = { type, a, b, 0 };
    if (type == kStepSelection)
        m_Head.nA = SelectionWord(m_pCanvas);
    // A step starts with no block saved, also when the one before it was never committed.
    if (m_pMapBytes)
        std::memset(m_pMapBytes, 0, static_cast<size_t>(m_nMapRowBytes) * static_cast<size_t>(m_nMapRows));
    m_nStepFailure.store(kResultOK, std::memory_order_relaxed);
    if (int32_t result = m_pPendingFile->Rewind())
        NoteStepFailure(result);
    m_nPendingBytes = 0;
    m_nPendingLimit = m_nPendingMemoryBytes;
    m_bStepOpen = 1;
}

void CHCRUndoManager::DropStepFrom(int64_t offset)
{
    m_nStepPosition = offset;
    if (m_nStepFile >= 0 && m_nStepFile < m_aEndOffsets.GetCount())
        m_aEndOffsets[m_nStepFile] = offset;
}

int32_t CHCRUndoManager::CommitStep()
{
    m_bStepOpen = 0;
    if (!m_pPendingFile || !m_pPendingFile->IsOpen())
        return kResultOK;
    const int32_t failure = m_nStepFailure.exchange(kResultOK, std::memory_order_acq_rel);
    const int64_t bytes = m_nPendingBytes;
    m_nPendingBytes = 0;
    if (m_pMapBytes)
        std::memset(m_pMapBytes, 0, static_cast<size_t>(m_nMapRowBytes) * static_cast<size_t>(m_nMapRows));
    // A block that could not be saved makes the whole step unusable: nothing is recorded.
    if (failure != kResultOK)
        return failure;
    if (m_Head.nType == kStepPixels && m_Head.nCount < 1)
        return kResultOK;
    if (int32_t result = TruncateRedo())
        return result;
    if (!m_StepFile.IsOpen())
        return kResultNotOpen;
    if (m_Head.nType == kStepSelection)
        m_Head.nB = SelectionWord(m_pCanvas);

    const int64_t start = m_nStepPosition;
    uint8_t head[16];
    EncodeHeader(m_Head, head);
    int32_t result = m_StepFile.Seek(start);
    if (result == kResultOK)
        result = m_StepFile.WriteBytes(head, 16);
    // The bytes kept in memory go in one write; those past them are copied from the pending file.
    const int64_t inMemory = std::min(bytes, m_nPendingLimit);
    if (result == kResultOK && inMemory > 0)
        result = m_StepFile.WriteBytes(m_PendingMemory.GetData(), static_cast<int32_t>(inMemory));
    if (result == kResultOK)
        result = m_pPendingFile->Rewind();
    std::array<uint8_t, kCopyPiece> buffer;
    for (int64_t done = inMemory; result == kResultOK && done < bytes;) {
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(kCopyPiece, bytes - done));
        result = m_pPendingFile->ReadExact(buffer.data(), piece);
        if (result == kResultOK)
            result = m_StepFile.WriteBytes(buffer.data(), piece);
        done += piece;
    }
    if (result == kResultOK)
        result = m_pPendingFile->Rewind();
    if (result == kResultOK)
        result = m_StepFile.WriteBytes(head, 16);
    return SettleWrittenStep(start, result);
}

vCStream* CHCRUndoManager::OpenRecordStep(uint32_t type, int32_t a, int32_t b)
{
    // A snapshot that cannot be written is dropped whole; the new step does not depend on it.
    (void)FlushPendingSnapshot();
    if (TruncateRedo() != kResultOK || !m_StepFile.IsOpen())
        return nullptr;
    m_Head = { type, a, b, 0 };
    // The step starts at the step position whatever the file's offset is: the steps before it stay.
    const int64_t start = m_nStepPosition;
    uint8_t head[16];
    EncodeHeader(m_Head, head);
    if (m_StepFile.Seek(start) != kResultOK || m_StepFile.WriteBytes(head, 16) != kResultOK) {
        DropStepFrom(start);
        return nullptr;
    }
    m_nRecordStart = start;
    m_nPendingBytes = 0;
    m_bStepOpen = 1;
    m_RecordStream.Attach(&m_StepFile);
    return &m_RecordStream;
}

int32_t CHCRUndoManager::FinishStep(int32_t writeResult)
{
    m_bStepOpen = 0;
    m_nPendingBytes = 0;
    const int32_t streamFailure = m_RecordStream.Failure();
    m_RecordStream.Detach();
    const int64_t start = m_nRecordStart;
    m_nRecordStart = -1;
    if (start < 0 || !m_StepFile.IsOpen())
        return writeResult != kResultOK ? writeResult : kResultNotOpen;
    int32_t result = writeResult != kResultOK ? writeResult : streamFailure;
    const int64_t end = m_StepFile.Tell();
    const int64_t length = end - start - 16;
    const int32_t unit = UnitSize(m_Head.nType);
    if (result == kResultOK && (length < 0 || length % unit != 0 || length / unit > UINT32_MAX))
        result = kResultEndOfData;
    if (result == kResultOK) {
        m_Head.nCount = static_cast<uint32_t>(length / unit);
        uint8_t head[16];
        EncodeHeader(m_Head, head);
        result = m_StepFile.Seek(start + 12);
        if (result == kResultOK)
            result = m_StepFile.WriteBytes(head + 12, 4);
        if (result == kResultOK)
            result = m_StepFile.Seek(end);
        if (result == kResultOK)
            result = m_StepFile.WriteBytes(head, 16);
    }
    return SettleWrittenStep(start, result);
}

// A step written from start up to the file's offset: on a failure (result) it is dropped whole and the
// history ends where it began; otherwise the history ends after it and the interface is told.
int32_t CHCRUndoManager::SettleWrittenStep(int64_t start, int32_t result)
{
    if (result != kResultOK) {
        DropStepFrom(start);
        return result;
    }
    m_nStepPosition = m_StepFile.Tell();
    m_aEndOffsets[m_nStepFile] = m_nStepPosition;
    NotifyHistoryChanged();
    return kResultOK;
}

int32_t CHCRUndoManager::TruncateRedo()
{
    for (int32_t n = m_nStepFile + 1; n < m_aStepFileNames.GetCount(); ++n)
        (void)DeletePathString(m_aStepFileNames[n]); // a scratch file left behind is swept at the next start
    const int32_t keep = m_nStepFile + 1;
    if (keep < m_aStepFileNames.GetCount())
        m_aStepFileNames.Truncate(keep);
    if (keep < m_aEndOffsets.GetCount())
        m_aEndOffsets.Truncate(keep);
    if (!m_StepFile.IsOpen() || m_nStepPosition > kStepFileLimit) {
        (void)m_StepFile.Close(); // a close failure leaves nothing more to do here
        return OpenStepFile(m_nStepFile + 1);
    }
    return kResultOK;
}

int32_t CHCRUndoManager::OpenStepFile(int32_t n)
{
    VERIFY(n >= 0 && n <= m_aStepFileNames.GetCount() && "step files are opened in order, one past the last at most");
    (void)m_StepFile.Close(); // a close failure leaves nothing more to do here
    m_nStepPosition = 0;
    if (n >= m_aStepFileNames.GetCount()) {
        if (m_aStepFileNames.SetSize(n + 1))
            return kResultOutOfMemory;
        if (m_aEndOffsets.SetSize(n + 1)) {
            m_aStepFileNames.Truncate(n);
            return kResultOutOfMemory;
        }
        m_aEndOffsets[n] = 0;
        vCString path;
        if (int32_t result = CreateTempFile(&m_StepFile, &path)) {
            m_aStepFileNames.Truncate(n);
            m_aEndOffsets.Truncate(n);
            return result;
        }
        m_aStepFileNames[n] = path;
    } else if (int32_t result = m_StepFile.Open(m_aStepFileNames[n], vCFile::kModeUpdate)) {
        return result;
    }
    m_nStepFile = n;
    m_nStepPosition = m_aEndOffsets[n];
    return kResultOK;
}

// --- Positioning. ---

int32_t CHCRUndoManager::LocateLastStep(int64_t* start, int64_t* dataSize)
{
    // No complete step before the position in this file: the previous file, from its end.
    while (m_nStepPosition < 32) {
        if (m_nStepFile < 1) {
            m_nStepPosition = 0;
            return kResultNotFound;
        }
        if (int32_t result = OpenStepFile(m_nStepFile - 1)) {
            m_nStepFile = 0;
            m_nStepPosition = 0;
            return result;
        }
    }
    uint8_t bytes[16];
    int32_t result = m_StepFile.Seek(m_nStepPosition - 16);
    if (result == kResultOK)
        result = m_StepFile.ReadExact(bytes, 16);
    if (result != kResultOK) {
        m_nStepPosition = 0;
        return result;
    }
    const CUndoStepHeader trailer = DecodeHeader(bytes);
    const int64_t size = static_cast<int64_t>(UnitSize(trailer.nType)) * trailer.nCount;
    if (m_nStepPosition - 16 < size + 16) {
        // The trailer does not fit its file: the file counts as empty.
        m_aEndOffsets[m_nStepFile] = 0;
        m_nStepPosition = 0;
        return kResultEndOfData;
    }
    *start = m_nStepPosition - 32 - size;
    *dataSize = size;
    m_Head = trailer;
    return kResultOK;
}

int32_t CHCRUndoManager::PositionAtStep(vCStream** stream, bool undo)
{
    return FindStep(stream, undo) == kResultOK ? kResultOK : kResultNotFound;
}

int32_t CHCRUndoManager::FindStep(vCStream** stream, bool undo)
{
    VERIFY(stream && "PositionAtStep hands the step file back through stream");
    *stream = nullptr;
    if (undo) {
        if (m_nStepPosition <= 0 && m_nStepFile <= 0 && !IsSnapshotPending())
            return kResultNotFound;
        int64_t start = 0, size = 0;
        if (int32_t result = LocateLastStep(&start, &size))
            return result;
        const CUndoStepHeader trailer = m_Head;
        uint8_t bytes[16];
        int32_t result = m_StepFile.Seek(start);
        if (result == kResultOK)
            result = m_StepFile.ReadExact(bytes, 16);
        if (result != kResultOK) {
            m_nStepPosition = 0;
            return result;
        }
        m_Head = DecodeHeader(bytes);
        if (m_Head.nType != trailer.nType || m_Head.nCount != trailer.nCount) {
            // Head and trailer disagree: the file is not to be trusted beyond this point.
            m_aEndOffsets[m_nStepFile] = 0;
            m_nStepPosition = 0;
            return kResultEndOfData;
        }
        if (m_Head.nType == kStepSelection || m_Head.nType == kStepSelection2)
            m_Head.nB = trailer.nB;
        m_nStepPosition = start;
        *stream = &m_StepFile;
        return kResultOK;
    }

    if (m_nStepFile < 0 || IsSnapshotPending())
        return kResultNotFound;
    const int32_t last = m_aStepFileNames.GetCount() - 1;
    if (m_nStepFile == last && m_nStepPosition >= m_aEndOffsets[m_nStepFile])
        return kResultNotFound;
    while (m_nStepPosition + 16 > m_aEndOffsets[m_nStepFile]) {
        if (m_nStepFile >= last) {
            m_nStepPosition = m_aEndOffsets[m_nStepFile];
            return kResultNotFound;
        }
        if (int32_t result = OpenStepFile(m_nStepFile + 1)) {
            m_nStepFile = last;
            m_nStepPosition = m_aEndOffsets[last];
            return result;
        }
        m_nStepPosition = 0;
    }
    const int64_t end = m_aEndOffsets[m_nStepFile];
    uint8_t bytes[16];
    int32_t result = m_StepFile.Seek(m_nStepPosition);
    if (result == kResultOK)
        result = m_StepFile.ReadExact(bytes, 16);
    if (result != kResultOK) {
        m_nStepPosition = 0;
        return result;
    }
    const CUndoStepHeader head = DecodeHeader(bytes);
    const int64_t size = static_cast<int64_t>(UnitSize(head.nType)) * head.nCount;
    if (end - m_nStepPosition < size + 32) {
        m_nStepPosition = end;
        return kResultEndOfData;
    }
    m_Head = head;
    if (int32_t result = m_StepFile.Seek(m_nStepPosition + 16)) {
        m_nStepPosition = end;
        return result;
    }
    m_nStepPosition += size + 32;
    *stream = &m_StepFile;
    return kResultOK;
}

void CHCRUndoManager::DiscardLastStep()
{
    if (m_nStepPosition <= 0 && m_nStepFile <= 0 && !IsSnapshotPending())
        return;
    int64_t start = 0, size = 0;
    if (LocateLastStep(&start, &size) != kResultOK)
        return;
    if (m_StepFile.Seek(start) != kResultOK)
        return;
    DropStepFrom(start);
    m_nPendingBytes = 0;
    NotifyHistoryChanged();
}

bool CHCRUndoManager::CanUndo() const
{
    return m_nStepPosition > 0 || m_nStepFile > 0 || IsSnapshotPending();
}

bool CHCRUndoManager::CanRedo() const
{
    if (m_nStepFile < 0 || IsSnapshotPending())
        return false;
    return m_nStepFile < m_aStepFileNames.GetCount() - 1 || m_nStepPosition < m_aEndOffsets[m_nStepFile];
}

int32_t CHCRUndoManager::HistoryStubA(int32_t)
{
    return kResultOK;
}

int32_t CHCRUndoManager::HistoryStubB()
{
    return kResultOK;
}

int32_t CHCRUndoManager::HistoryStubC()
{
    return kResultOK;
}

int32_t CHCRUndoManager::FlushPendingSnapshot()
{
    if (!IsSnapshotPending())
        return kResultOK;
    int32_t type = 0;
    if (m_pCanvas && m_nSnapshotLayer >= 0) {
        const LayerArray& layers = m_pCanvas->GetLayerManager()->GetLayers();
        if (m_nSnapshotLayer < layers.GetCount() && layers[m_nSnapshotLayer])
            type = layers[m_nSnapshotLayer]->GetType();
    }
    // Forgotten first: opening the step would flush it again.
    m_nSnapshotLayer = kNoSnapshot;
    int32_t result = kResultNotOpen;
    if (vCStream* stream = OpenRecordStep(kStepProperties, 0, type))
        result = FinishStep(stream->WriteFromStream(&m_Snapshot, 0, m_Snapshot.GetSize()));
    (void)m_Snapshot.SetSize(0); // emptying a memory stream cannot fail
    return result;
}
