// A merge that fails after telling the history discards the step it recorded, and only that step: when
// the history refused to keep one, discarding would drop the step before it, an earlier change the
// user could then no longer undo.

#include "LayerCommandSupport.h"

#include <canvas/LayerUndoHost.h>

#include <foundation/ResultCode.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using layercmd::LayerCommandFixture;
using layercmd::RecordingUndo;

// Logs every call like RecordingUndo, and answers the merge-all step with the result given.
class AnsweringUndo : public RecordingUndo {
public:
    int32_t RecordMergeAllLayers(const LayerArray* layers, vCProgress* progress) override
    {
        if (int32_t result = RecordingUndo::RecordMergeAllLayers(layers, progress))
            return result;
        return answer;
    }
    int32_t answer { kResultOK };
};

class LayerMergeRefusedStep : public LayerCommandFixture { };

TEST_F(LayerMergeRefusedStep, FailedMergeAllDiscardsOnlyAStepTheHistoryKept)
{
    struct Case {
        const char* name;
        int32_t answer;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        { "step kept", kResultOK, { "MergeAllLayers", "DiscardLastStep" } },
        { "step refused", kResultOutOfMemory, { "MergeAllLayers" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        Build("P:A P:B", 1);
        AnsweringUndo history;
        history.manager = &manager;
        history.answer = c.answer;
        manager.SetUndoRecorder(&history);
        // A stack whose top slot lost its layer cannot be composited: the merge fails after the record.
        ASSERT_EQ(kResultOK, manager.GetLayers().Add(nullptr));
        EXPECT_NE(manager.MergeAllLayers(true), kResultOK);
        EXPECT_EQ(history.Names(), c.calls);
        manager.GetLayers().RemoveAt(2);
        manager.SetUndoRecorder(&undo);
    }
}

} // namespace
