#pragma once

#include <foundation/vCString.h>

#include <cstdint>

class CGradientDef;
class vCMemFile;
class vCStream;

// What the interface manager and the collections need of the script manager: its state, command events,
// the events of applied presets, gradients, fill textures, tracing images, imports and exports, starting a fresh
// recording and stopping recording and playback at shut-down. The script manager implements it; the program hands it to
// the interface manager (without one nothing is recorded). Threads: main thread. Not owned by the interface manager.
class CScriptRecordHost {
public:
    enum class State : int32_t { Idle = 0, Recording = 1, Paused = 2, Playing = 3 };

    virtual ~CScriptRecordHost() = default;
    virtual State GetState() const = 0;
    // Appends a command event (command name, parameter type name, value text) to the recording.
    virtual void RecordCommand(const vCString& name, const vCString& type, const vCString& value) = 0;
    // Appends a menu command event (the command's name alone).
    virtual void RecordMenuCommand(const vCString& /* name */) { }
    // A tool preset was applied to the tool toolId: its settings as they now are (a ToolPreset event whose
    // data block sets them again).
    virtual void RecordPresetApplied(int32_t /* toolId */, vCMemFile* /* settings */) { }
    // The current gradient became gradient (a CurrentGradient event with its points).
    virtual void RecordGradientChange(const CGradientDef& /* gradient */) { }
    // The current fill texture became the named one, its picture file's bytes in picture (null: none). 0,
    // or the picture's read failure (the event is then left out whole).
    [[nodiscard]] virtual int32_t RecordFillTexture(const vCString& /* name */, vCMemFile* /* picture */) { return 0; }
    // Layer index (-1: the whole painting) was exported to the file at path, as channel images or not.
    virtual void RecordLayerExport(int32_t /* index */, const vCString& /* path */, int32_t /* channels */) { }
    // A tracing image was loaded from stream (its whole content, read from its start): a LoadTraceImage
    // event with the image's bytes. 0, or the failure (the event is then left out whole).
    [[nodiscard]] virtual int32_t RecordTraceImage(vCStream* /* image */) { return 0; }
    // An image from stream became a new layer above layer index (-1: a new painting named name): an
    // ImportLayer event with the image's bytes. 0, or the failure (the event is then left out whole).
    [[nodiscard]] virtual int32_t RecordLayerImport(
        int32_t /* index */, vCStream* /* image */, const vCString& /* name */)
    {
        return 0;
    }
    // Starts a fresh recording: 0, or the failure (10 where recording is not supported).
    [[nodiscard]] virtual int32_t StartRecording() { return 10; }
    // Ends any recording and playback.
    virtual void StopAll() = 0;
    // The recording's file while one exists (empty without one).
    virtual vCString GetRecordingFile() { return vCString(); }
    // Ends the recording (as StopAll does) and copies its file, complete, to the new file at path (UTF-8
    // path text; an existing file is never replaced). 0, or the copy's failure (the recording has ended
    // all the same and its file stays where it was); 10 where recording is not supported.
    [[nodiscard]] virtual int32_t StopAndKeepRecording(const vCString& /* path */)
    {
        StopAll();
        return 10;
    }
};

// What the script commands need of the program: "Load Script" lets the painter choose a script, which
// plays in the window; "Stop Script" ends it; what the commands tell the painter shows in the window. The
// program's script player implements it; without one "Load Script" refuses with 10 (not supported).
// Threads: main thread. Not owned by the interface manager.
class CScriptPlayHost {
public:
    virtual ~CScriptPlayHost() = default;
    // Lets the painter choose a script and starts playing it: 0 (also when the choice comes later or
    // is cancelled), or the failure (the player has told the painter).
    [[nodiscard]] virtual int32_t LoadScript() = 0;
    // Whether a script plays, and ending it.
    virtual bool IsPlaying() const { return false; }
    virtual void StopPlaying() { }
    // Tells the painter text under title: on stderr and in an alert in the window; a failure (code not
    // 0) is reported as failures are. False where there is no window to tell in (the caller tells).
    virtual bool Tell(const vCString& /* title */, const vCString& /* text */, int32_t /* code */) { return false; }
};
