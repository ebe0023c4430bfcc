#pragma once

// The application object, a backbone whose hooks the test sees and sets, fake tools and an interface
// target that records what reaches it: the fixture of the backbone's tests.

#include <app/CHCRApp.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <resources/ResourceIds.h>
#include <tools/CTransToolBase.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A tool of any id that answers the chain's messages with a chosen value.
class FakeTool : public CTransToolBase {
public:
    explicit FakeTool(int32_t id, int32_t answer = 0)
        : m_answer(answer)
    {
        m_nToolID = id;
    }
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        seen.push_back(id);
        if (id == ResourceIds::kMsgColourToTool)
            colours.push_back(static_cast<uint32_t>(data));
        return m_answer;
    }
    std::vector<uint32_t> seen;
    std::vector<uint32_t> colours;

private:
    int32_t m_answer;
};

// A canvas whose initialisation fails with a chosen code.
class FailingCanvas : public CCanvas {
public:
    explicit FailingCanvas(int32_t code)
        : m_code(code)
    {
    }
    int32_t Init() override { return m_code; }

private:
    int32_t m_code;
};

// A backbone whose platform and tool hooks the test sees and sets.
class TestBackbone : public CHCRBackbone {
public:
    int32_t canvasFailure { 0 };

    // Lists a tool made by the test (owned by the backbone from then on).
    void Adopt(CToolBase* tool) { ASSERT_EQ(CHCRBackbone::AppendTool(tool), 0); }

    // What the document writer and reader answer (they are not run).
    int32_t saveResult { 0 };
    int32_t openResult { 0 };

    int32_t idleTicks { 0 };
    std::vector<int32_t> deselected;
    int32_t deselectAnswer { 0 };
    bool preference { false };
    bool listFull { false };
    // The list takes only the view tools (4910..4912) that the factory makes, so that the tests' fake
    // tools stand for the painting tools; off, it takes every tool the factory makes.
    bool viewToolsOnly { true };

protected:
    CCanvas* NewCanvas() override
    {
        return canvasFailure ? PXNew<FailingCanvas>(canvasFailure) : CHCRBackbone::NewCanvas();
    }
    int32_t AppendTool(CToolBase* tool) override
    {
        const int32_t id = tool->GetToolID();
        if (listFull || (viewToolsOnly && (id < 4910 || id > 4912)))
            return 5;
        return CHCRBackbone::AppendTool(tool);
    }
    bool ReadAutosavePreference() override { return preference; }
    int32_t SaveDocument(const CProjectInfo*) override { return saveResult; }
    int32_t OpenDocument(const CProjectInfo*) override { return openResult; }
    void RunToolIdle(CToolBase*) override { ++idleTicks; }
    int32_t DeselectTool(CToolBase* tool) override
    {
        deselected.push_back(tool->GetToolID());
        return deselectAnswer;
    }
};

// The interface target: records every notice and the thread it came on.
struct Message {
    uint32_t id;
    PXMsgWord data;
    PXMsgWord extra;
    PXMsgWord sender;
};
class Recorder : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t) override
    {
        seen.push_back({ id, data, extra, sender });
        mainThread.push_back(IsMainThread());
        return 0;
    }
    bool Saw(uint32_t id) const
    {
        for (const Message& m : seen)
            if (m.id == id)
                return true;
        return false;
    }
    std::vector<Message> seen;
    std::vector<bool> mainThread;
};

class QuittingApp : public CHCRApp {
public:
    void SetQuitRequested(int32_t on) { m_quitRequested = on; }
    int32_t ReportError(int32_t code, const vCString& message) override
    {
        reports.push_back({ code, message });
        return 0;
    }
    struct Report {
        int32_t code;
        vCString message;
    };
    std::vector<Report> reports;
};

// The application object, the backbone (owned by the application) and its canvas, headless.
class BackboneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        backbone = PXNew<TestBackbone>();
        app.SetBackbone(backbone);
        SetUITarget(&ui);
        ASSERT_EQ(backbone->Init(), kResultOK);
    }
    void TearDown() override { SetUITarget(nullptr); }

    int32_t Notify(uint32_t id, PXMsgWord data, PXMsgWord extra = 0)
    {
        return GetBackboneTarget()->NotifyBackbone(id, 0, data, extra);
    }
    int32_t Query(uint32_t id, void* data) { return GetBackboneTarget()->QueryBackbone(id, 0, PXMsgWord(data), 0); }
    int32_t CurrentToolId()
    {
        int32_t id = -1;
        Query(ResourceIds::kMsgCurrentToolId, &id);
        return id;
    }

    QuittingApp app;
    Recorder ui;
    TestBackbone* backbone { nullptr };
};

} // namespace
