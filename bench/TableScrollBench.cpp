// A table of 1000 rows (title and subtitle cells) filling the painting application's window at scale 2
// (2048 x 1536 pixels), scrolled 4 pixels a frame: each frame moves the content offset (cells leave and
// enter the reuse pool), redraws what changed in the root backdrop and presents it through the view. The
// frame times are reported as a distribution (p50_ms, p99_ms). Interleaved with every frame, one plain
// copy of a whole frame's pixels (memcpy, the memory-bandwidth limit the present benchmark measures)
// is timed in the same process; ratio_p50 and ratio_p99 are the frame's times over the copy's.
// Figures only; nothing is asserted.
#include "BenchRequire.h"

#include <app/CApp.h>
#include <app/CAppWindow.h>
#include <app/VantorMainViewBase.h>
#include <foundation/vCMemory.h>
#include <host/HostHeadless.h>
#include <ui/views/CLabel.h>
#include <ui/views/CTableView.h>
#include <ui/views/CViewRuntime.h>
#include <ui/views/CViewWindow.h>
#include <widgets/CBackdrop.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int32_t kScale = 2;

class Rows : public CTableViewDataSource {
public:
    int32_t NumberOfRows(CTableView&, int32_t) override { return 1000; }
    CTableViewCell* CellForRow(CTableView& table, IndexPath path) override
    {
        CTableViewCell* cell = table.DequeueReusableCell("row");
        if (!cell) {
            cell = PXNew<CTableViewCell>(CellStyle::Subtitle, "row");
            cell->TextLabel()->SetFontSize(17.0f * kScale);
            cell->DetailTextLabel()->SetFontSize(13.0f * kScale);
        }
        vCString title;
        (void)title.SetFromUTF8("Painting " + std::to_string(path.row)); // ASCII: always converts
        cell->TextLabel()->SetText(title);
        cell->DetailTextLabel()->SetText(u"1024 x 768, 3 layers");
        return cell;
    }
};

double Percentile(std::vector<double> values, int percent)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() * static_cast<size_t>(percent) / 100];
}

void BM_TableScrollFrame(benchmark::State& state)
{
    CApp app;
    host::HeadlessDisplay display(host::Screen::Tablet(kScale));
    VantorMainViewBase controller(&display.Loop(), display.GetScreen().Bounds());
    BenchRequire(app.StartServices(), "services");
    display.RootView().AddSubview(controller.GetView());
    SetMainViewController(&controller);
    auto* root = PXNew<CBackdrop>();
    BenchRequire(app.CreateMainWindow(root, 0, 0), "main window");
    CViewRuntime runtime(display.Loop());
    auto* window = PXNew<CViewWindow>(runtime);
    window->SetFrame(MakeRect(0, 0, root->GetWidth(), root->GetHeight()));
    BenchRequire(root->AddChild(window, 0), "add the view window");
    Rows rows;
    auto* table = PXNew<CTableView>();
    table->SetRowHeight(44 * kScale);
    table->SetFrame(window->Bounds());
    table->SetBackgroundColour(0xFFFFFFFFu);
    window->AddSubview(table);
    table->SetDataSource(&rows);
    table->ReloadData();
    BenchRequire(root->Update(), "first draw");
    display.Present();

    const size_t framePixels = static_cast<size_t>(root->GetWidth()) * static_cast<size_t>(root->GetHeight());
    std::vector<uint32_t> from(framePixels, 0xFF808080u);
    std::vector<uint32_t> to(framePixels);
    std::vector<double> frames;
    std::vector<double> copies;
    int32_t offset = 0;
    const int32_t limit = table->ContentSize().y - table->Bounds().Height();
    for (auto _ : state) {
        offset = offset + 4 > limit ? 0 : offset + 4;
        auto start = std::chrono::steady_clock::now();
        table->SetContentOffset({ 0, offset }, false);
        benchmark::DoNotOptimize(root->Update());
        benchmark::DoNotOptimize(display.Present());
        benchmark::DoNotOptimize(display.PixelAt(1000, 700));
        auto middle = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), framePixels * 4);
        benchmark::DoNotOptimize(to.data());
        auto end = std::chrono::steady_clock::now();
        frames.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        copies.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    }
    const double copyP50 = Percentile(copies, 50);
    const double copyP99 = Percentile(copies, 99);
    state.counters["p50_ms"] = Percentile(frames, 50);
    state.counters["p99_ms"] = Percentile(frames, 99);
    state.counters["copy_p50_ms"] = copyP50;
    state.counters["ratio_p50"] = copyP50 > 0 ? Percentile(frames, 50) / copyP50 : 0;
    state.counters["ratio_p99"] = copyP99 > 0 ? Percentile(frames, 99) / copyP99 : 0;
    state.counters["cells"] = static_cast<double>(table->VisibleCells().size());
    // The views leave the backdrop before the application's window takes it down.
    (void)window->TakeFromSuperview();
    PXDelete(window);
    app.Quit();
    SetMainViewController(nullptr);
}

} // namespace

BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(600);
