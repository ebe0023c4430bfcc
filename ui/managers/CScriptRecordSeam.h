#pragma once

#include <foundation/vCString.h>

#include <cstdint>

// What the interface manager needs of the script manager: its state, command events, starting a fresh
// recording and stopping recording and playback at shut-down. The script manager implements it; the
// program hands it to the interface manager (without one nothing is recorded).
// Threads: main thread. Not owned by the interface manager.
class CScriptRecordSeam {
public:
    enum class State : int32_t { Idle = 0, Recording = 1, Paused = 2, Playing = 3 };

    virtual ~CScriptRecordSeam() = default;
    virtual State GetState() const = 0;
    // Appends a command event (command name, parameter type name, value text) to the recording.
    virtual void RecordCommand(const vCString& name, const vCString& type, const vCString& value) = 0;
    // Appends a menu command event (the command's name alone).
    virtual void RecordMenuCommand(const vCString& /* name */) { }
    // Starts a fresh recording: 0, or the failure (10 where recording is not supported).
    [[nodiscard]] virtual int32_t StartRecording() { return 10; }
    // Ends any recording and playback.
    virtual void StopAll() = 0;
};
