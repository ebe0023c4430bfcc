// The panel states: the eighteen records and their saved form, the hide-all mode, solo mode and the
// focus stack of the panes.

#include <tests/ui/managers/ManagerHomeFixture.h>
#include <tests/ui/managers/TestPane.h>

#include <app/CHCRBackdrop.h>
#include <canvas/CCanvas.h>
#include <canvas/CanvasHosts.h>
#include <foundation/ResultCode.h>
#include <foundation/TaggedChunk.h>
#include <foundation/vCMemFile.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3PanelStateManager.h>

#include <string>

using namespace uitest;

namespace {

class PanelStateTest : public ManagerHomeFixture {
protected:
    CPX3PanelStateManager* States() { return manager->GetPanelStates(); }
    TestPane* Pane(int32_t id) { return static_cast<TestPane*>(manager->Panes().CreatePane(id, nullptr, 0)); }
    TestPaneFactory factory;
};

// One record chunk of the saved form, holding only the items given ({item, 4-byte value}).
std::string StateChunk(const std::string& items)
{
    return Record(CPX3PanelState::kRecordTag, items);
}
std::string Item(uint32_t item, uint32_t value)
{
    return Record(item, U32(value));
}

TEST_F(PanelStateTest, WithoutSavedStatesTheEighteenRecordsTakeTheirCreationValues)
{
    Start();
    const vCArray<CPX3PanelState*>& states = States()->GetPanelStates();
    ASSERT_EQ(states.GetCount(), 18);
    for (int32_t i = 0; i < 18; ++i) {
        const CPX3PanelState& s = *states[i];
        SCOPED_TRACE(s.m_id);
        EXPECT_EQ(s.m_id, CPX3PanelStateManager::kStandardIds[i]);
        const bool shownAtFirst = s.m_id == 0xFF003E85u || s.m_id == 0xFF003E87u || s.m_id == 0xFF003E8Bu;
        EXPECT_EQ(s.m_shown, shownAtFirst ? 1 : 0);
        EXPECT_EQ(s.m_firstValue, 1.0f);
        EXPECT_EQ(s.m_secondValue, 0.0f);
        EXPECT_EQ(s.m_thirdFlag, 1);
        EXPECT_EQ(s.m_defaultPlacement, 1);
        EXPECT_EQ(s.m_lastValue, -1);
    }
    EXPECT_EQ(States()->GetPanelState(0, 1), nullptr);
    EXPECT_EQ(States()->GetPanelState(0xFF003E88u, 0), nullptr);
}

// Saved records as a file holds them: a record with only some items keeps the values it had before
// its items for the rest; two records of one id are both kept and a lookup finds the first; a cut blob
// keeps what came before the cut; the single-value records are read only beside a blob.
TEST_F(PanelStateTest, SavedRecordsLoadAndSaveAsTheyWere)
{
    const std::string blob = StateChunk(Item(0, 0xFF003E90u) + Item(4, 12) + Item(9, 5))
        + StateChunk(Item(0, 0xFF003E90u) + Item(4, 99)) + StateChunk(Item(0, 0xFF003E84u) + Item(3, 1))
        + Record(0xFF003E82u, "ignored") + U32(CPX3PanelState::kRecordTag) + "\x10";
    WriteSettings(Record(SettingsTag::kPanelStates, blob) + Record(SettingsTag::kPanelFirstDefault, Le(0x3F400000u, 4))
        + Record(SettingsTag::kPanelThirdSetting, U32(7)));
    Start();
    CPX3PanelState* partial = States()->GetPanelState(0xFF003E90u, 0);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->m_x, 12);
    EXPECT_EQ(partial->m_y, 0);
    EXPECT_EQ(partial->m_firstValue, 1.0f);
    EXPECT_EQ(partial->m_shown, 0);
    EXPECT_EQ(partial->m_thirdFlag, 0);
    EXPECT_EQ(partial->m_defaultPlacement, 1);
    EXPECT_EQ(partial->m_lastValue, -1);
    EXPECT_EQ(States()->GetPanelState(0xFF003E84u, 0)->m_shown, 1);
    // The blob was cut after three records: those stay, the single values are not read, and the
    // standard ids that were not saved are made.
    EXPECT_EQ(States()->GetPanelStates().GetCount(), 3 + 17);
    EXPECT_EQ(States()->GetFirstDefault(), 1.0f);
    EXPECT_EQ(States()->LoadPanelStates(), kResultEndOfData);

    // Saving writes every record, both of the same id among them, each as 156 bytes.
    vCMemFile saved;
    ASSERT_EQ(States()->SavePanelStates(&saved), kResultOK);
    EXPECT_EQ(saved.GetSize(), 12 + 156 * States()->GetPanelStates().GetCount());
}

TEST_F(PanelStateTest, SingleValueRecordsAreReadBesideAWholeBlob)
{
    WriteSettings(Record(SettingsTag::kPanelStates, StateChunk(Item(0, 0xFF003E90u)))
        + Record(SettingsTag::kPanelFirstDefault, Le(0x3F400000u, 4)) + Record(SettingsTag::kPanelThirdSetting, U32(7))
        + Record(SettingsTag::kPanelFourthSetting, U32(1)));
    Start();
    EXPECT_EQ(States()->GetFirstDefault(), 0.75f);
    EXPECT_EQ(States()->GetSecondDefault(), 0.0f);
    EXPECT_EQ(States()->GetThirdSetting(), 7u);
    EXPECT_EQ(States()->GetFourthSetting(), 1);
}

TEST_F(PanelStateTest, HideAllChangesOnceAndNeverWhileAPaneIsSolo)
{
    Start();
    manager->Panes().SetPaneFactory(&factory);
    EXPECT_EQ(States()->SetClearCanvas(1, 1), kResultOK);
    EXPECT_EQ(States()->GetHideAll(), 0); // no backdrop: nothing to hide
    auto* backdrop = PXNew<CHCRBackdrop>();
    manager->SetMainBackdrop(backdrop);
    States()->SetClearCanvas(1, 1);
    States()->SetClearCanvas(1, 1);
    EXPECT_EQ(States()->GetHideAll(), 1);
    States()->SetClearCanvas(0, 1);
    EXPECT_EQ(States()->GetHideAll(), 0);
    TestPane* solo = Pane(150400);
    States()->BeginSoloMode(solo, 0);
    States()->SetClearCanvas(1, 1);
    EXPECT_EQ(States()->GetHideAll(), 0);
    manager->SetMainBackdrop(nullptr);
    PXDelete(backdrop);
}

TEST_F(PanelStateTest, TheCanvasGesturesToggleReachesTheHideAllMode)
{
    // The canvas runs its clear-canvas toggle through the real backbone's interface role: with the interface
    // manager as the interface target each run flips the hide-all mode; without it the command is not
    // run (22) and nothing changes.
    CCanvasInterfaceHost* host = &backbone->GetCanvas()->InterfaceHost();
    Start();
    auto* backdrop = PXNew<CHCRBackdrop>();
    manager->SetMainBackdrop(backdrop);
    EXPECT_EQ(host->ExecuteCommand(ResourceIds::kCmdToggleClearCanvasMode, 0), kResultOK);
    EXPECT_EQ(States()->GetHideAll(), 1);
    EXPECT_EQ(host->ExecuteCommand(ResourceIds::kCmdToggleClearCanvasMode, 0), kResultOK);
    EXPECT_EQ(States()->GetHideAll(), 0);
    SetUITarget(nullptr);
    EXPECT_EQ(host->ExecuteCommand(ResourceIds::kCmdToggleClearCanvasMode, 0), 22);
    EXPECT_EQ(States()->GetHideAll(), 0);
    SetUITarget(manager.get());
    manager->SetMainBackdrop(nullptr);
    PXDelete(backdrop);
}

TEST_F(PanelStateTest, SoloModeHidesTheOtherShownPanesUntilItsOwnPaneEndsIt)
{
    Start();
    manager->Panes().SetPaneFactory(&factory);
    TestPane* a = Pane(150400);
    TestPane* b = Pane(150500);
    TestPane* hidden = Pane(150700);
    a->shown = b->shown = 1;
    States()->BeginSoloMode(a, 0);
    EXPECT_EQ(States()->GetSoloPane(), a);
    EXPECT_EQ(b->GetPaneWidget()->IsVisible(), 0);
    EXPECT_NE(a->GetPaneWidget()->IsVisible(), 0);
    EXPECT_NE(hidden->GetPaneWidget()->IsVisible(), 0); // not shown, so not hidden by solo mode
    // While A's solo mode hides panes, B can neither begin nor end one.
    States()->BeginSoloMode(b, 0);
    States()->EndSoloMode(b, 0);
    EXPECT_EQ(States()->GetSoloPane(), a);
    EXPECT_EQ(b->GetPaneWidget()->IsVisible(), 0);
    States()->EndSoloMode(a, 0);
    EXPECT_EQ(States()->GetSoloPane(), nullptr);
    EXPECT_NE(b->GetPaneWidget()->IsVisible(), 0);
    // A solo mode that hid nothing lets another pane take it over.
    b->shown = 0;
    States()->BeginSoloMode(a, 0);
    States()->BeginSoloMode(b, 0);
    EXPECT_EQ(States()->GetSoloPane(), b);
}

TEST_F(PanelStateTest, EndingAFocusRemovesThePaneAndEverythingAboveIt)
{
    Start();
    manager->Panes().SetPaneFactory(&factory);
    TestPane* a = Pane(150400);
    TestPane* b = Pane(150500);
    TestPane* c = Pane(150700);
    States()->BeginPaneFocus(a);
    States()->BeginPaneFocus(b);
    States()->BeginPaneFocus(c);
    EXPECT_EQ(a->fades, std::vector<float> { 0.75f });
    EXPECT_EQ(b->fades, std::vector<float> { 0.75f });
    States()->BeginPaneFocus(b); // already on the stack: no fade, no push
    EXPECT_EQ(States()->GetFocusStack().GetCount(), 3);
    EXPECT_EQ(b->fades.size(), 1u);

    States()->EndPaneFocus(b);
    ASSERT_EQ(States()->GetFocusStack().GetCount(), 1);
    EXPECT_EQ(States()->GetFocusStack()[0], a);
    EXPECT_EQ(a->fades.back(), 1.0f);
    EXPECT_EQ(b->fades.back(), 1.0f);
    EXPECT_EQ(c->fades, std::vector<float> { 1.0f });
    // A pane not on the stack empties it.
    States()->EndPaneFocus(c);
    EXPECT_EQ(States()->GetFocusStack().GetCount(), 0);
}

} // namespace
