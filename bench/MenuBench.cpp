// A popup of 40 rows, two of them with a sub-menu of 10 rows, built and handed to the screen as the
// popup menu manager does for a person's tap: the lists found, separators dropped, every row's check
// and disabled rules asked of the backbone (here a target that answers every query at once, so the
// figure is the manager's own work), the tree built, the title and size computed. The goal is under
// 5 ms per popup; the figure is real time per popup.
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Answers every message at once.
class QuietBackbone : public vCCmdTarget {
public:
    QuietBackbone() { SetBackboneTarget(this); }
    ~QuietBackbone() override { SetBackboneTarget(nullptr); }
};

// Takes the popup as the screen would and keeps only its row count.
class CountingPresenter : public CPX3MenuPresenter {
public:
    int32_t ShowMenu(const CPX3MenuItem& root, const vCString&, const vCPoint&) override
    {
        rows = static_cast<int32_t>(root.m_subMenu.size());
        return 0;
    }
    int32_t rows { 0 };
};

std::vector<CPX3MenuEntry> Rows(int32_t count, int32_t firstId, const char16_t* text)
{
    std::vector<CPX3MenuEntry> rows;
    for (int32_t i = 0; i < count; ++i)
        rows.push_back({ vCString(text), firstId + i });
    return rows;
}

void PopupOfFortyRowsWithTwoSubMenus(benchmark::State& state)
{
    QuietBackbone backbone;
    CPX3UIManager manager;
    CPX3MenuManager menus(&manager);
    CountingPresenter presenter;
    menus.SetPresenter(&presenter);
    const std::vector<CPX3MenuEntry> sub = Rows(10, static_cast<int32_t>(0xB2DFA053u), u"Row");
    menus.SetLoader([&](int32_t, const vCString&, std::vector<CPX3MenuEntry>* out, int32_t* found) {
        *out = sub;
        *found = 100030;
        return 0;
    });
    // Layer commands: their rules ask the backbone the most.
    std::vector<CPX3MenuEntry> list = Rows(38, static_cast<int32_t>(0xB2DFA053u), u"Layer Command");
    list.push_back({ vCString(u"More>First"), static_cast<int32_t>(0xB2DFA079u) });
    list.push_back({ vCString(u"Others>Second"), static_cast<int32_t>(0xB2DFA07Au) });
    CPX3MenuInfo info;
    info.m_pList = &list;
    info.m_nMenuId = 10057;
    for (auto _ : state) {
        if (menus.ShowPopupMenu(&info, nullptr) != 0 || presenter.rows != 40)
            state.SkipWithError("the popup was not built");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(PopupOfFortyRowsWithTwoSubMenus)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
