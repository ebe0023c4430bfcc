#pragma once

// A pane for the pane manager's tests: a content widget of its own, shown and hidden on request (or
// failing when told to), recording its fades and telling when it is deleted.

#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <ui/managers/CPX3Pane.h>
#include <widgets/CWidget.h>

#include <set>
#include <vector>

namespace uitest {

class TestPane : public CPX3Pane {
public:
    TestPane(int32_t id, CPX3UIManager* manager, std::set<const CPX3Pane*>* deleted = nullptr)
        : CPX3Pane(manager)
        , m_id(id)
        , m_deleted(deleted)
        , m_widget(PXNew<CWidget>())
    {
        (void)m_widget->SetVisible(1, 0); // a pane's content shows until something hides it
    }
    ~TestPane() override
    {
        PXDelete(m_widget);
        if (m_deleted)
            m_deleted->insert(this);
    }
    int32_t GetPaneID() const override { return m_id; }
    int32_t CreatePane(vCCmdTarget*, int32_t, int32_t, int32_t) override { return createAnswer; }
    int32_t IsShown() const override { return shown; }
    int32_t ShowPane(int32_t, int32_t, int32_t, int32_t, vCCmdTarget* owner) override
    {
        shownFor = owner;
        if (showAnswer == kResultOK)
            shown = 1;
        return showAnswer;
    }
    int32_t HidePane(int32_t, int32_t, int32_t, int32_t) override
    {
        ++hides;
        shown = 0;
        return kResultOK;
    }
    CWidget* GetPaneWidget() override { return m_widget; }
    void StartFade(float opacity, int32_t, int32_t) override { fades.push_back(opacity); }

    int32_t shown { 0 };
    int32_t hides { 0 };
    int32_t showAnswer { kResultOK };
    int32_t createAnswer { kResultOK };
    vCCmdTarget* shownFor { nullptr };
    std::vector<float> fades;

private:
    int32_t m_id;
    std::set<const CPX3Pane*>* m_deleted;
    CWidget* m_widget;
};

// Builds test panes for every id it is asked for.
class TestPaneFactory : public CPX3PaneFactory {
public:
    CPX3Pane* NewPane(int32_t paneId, CPX3UIManager* manager) override
    {
        auto* pane = PXNew<TestPane>(paneId, manager, &deleted);
        pane->createAnswer = createAnswer;
        made.push_back(pane);
        return pane;
    }
    int32_t createAnswer { kResultOK };
    std::vector<TestPane*> made;
    std::set<const CPX3Pane*> deleted;
};

} // namespace uitest
