// The recording inside a painting document: the container chunk and its sub-chunks written at a save,
// read back (into a new recording file) at an open, and the reset and resume around an open.
// A recording chunk comes from other people's paintings: every size is checked against what remains
// before it is used, and a damaged recording is dropped with a message while the painting opens.

#include <script/CScriptManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>

#include <vector>

namespace {

constexpr int64_t kSaveCopyPiece = 1 << 20;
constexpr int64_t kSubChunkHeader = 12;

} // namespace

int32_t CScriptManager::WriteRecordingToProject(vCStream* out)
{
    const Scope scope(*this);
    if ((m_nState != kStateRecording && m_nState != kStatePaused) || !m_pOutStream)
        return kResultOK;
    // Every line so far, an open stroke's included, goes into the copy.
    if (int32_t result = m_Lines.Flush())
        return result;
    int64_t containerSize = 0;
    if (int32_t result = BeginGroupChunk(out, kTagContainer, &containerSize))
        return result;
    int64_t recordingSize = 0;
    if (int32_t result = BeginGroupChunk(out, kTagRecording, &recordingSize))
        return result;
    // The whole recording from its first byte, read without moving the file's offset (recording goes
    // on at its end) in large pieces: one read and one write a megabyte, not one a page.
    const int64_t end = m_pOutStream->Tell();
    std::vector<uint8_t> buffer(static_cast<size_t>(end < kSaveCopyPiece ? end : kSaveCopyPiece));
    for (int64_t at = 0; at < end; at += kSaveCopyPiece) {
        const int64_t piece = end - at < kSaveCopyPiece ? end - at : kSaveCopyPiece;
        const host::HostFilePiece into { buffer.data(), static_cast<size_t>(piece) };
        if (int32_t result = m_pOutStream->ReadPieces(at, &into, 1))
            return result;
        if (int32_t result = out->WriteBytes(buffer.data(), static_cast<int32_t>(piece)))
            return result;
    }
    if (int32_t result = EndGroupChunk(out, recordingSize))
        return result;
    if (int32_t result = WriteLongChunk(out, kTagPaused, m_nState == kStatePaused ? 1 : 0))
        return result;
    if (int32_t result = WriteInt64Chunk(out, kTagStamp, m_nRecordingStamp))
        return result;
    if (int32_t result = WriteULongChunk(out, kTagFeatures, m_Header.nFeatureFlags))
        return result;
    if (m_RecordedToolIds.GetCount() > 0) {
        vCMemFile ids;
        int32_t result = ids.WriteULong(static_cast<uint32_t>(m_RecordedToolIds.GetCount()));
        for (int32_t i = 0; i < m_RecordedToolIds.GetCount() && result == kResultOK; ++i)
            result = ids.WriteULong(m_RecordedToolIds[i]);
        if (result == kResultOK)
            result = WriteBytesChunk(out, kTagToolIds, ids.Data(), static_cast<int32_t>(ids.GetSize64()));
        if (result)
            return result;
    }
    if (int32_t result = WriteLongChunk(out, kTagFillTexture, m_bFillTextureRecorded))
        return result;
    if (int32_t result = EndGroupChunk(out, containerSize))
        return result;
    m_bEventClockRunning = 0;
    return kResultOK;
}

int32_t CScriptManager::ReadRecording(vCStream* stream, int64_t size)
{
    const Scope scope(*this);
    const int32_t result = ReadRecordingFromProject(stream, size);
    if (result) {
        // The painting opens without its recording: nothing of a damaged one is kept.
        DeleteRecording();
        ReportFailure(result,
            vCString(u"The script recording inside this painting is damaged or cannot be copied out; the painting "
                     u"opens without it."));
    }
    return result;
}

int32_t CScriptManager::ReadRecordingFromProject(vCStream* in, int64_t size)
{
    const Scope scope(*this);
    if (size < 0)
        return kResultEndOfData;
    if (int32_t result = CreateRecordingFile())
        return result;
    const int64_t start = in->Tell();
    const int64_t remaining = in->GetSize() - start;
    if (start < 0 || remaining < size)
        return kResultEndOfData;
    int64_t offset = 0;
    while (size - offset >= kSubChunkHeader) {
        uint32_t tag = 0;
        int64_t n = 0;
        if (int32_t result = in->ReadULong(&tag))
            return result;
        if (int32_t result = in->ReadInt64(&n))
            return result;
        // A sub-chunk that claims more than the container holds ends the reading.
        if (n < 0 || n > size - offset - kSubChunkHeader)
            break;
        (void)ReadRecordingChunk(in, tag, n); // a damaged sub-chunk is skipped by its size
        offset += n + kSubChunkHeader;
        if (int32_t result = in->Seek(start + offset))
            return result;
    }
    return in->Seek(start + size);
}

int32_t CScriptManager::CopyRecordingIn(vCStream* in, int64_t size)
{
    if (size < 1)
        return kResultEndOfData;
    m_Lines.SetFile(m_pOutStream); // the file is replaced whole: nothing gathered belongs to it
    if (int32_t result = m_pOutStream->Rewind())
        return result;
    std::vector<uint8_t> buffer;
    buffer.resize(kCopyPiece);
    for (int64_t done = 0; done < size;) {
        const int32_t piece = static_cast<int32_t>(size - done < kCopyPiece ? size - done : kCopyPiece);
        if (int32_t result = in->ReadExact(buffer.data(), piece))
            return result;
        if (int32_t result = m_pOutStream->WriteBytes(buffer.data(), piece))
            return result;
        done += piece;
    }
    if (int32_t result = m_pOutStream->SetSize(size))
        return result;
    return m_pOutStream->Seek(size);
}

int32_t CScriptManager::ReadRecordingChunk(vCStream* in, uint32_t tag, int64_t size)
{
    switch (tag) {
    case kTagRecording:
        return CopyRecordingIn(in, size);
    case kTagPaused: {
        int32_t paused = 0;
        if (size < 4)
            return kResultEndOfData;
        if (int32_t result = in->ReadLong(&paused))
            return result;
        m_nResumeState = paused ? kStatePaused : kStateRecording;
        return kResultOK;
    }
    case kTagStamp: {
        int64_t stamp = 0;
        if (size < 8)
            return kResultEndOfData;
        if (int32_t result = in->ReadInt64(&stamp))
            return result;
        if (stamp == 0)
            return kResultEndOfData;
        m_nRecordingStamp = stamp;
        return kResultOK;
    }
    case kTagFeatures:
        if (size < 4)
            return kResultEndOfData;
        return in->ReadULong(&m_Header.nFeatureFlags);
    case kTagToolIds: {
        uint32_t count = 0;
        if (size < 4)
            return kResultEndOfData;
        if (int32_t result = in->ReadULong(&count))
            return result;
        // 64 bits: a count near 2^30 must not wrap to a small size.
        if (4 * static_cast<int64_t>(count) > size - 4)
            return kResultOK;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t id = 0;
            if (int32_t result = in->ReadULong(&id))
                return result;
            (void)AddRecordedTool(id); // a duplicate is not added twice
        }
        return kResultOK;
    }
    case kTagFillTexture: {
        int32_t recorded = 0;
        if (size < 4)
            return kResultEndOfData;
        if (int32_t result = in->ReadLong(&recorded))
            return result;
        m_bFillTextureRecorded = recorded ? 1 : 0;
        return kResultOK;
    }
    default:
        return kResultOK;
    }
}

int32_t CScriptManager::StopForProjectLoad()
{
    const Scope scope(*this);
    if (m_nState == kStateRecording || m_nState == kStatePaused)
        CloseOpenStrokeBlock();
    return Reset(); // announces the idle state when it changes
}

int32_t CScriptManager::ResumeRecordingAfterProjectLoad()
{
    const Scope scope(*this);
    if (!m_pOutStream)
        return kResultOK;
    m_nState = m_nResumeState == kStatePaused ? kStatePaused : kStateRecording;
    Announce(m_nState); // also when it did not change
    m_bEventClockRunning = 0;
    return kResultOK;
}

int32_t CScriptManager::ResumeRecordingAfterLoad(int32_t loadResult)
{
    const Scope scope(*this);
    if (loadResult != kResultOK) {
        // The painting did not open: a recording copied out of it does not belong to the open one.
        DeleteRecording();
        return loadResult;
    }
    return ResumeRecordingAfterProjectLoad();
}
