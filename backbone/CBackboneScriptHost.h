#pragma once

#include <canvas/CanvasHosts.h>
#include <foundation/vCCmdTarget.h>
#include <foundation/vCGeometry.h>
#include <tools/CStrokePoint.h>

#include <cstdint>

class CLayerScriptRecorder;
class CToolBase;
class vCStream;
struct LayerResizeRecord;

// What the backbone reaches of the script recorder, whose library lies above it: the recorder's state,
// the stroke events its canvas host passes on from the tools, the recording hooks of the painting
// document, and the engine messages the backbone hands on after its own handling. The program hands
// one to the backbone (CHCRBackbone::SetScriptHost); without one nothing is recorded, a recording chunk
// is skipped and the state is idle. It is also the script role of the backbone's canvas
// (SCanvasHosts::script).
// Threads: main thread (the backbone runs every save and open on the main thread). Not owned by the
// backbone; it outlives the backbone's use of it (the program clears it before destroying it).
class CBackboneScriptHost : public CCanvasScriptHost {
public:
    // What the layer stack of the backbone's canvas records through.
    virtual CLayerScriptRecorder* GetLayerRecorder() = 0;
    // 0 idle, 1 recording, 2 recording paused, 3 and above playing.
    int32_t GetScriptState() override = 0;
    [[nodiscard]] int32_t RecordStrokeBegin(const CStrokePoint& first, CToolBase* tool) override = 0;
    void RecordStrokePoint(const CStrokePoint& point) override = 0;
    void RecordStrokeEnd(const CStrokePoint& point) override = 0;
    void RecordToolSettingEffect(int32_t input, int32_t toolId, uint32_t propertyId, float effect) override = 0;
    virtual void RecordPaintingResize(const LayerResizeRecord& record, float resolution, int32_t units) = 0;
    virtual void RecordPaintingRotate90(int32_t clockwise) = 0;
    // The tracing image's placement at the end of a change (RecordTracingXForm) and the canvas's view
    // transform (RecordCanvasTransform) are recorded by nobody by default.

    // The painting document's hooks (see CPaintingDocumentHost).
    [[nodiscard]] virtual int32_t WriteRecording(vCStream* stream) = 0;
    [[nodiscard]] virtual int32_t ReadRecording(vCStream* stream, int64_t size) = 0;
    [[nodiscard]] virtual int32_t StopRecordingForLoad() = 0;
    [[nodiscard]] virtual int32_t ResumeRecordingAfterLoad(int32_t loadResult) = 0;

    // An engine message after the backbone and its members had their turn; the answer is ignored.
    virtual void PassMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set) = 0;
};
