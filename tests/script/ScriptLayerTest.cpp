// The layer functions of scripts against a real layer stack.

#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayer.h>
#include <script/CScriptLayerStackHost.h>
#include <tests/canvas/LayerManagerTestSupport.h>
#include <tests/script/ScriptInterpreterSupport.h>

namespace {

using namespace interptest;

// Runs short scripts against the fixture's layer stack and checks what they read from it or send
// out. A test builds the stack first; each script then leaves its answer in a global variable,
// which the Run helper hands back as text, along with the message boxes when the test asks for
// them. Colours are checked from the other end: a backbone target set for the test keeps the
// values that the script's calls send, in order.
class ScriptLayerTest : public lmtest::StackFixture {
protected:
    // Runs a script on the stack: the reports and the global named global_v as a text.
    std::string Run(const std::string& script, std::vector<std::string>* boxes = nullptr)
    {
        struct Host : CScriptLayerStackHost {
            using CScriptLayerStackHost::CScriptLayerStackHost;
            void ShowMessage(const Text& text, const Text&) override { shown.push_back(Narrow(text)); }
            std::vector<std::string> shown;
        } host(&stack);
        CScriptInterpreter ip(&host);
        EXPECT_EQ(ip.Start(script, u"/s.txt"), 0);
        (void)ip.RunToEnd(100); // the reports say how it ended
        if (boxes)
            *boxes = host.shown;
        CScriptVarDef::CVariable* v = ip.GlobalVariable(u"global_v");
        std::u16string form;
        return v && v->TextForm(form) ? Narrow(form) : "<none>";
    }
};

TEST_F(ScriptLayerTest, PropertiesOfTheLayersInTheStack)
{
    Build("ppp", 1);
    CLayerBase* layer = stack.GetLayers()[2];
    layer->SetName(vCString(u"Top"));
    layer->SetOpacity(0.5f);
    layer->SetVisible(0);
    layer->SetBlendMode(3);
    layer->SetLockAll(1);
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        { "LayerCount()", "3" },
        { "CurrentLayerIndex()", "1" },
        { "LayerName(2)", "Top" },
        { "LayerOpacity(2)", "0.5" },
        { "LayerVisible(2)", "false" },
        { "LayerVisible(0)", "true" },
        { "LayerBlendMode(2)", "3" },
        { "LayerType(2)", "0" },
        { "LayerPropLockAll(2)", "true" },
        { "LayerPropPreservePixels(2)", "false" },
    };
    // Joining to an empty string turns numbers and booleans into text, so one string comparison
    // serves them all.
    for (const Case& c : cases)
        EXPECT_EQ(Run(std::string("string global_v = \"\" + ") + c.expression + "\n"), c.value) << c.expression;

    // An index outside the stack is logged and stops the script.
    LogCatcher log;
    std::vector<std::string> boxes;
    // Three layers have the indices 0 to 2, so LayerCount() gives 3, the first index past the end.
    EXPECT_EQ(Run("string global_v = LayerName(LayerCount())\n", &boxes), "<none>");
    EXPECT_EQ(log.logs, std::vector<std::string> { "Layer index out of range:  3" });
    EXPECT_FALSE(boxes.empty());
}

// The backbone's side of the colour notices: what it was sent.
class ColourBackbone : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        const auto* floats = reinterpret_cast<const float*>(data);
        // The floats are copied during the call, and only from messages that set a value and carry
        // data.
        if (set && floats)
            sent.push_back({ id, floats[0], floats[1], floats[2] });
        return 0;
    }
    struct Sent {
        uint32_t id;
        float a, b, c;
    };
    std::vector<Sent> sent;
};

TEST_F(ScriptLayerTest, TheScriptColourBecomesTheCurrentColour)
{
    Build("p");
    ColourBackbone backbone;
    SetBackboneTarget(&backbone);
    (void)Run("SetColourRGB(2, -1, 0.5)\nSetColourHLS(1.25, 0.5, 0.25)\n");
    // The target is a local object, so it is taken out before an ASSERT can leave the test.
    SetBackboneTarget(nullptr);
    ASSERT_EQ(backbone.sent.size(), 2u);
    EXPECT_EQ(backbone.sent[0].id, ResourceIds::kMsgForegroundColour + 1);
    // RGB parts are clamped to 0..1: 2 becomes 1 and -1 becomes 0.
    EXPECT_EQ(backbone.sent[0].a, 1.0f);
    EXPECT_EQ(backbone.sent[0].b, 0.0f);
    EXPECT_EQ(backbone.sent[0].c, 0.5f);
    EXPECT_EQ(backbone.sent[1].id, ResourceIds::kMsgForegroundColour + 2);
    // The hue wraps round instead of being clamped: 1.25 becomes 0.25.
    EXPECT_EQ(backbone.sent[1].a, 0.25f);
    EXPECT_EQ(backbone.sent[1].c, 0.25f);
}

} // namespace
