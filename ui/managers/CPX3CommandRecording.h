#pragma once

#include <cstdint>

class CScriptRecordHost;
class vCString;

// Writes executed commands into a running script recording: each is one command event of the
// command's name, the value's type name and the value's text, written only while the recorder records
// (state 1); otherwise nothing.
// Threads: main thread only. Owned by the interface manager; the recorder is not owned.
class CPX3CommandRecording {
public:
    // Where command events go (null: nothing is recorded).
    void SetRecorder(CScriptRecordHost* recorder) { m_recorder = recorder; }
    CScriptRecordHost* GetRecorder() const { return m_recorder; }
    // The recorder while it records, else null.
    CScriptRecordHost* GetRecordingScript() const;

    void RecordCommandUInt32(uint32_t command, uint32_t value);
    void RecordCommandInt32(uint32_t command, int32_t value);
    void RecordCommandReal(uint32_t command, float value);
    void RecordCommandFlag(uint32_t command, int32_t value);
    // A missing colour records nothing: there is no value to replay.
    void RecordCommandPixel(uint32_t command, const uint32_t* colour);
    void RecordCommandLayerTwoOp(uint32_t command, uint32_t a, uint32_t b);
    void RecordCommandLayerProp(uint32_t command, uint32_t layer, float value);

private:
    void Record(uint32_t command, const char16_t* type, const vCString& value);

    CScriptRecordHost* m_recorder { nullptr };
};
