#pragma once

#include <foundation/CMemBlock.h>
#include <foundation/CSound.h>
#include <foundation/vCFile.h>
#include <foundation/vCString.h>

#include <cstdint>

// The sounds a script plays to whoever watches it: a WAV file named by the script (PlaySoundFile,
// streamed from the open file) and a WAV block embedded in the script (PlayEmbedded). A sound that gets
// no voice (no audio device, or none free; always so without a display) is not an error: the script
// goes on and the fact is logged.
// Threads: main thread; the sounds play on the audio thread inside CSound. Owned by the script manager.
class CScriptAnnotationManager {
public:
    CScriptAnnotationManager() = default;
    ~CScriptAnnotationManager() { Stop(); }
    CScriptAnnotationManager(const CScriptAnnotationManager&) = delete;
    CScriptAnnotationManager& operator=(const CScriptAnnotationManager&) = delete;

    // Stops a file annotation first, then opens and streams the file. 0, 24 when the file object cannot
    // be made, or the open's or the WAV header's failure (nothing plays; the file closes at the next
    // Stop).
    [[nodiscard]] int32_t PlaySoundFile(const vCString& path);
    // Loads the block's WAV data and plays it: 0 (also without a voice), or the parser's failure.
    [[nodiscard]] int32_t PlayEmbedded(CMemBlock* block);
    // Silences a file annotation started since the last Stop and closes its file; an embedded sound
    // plays on unless a file annotation was started after it.
    void Stop();
    bool IsStopped() const { return m_bStopped != 0; }
    bool HasFile() const { return m_pFile != nullptr; }

private:
    CSound m_FileSound;
    CSound m_EmbeddedSound;
    int32_t m_bStopped { 1 };
    vCFile* m_pFile { nullptr };
};
