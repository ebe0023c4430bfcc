/*
 * Plays a script's sounds through two separate CSound objects, one streaming from a file held open
 * in m_pFile, the other loaded from a memory block. Starting a file sound first goes through Stop,
 * while an embedded sound starts without it.
 */
#include <script/CScriptAnnotationManager.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>

int32_t CScriptAnnotationManager::PlaySoundFile(const vCString& path)
{
    Stop();
    m_pFile = PXNew<vCFile>();
    if (!m_pFile)
        return kResultCreateFailure;
    if (int32_t result = m_pFile->Open(path, vCFile::kModeRead))
        return result;
    if (int32_t result = m_FileSound.StreamFromStream(m_pFile))
        return result;
    if (m_FileSound.Play(0) < 0)
        LogError(kResultOK, vCString(u"A script's sound file plays silently: no audio voice is free."));
    m_bStopped = 0;
    return kResultOK;
}

int32_t CScriptAnnotationManager::PlayEmbedded(CMemBlock* block)
{
    if (int32_t result = m_EmbeddedSound.LoadWAVFromBlock(block))
        return result;
    // No voice (no audio device, as always without a display) is no reason to end the script.
    if (m_EmbeddedSound.Play(0) < 0)
        LogError(kResultOK, vCString(u"A script's sound plays silently: no audio voice is free."));
    return kResultOK;
}

void CScriptAnnotationManager::Stop()
{
    if (!m_bStopped) {
        m_FileSound.Stop();
        m_EmbeddedSound.Stop();
        m_bStopped = 1;
    }
    // Outside the flag's test because a failed open or stream leaves a file object while
    // m_bStopped is still 1. The sound stops before its stream is deleted.
    if (m_pFile) {
        PXDelete(m_pFile);
        m_pFile = nullptr;
    }
}
