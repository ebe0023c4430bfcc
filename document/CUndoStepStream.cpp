// The record stream of the undo history: every operation is passed to the step file, and the first
// failing one is remembered so that the step can be dropped whole when it ends.

#include <document/CHCRUndoManager.h>

#include <foundation/ResultCode.h>

CUndoStepStream::CUndoStepStream()
    : vCStream(kKindFile)
{
}

CUndoStepStream::~CUndoStepStream() = default;

// Starts a new step: a failure left from the step before is cleared here, so it cannot condemn
// this one. The file is only borrowed.
void CUndoStepStream::Attach(vCFile* file)
{
    m_pFile = file;
    m_nFailure = kResultOK;
}

// Only the file is let go; m_nFailure keeps its value until the next Attach, so the step's outcome
// can still be read afterwards.
void CUndoStepStream::Detach()
{
    m_pFile = nullptr;
}

int32_t CUndoStepStream::Note(int32_t result)
{
    // The first failure stays: a write that fails with kResultEndOfData, then a call that gives
    // kResultNotOpen, leaves kResultEndOfData. The caller still gets each call's own result.
    if (result != kResultOK && m_nFailure == kResultOK)
        m_nFailure = result;
    return result;
}

int32_t CUndoStepStream::ReadString8(vCString& string)
{
    // For the reads, only a missing file is noted; a failure of the file's own read goes back to
    // the caller and leaves m_nFailure alone.
    return m_pFile ? m_pFile->ReadString8(string) : Note(kResultNotOpen);
}

int32_t CUndoStepStream::ReadString(vCString& string)
{
    return m_pFile ? m_pFile->ReadString(string) : Note(kResultNotOpen);
}

int32_t CUndoStepStream::ReadTextLine(vCString& string)
{
    return m_pFile ? m_pFile->ReadTextLine(string) : Note(kResultNotOpen);
}

int32_t CUndoStepStream::ReadBytes(void* destination, int32_t n)
{
    return m_pFile ? m_pFile->ReadBytes(destination, n) : Note(kResultNotOpen);
}

int32_t CUndoStepStream::WriteString8(const vCString& string, int32_t newline)
{
    // Writes pass both outcomes through Note, so a caller may ignore the result and the failure is
    // still kept.
    return Note(m_pFile ? m_pFile->WriteString8(string, newline) : kResultNotOpen);
}

int32_t CUndoStepStream::WriteString(const vCString& string, int32_t newline)
{
    return Note(m_pFile ? m_pFile->WriteString(string, newline) : kResultNotOpen);
}

int32_t CUndoStepStream::WriteBytes(const void* source, int32_t n)
{
    return Note(m_pFile ? m_pFile->WriteBytes(source, n) : kResultNotOpen);
}

int32_t CUndoStepStream::WriteFromStream(vCStream* source, int64_t offset, int64_t count)
{
    return Note(m_pFile ? m_pFile->WriteFromStream(source, offset, count) : kResultNotOpen);
}

int32_t CUndoStepStream::Rewind()
{
    return Note(m_pFile ? m_pFile->Rewind() : kResultNotOpen);
}

int32_t CUndoStepStream::SeekToEnd()
{
    return Note(m_pFile ? m_pFile->SeekToEnd() : kResultNotOpen);
}

int32_t CUndoStepStream::GetPosition(uint32_t* position)
{
    return m_pFile ? m_pFile->GetPosition(position) : Note(kResultNotOpen);
}

int32_t CUndoStepStream::GetPosition64(int64_t* position)
{
    return m_pFile ? m_pFile->GetPosition64(position) : Note(kResultNotOpen);
}

int64_t CUndoStepStream::Tell()
{
    return m_pFile ? m_pFile->Tell() : 0;
}

int32_t CUndoStepStream::Seek(int64_t position)
{
    // Noted like a write, since after a failed move the next bytes would land at the wrong
    // position.
    return Note(m_pFile ? m_pFile->Seek(position) : kResultNotOpen);
}

int32_t CUndoStepStream::SetSize(int64_t size)
{
    return Note(m_pFile ? m_pFile->SetSize(size) : kResultNotOpen);
}

int32_t CUndoStepStream::IsEOF()
{
    // Without a file the stream counts as ended, so a loop reading until the end stops; nothing is
    // noted.
    return m_pFile ? m_pFile->IsEOF() : 1;
}

int64_t CUndoStepStream::GetSize()
{
    return m_pFile ? m_pFile->GetSize() : 0;
}

int32_t CUndoStepStream::ReadExact(void* destination, int32_t n)
{
    return m_pFile ? m_pFile->ReadExact(destination, n) : Note(kResultNotOpen);
}

int32_t CUndoStepStream::Sync()
{
    return Note(m_pFile ? m_pFile->Sync() : kResultNotOpen);
}
