#pragma once

#include <script/CScriptAnnotationManager.h>
#include <script/CScriptLayerStackHost.h>

class CCanvas;
class CToolBase;

// The interpreter's host on a running backbone: besides the layer stack's answers (the base), the
// painting's size and resolution come from the open document's description, the current tool and its
// settings from the backbone's current tool, the pointer from the application's pen input mapped onto
// the canvas, the modifier keys and the pointer button from the application object, colour samples
// from the canvas, and sound files play through a sound annotation of their own. Every question is a
// message to the backbone, asked when the script asks, so the answers follow the painting as it
// changes. The question box and the file dialogs stay refused (there is no window here); the window
// program's host adds them.
// Threads: the main thread. Owned by whoever plays scripts; the backbone outlives it.
class CScriptBackboneHost : public CScriptLayerStackHost {
public:
    CScriptBackboneHost() = default;
    ~CScriptBackboneHost() override;
    CScriptBackboneHost(const CScriptBackboneHost&) = delete;
    CScriptBackboneHost& operator=(const CScriptBackboneHost&) = delete;

    int32_t QueryPainting(int32_t& width, int32_t& height, float& dpi, Text& why) override;
    int32_t QueryTool(int32_t& toolId, Text& why) override;
    int32_t QueryToolSetting(uint32_t property, float& value, Text& why) override;
    int32_t QueryHeld(Held which, bool& down, Text& why) override;
    int32_t SamplePointer(PointerSample& sample, Text& why) override;
    int32_t SampleColour(float x, float y, Text& why) override;
    int32_t PlaySound(const Text& path, Text& why) override;
    // Silences a sound file a script started (the end of its playback).
    void StopSounds() { m_Sounds.Stop(); }

protected:
    static CCanvas* CurrentCanvas();
    static CToolBase* CurrentTool();

private:
    CScriptAnnotationManager m_Sounds;
};
