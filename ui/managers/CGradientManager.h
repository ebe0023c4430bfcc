#pragma once

#include <canvas/CanvasHosts.h>
#include <foundation/vCCmdTarget.h>
#include <ui/managers/CGradientDef.h>
#include <ui/managers/CPX3ResourceCollection.h>

#include <cstdint>
#include <memory>

class CPX3UIManager;
class CScriptRecordHost;
class vCStream;

// The gradient manager: keeps the current fill gradient, which the fill tool reads and which the fill
// tool and script playback set by copy through MsgCurrentGradient, and the collection of gradient files
// over the gradient content folders. The current gradient starts empty at every start (the fore-to-back
// gradient); the settings file gets it and the collection's record on every write.
// Threads: main thread only. Owned by whoever offers it the backbone's messages.
class CGradientManager : public vCCmdTarget {
public:
    static constexpr uint32_t kSettingsTag = 0xFF003708u;

    CGradientManager();
    ~CGradientManager() override;
    CGradientManager(const CGradientManager&) = delete;
    CGradientManager& operator=(const CGradientManager&) = delete;

    // Makes the collection over the gradient folders: 0, or the folder's failure with no collection.
    [[nodiscard]] int32_t Initialise(CPX3UIManager* manager = nullptr);
    // Item filter of the collection: 1 for a gradient file.
    static int32_t FilterGradientFile(vCStream* stream, CPX3ResourceCategory* category);
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) override;

    // The recorder that gets each new current gradient while it records (null: none); not owned.
    void SetScriptRecorder(CScriptRecordHost* recorder) { m_pRecorder = recorder; }
    const CGradientDef& GetCurrent() const { return m_current; }
    CPX3ResourceCollection* GetCollection() const { return m_pCollection.get(); }
    // Where the fore and back colours of the gradient's stops come from; the manager only keeps them.
    void SetColours(const CGradientColours& colours) { m_colours = colours; }
    const CGradientColours& GetColours() const { return m_colours; }
    // The current gradient as the fill tool reads it (evaluated with the colours above).
    const CFillGradient* GetFillGradient() const { return &m_fill; }

private:
    // Reads only, so the fill's band jobs may evaluate it at once.
    class FillView : public CFillGradient {
    public:
        explicit FillView(const CGradientManager& owner)
            : m_owner(owner)
        {
        }
        void EvaluateAt(float* rgba, float t, int32_t reverse) const override
        {
            m_owner.m_current.EvaluateAt(rgba, t, reverse, m_owner.m_colours);
        }
        void EvaluateRow(float* rgba, const float* t, int32_t count, int32_t reverse) const override
        {
            m_owner.m_current.EvaluateRow(rgba, t, count, reverse, m_owner.m_colours);
        }

    private:
        const CGradientManager& m_owner;
    };

    CGradientDef m_current;
    std::unique_ptr<CPX3ResourceCollection> m_pCollection;
    CGradientColours m_colours;
    FillView m_fill { *this };
    CScriptRecordHost* m_pRecorder { nullptr };
};
