// Text benchmarks; figures only, nothing is asserted. They lay out in DejaVu Sans loaded by path
// (fonts-dejavu-core), put into the font pool as a resource font would be.
// - PageLayoutAndDraw: a page of 2,000 characters (words of a fixed paragraph, repeated) laid out
//   wrapped to 600 pixels at 16 pixels and drawn as coverage into an 8-bit image sized to it, as a text
//   widget renders. The "glyphs" counter is a rate: characters laid out and drawn per second.
// - LabelTreeRedraw: a 1024 x 768 backdrop with 120 text widgets (12 x 10 labels of 14-pixel text)
//   redrawn whole per iteration. Argument 0 redraws the labels' masks as they are; 1 first gives every
//   label a new text (layout and drawing of its mask, then the widget's resize). The "labels" counter is
//   a rate: labels drawn per second.
#include <bench/BenchRequire.h>
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <imaging/CImage8.h>
#include <tests/support/StandInApp.h>
#include <widgets/CBackdrop.h>
#include <widgets/CTextRenderer.h>
#include <widgets/CTxWidget.h>
#include <widgets/vCFont.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char16_t kFontName[] = u"DejaVu Sans";
constexpr int32_t kPageCharacters = 2000;
constexpr int32_t kPageWidth = 600;

// An application whose font pool holds the bench font, read from a 'font' chunk as the engine reads one.
class BenchApp : public StandInApp {
public:
    BenchApp()
    {
        std::ifstream file(kFontPath, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        vCMemFile stream;
        const std::u16string name(kFontName);
        // A font chunk built in memory: any failed write leaves ok false and the benchmarks skip.
        bool written = stream.WriteULong('font') == kResultOK
            && stream.WriteULong(static_cast<uint32_t>(4 + 2 * name.size() + 4 + 4 + bytes.size())) == kResultOK
            && stream.WriteULong(1) == kResultOK;
        for (char16_t unit : name)
            written = written && stream.WriteUShort(unit) == kResultOK;
        written = written && stream.WriteUShort(u'\r') == kResultOK && stream.WriteUShort(u'\n') == kResultOK
            && stream.WriteULong(static_cast<uint32_t>(bytes.size())) == kResultOK;
        if (!bytes.empty())
            written = written && stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())) == kResultOK;
        written = written && stream.Seek(0) == kResultOK;
        ok = written && !bytes.empty() && vCFont::LoadFromResByName(vCString(kFontName), &stream, nullptr) == 0;
    }
    ~BenchApp() override
    {
        for (CResourcePool& pool : pools)
            pool.DeleteAll();
    }
    CResourcePool* GetResourcePool(int32_t pool) override
    {
        return pool >= 0 && pool < kResourcePoolCount ? &pools[pool] : nullptr;
    }

    CResourcePool pools[kResourcePoolCount];
    bool ok { false };
};

std::u16string Page()
{
    const std::u16string words = u"Paint is laid down into cells that carry colour and a thickness of paint, "
                                 u"while the palette knife pushes and mixes it over a paper with grain. ";
    std::u16string page;
    while (static_cast<int32_t>(page.size()) < kPageCharacters)
        page += words;
    page.resize(kPageCharacters);
    return page;
}

void PageLayoutAndDraw(benchmark::State& state)
{
    BenchApp app;
    if (!app.ok) {
        state.SkipWithError("the bench font is missing");
        return;
    }
    CTextRenderer renderer;
    renderer.m_fontName = vCString(kFontName);
    renderer.m_pixelSize = 16;
    renderer.m_wrap = 1;
    const vCString page(Page().c_str());
    CImage8 image;
    for (auto _ : state) {
        benchmark::DoNotOptimize(image.SetSize(kPageWidth, 16));
        benchmark::DoNotOptimize(renderer.DrawText(page, &image, 1));
    }
    state.counters["glyphs"] = benchmark::Counter(
        static_cast<double>(kPageCharacters) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["height"] = image.Height();
}

void LabelTreeRedraw(benchmark::State& state)
{
    BenchApp app;
    if (!app.ok) {
        state.SkipWithError("the bench font is missing");
        return;
    }
    CBackdrop backdrop;
    if (backdrop.SetSize(1024, 768, 0)) {
        state.SkipWithError("no offscreen image");
        return;
    }
    backdrop.EnableDrawing();
    std::vector<CTxWidget*> labels;
    for (int32_t i = 0; i < 120; ++i) {
        CTxWidget* label = PXNew<CTxWidget>();
        BenchRequire(label->SetFontName(vCString(kFontName), 0, 0), "label font");
        BenchRequire(label->SetPixelSize(14, 0, 0), "label pixel size");
        label->SetColour(0xFF000000u | (static_cast<uint32_t>(i) * 0x0A1B2Cu & 0x00FFFFFFu), 0);
        BenchRequire(label->SetPosition((i % 12) * 84 + 4, (i / 12) * 76 + 8, 0), "label position");
        BenchRequire(label->SetVisible(1, 0), "show the label");
        BenchRequire(backdrop.AddChild(label, 0), "add the label");
        const std::u16string text = u"Label " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
        BenchRequire(label->SetText(vCString(text.c_str()), 1, 0), "label text");
        labels.push_back(label);
    }
    const vCRect all { 0, 0, 1024, 768 };
    int64_t round = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) {
            ++round;
            for (CTxWidget* label : labels) {
                const std::u16string text = u"Layer " + std::u16string(1, static_cast<char16_t>(u'0' + round % 10));
                benchmark::DoNotOptimize(label->SetText(vCString(text.c_str()), 1, 0));
            }
        }
        benchmark::DoNotOptimize(backdrop.InvalidateRect(all, 0));
        benchmark::DoNotOptimize(backdrop.Update());
    }
    state.counters["labels"] = benchmark::Counter(
        static_cast<double>(labels.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(PageLayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(LabelTreeRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
