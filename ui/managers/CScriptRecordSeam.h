#pragma once

#include <foundation/vCString.h>

#include <cstdint>

// What the interface manager needs of the script manager: its state, one command event, and stopping
// recording and playback at shut-down. FIXME: the script manager, reached through the backbone,
// implements this once the script recorder exists; until then the interface manager has none and
// records nothing.
// Threads: main thread. Not owned by the interface manager.
class CScriptRecordSeam {
public:
    enum class State : int32_t { Idle = 0, Recording = 1, Paused = 2, Playing = 3 };

    virtual ~CScriptRecordSeam() = default;
    virtual State GetState() const = 0;
    // Appends a command event (command name, parameter type name, value text) to the recording.
    virtual void RecordCommand(const vCString& name, const vCString& type, const vCString& value) = 0;
    // Ends any recording and playback.
    virtual void StopAll() = 0;
};
