// Saving and opening a painting document of 2048 x 1536 with 10 painted layers, beside writing and
// reading the same cell bytes raw in one call each (the floor any document format stands on). The
// save and the open run on one thread (argument 1) and on the application's workers, one per
// processor (argument 0); CPU time is the whole process's. BM_DocumentAgainstRawFile times the save
// and the open interleaved in random order with a raw write plus sync and a raw read of the
// document's own bytes (and the platform encoder's PNG of the preview the save writes), and reports the
// ratios of each round's real times (median of the rounds); its second argument picks the form of the
// record coders (0 as they were, 1 the read walking the rows again after the check, 2 as they are, 3 the
// walks not asking for bytes ahead, 4 the check not decoding the cells behind its walk, 5 the document
// read whole into the kept block before the check, 6 nothing read ahead of the check on a worker, 7 the check's
// walks on one thread reading the rows into the kept block instead of windows of their own), so that the forms
// are measured in one process (every form builds the cells with the process's SIMD forms: PINXORA_SIMD=baseline runs
// the baseline build). BM_OpenReadAhead, BM_OpenCheckDecodes, BM_OpenFillsAsChecked, BM_OpenReadsAheadOnWorker and
// BM_OpenWalksInWindows time the open with and without one of those switches, interleaved. BM_StreamBuiltCells times
// the building of an open's cells into tile memory by each SIMD form beside a memset of the same bytes, interleaved.
// BM_OpenHugePainting opens a 16000 x 16000 painting of one layer painted all over in one colour (a small run-length
// file standing for 2 GB of cells) and reports the resident memory it grew by. The open leaves the layer's 64 x 96
// preview to be made when first read; preview_ms is what that first read costs (a walk over every cell). The second
// argument 1 makes the preview inside the timed open, as an open that made every preview at once did, so that both
// costs are measured in one process.

#include "BenchRequire.h"

#include <document/PaintingDocumentReader.h>
#include <document/PaintingDocumentWriter.h>
#include <foundation/ResultCode.h>

#include <bench/BenchDocumentHost.h>
#include <bench/BenchPainting.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CPaintCellMapPlaneRows.h>
#include <canvas/CellTileArena.h>
#include <foundation/CThreadPool.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>
#include <host/HostFile.h>
#include <host/HostFolders.h>
#include <host/HostMemory.h>
#include <host/HostPNG.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <imaging/SimdForms.h>
#include <tests/support/ProductTextApp.h>
#include <tests/support/WorkerPoolScope.h>
#include <tools/CToolBase.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kWidth = 2048;
constexpr int32_t kHeight = 1536;
constexpr int32_t kLayers = 10;

std::string Folder()
{
    static const std::string folder = [] {
        const std::string path = BenchHomeFolder("px-document-bench");
        if (RegisterImageFileTypes() != kResultOK)
            std::abort();
        return path;
    }();
    return folder;
}

// The worker count a benchmark's argument asks for: that many, 0 for one per processor.
int32_t WorkerCount(int64_t workers)
{
    return workers > 0 ? static_cast<int32_t>(workers)
                       : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

// The painting: a new painting whose first layer is replaced by the banded layers.
void MakePainting(BenchHost& host)
{
    CProjectInfo project;
    project.nWidth = kWidth;
    project.nHeight = kHeight;
    BenchRequire(host.canvas.NewPainting(&project), "new painting");
    CLayerManager* stack = host.canvas.GetLayerManager();
    stack->RemoveLayerAt(0);
    bench::AddBandedLayers(stack, kWidth, kHeight, kLayers);
    stack->Normalise();
}

// The same cells as one block of bytes.
std::vector<uint8_t> RawCells()
{
    BenchHost host;
    MakePainting(host);
    std::vector<uint8_t> bytes;
    for (CLayerBase* base : host.canvas.GetLayerManager()->GetLayers()) {
        auto* layer = dynamic_cast<CLayer*>(base);
        CPaintCellNav nav(layer->GetCellMap(), nullptr);
        for (int32_t y = 0; y < kHeight; ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < kWidth; ++x) {
                PaintCell* cell = nav.NextCell(1);
                PaintCell c = cell ? *cell : PaintCell {};
                const size_t at = bytes.size();
                bytes.resize(at + sizeof(c));
                std::memcpy(&bytes[at], &c, sizeof(c));
            }
        }
    }
    return bytes;
}

void BM_SaveDocument(benchmark::State& state)
{
    static ProductTextApp app;
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    const std::string path = Folder() + "/bench.ptg";
    BenchHost host;
    MakePainting(host);
    CProjectInfo current;
    CProjectInfo request;
    request.sName = vCString(u"Bench");
    if (request.sPath.SetFromUTF8(path) != kResultOK)
        std::abort();
    for (auto _ : state) {
        if (SavePaintingDocument(&host, &current, &request) != 0)
            state.SkipWithError("save failed");
    }
    state.counters["MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_SaveDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Saves host's painting at path; a failed save ends the benchmark with an error.
void SaveAt(BenchHost& host, const std::string& path, benchmark::State& state)
{
    if (SaveBenchPainting(host, path) != kResultOK)
        state.SkipWithError("save failed");
}

void BM_OpenDocument(benchmark::State& state)
{
    static ProductTextApp app;
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    const std::string path = Folder() + "/bench-open.ptg";
    {
        BenchHost host;
        MakePainting(host);
        SaveAt(host, path, state);
    }
    BenchHost host;
    CProjectInfo request;
    if (request.sPath.SetFromUTF8(path) != kResultOK)
        std::abort();
    for (auto _ : state) {
        CProjectInfo current;
        if (OpenPaintingDocument(&host, &current, &request) != 0)
            state.SkipWithError("open failed");
    }
}
BENCHMARK(BM_OpenDocument)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_OpenHugePainting(benchmark::State& state)
{
    static ProductTextApp app;
    constexpr int32_t kSide = 16000;
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    // Layers keep previews of the size the layers panel asks for.
    CLayer::SetPreviewSize(64, 96);
    const std::string path = Folder() + "/bench-huge.ptg";
    {
        BenchHost host;
        PaintOneColourPainting(host, kSide);
        SaveAt(host, path, state);
    }
    CProjectInfo request;
    if (request.sPath.SetFromUTF8(path) != kResultOK)
        std::abort();
    const bool previewInOpen = state.range(1) != 0;
    double grown = 0.0;
    double preview = 0.0;
    for (auto _ : state) {
        BenchHost host;
        const bool reset = host::ResetPeakResident();
        const int64_t before = host::PeakResidentBytes();
        CProjectInfo current;
        if (OpenPaintingDocument(&host, &current, &request) != 0)
            state.SkipWithError("open failed");
        auto* layer = dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[0]);
        if (!layer || !layer->IsPreviewPending())
            state.SkipWithError("the open made the preview");
        if (previewInOpen && layer->BuildPendingPreview() != 0)
            state.SkipWithError("preview failed");
        grown = reset ? static_cast<double>(host::PeakResidentBytes() - before) / 1e6 : -1.0;
        if (!previewInOpen) {
            state.PauseTiming();
            const auto start = std::chrono::steady_clock::now();
            if (layer->BuildPendingPreview() != 0)
                state.SkipWithError("preview failed");
            preview = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            state.ResumeTiming();
        }
    }
    CLayer::SetPreviewSize(0, 0);
    state.counters["MB_grown"] = grown;
    state.counters["preview_ms"] = preview;
    state.counters["file_KB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e3;
}
BENCHMARK(BM_OpenHugePainting)
    ->ArgNames({ "workers", "preview_in_open" })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void BM_WriteRawCells(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RawCells();
    const std::string path = Folder() + "/raw.bin";
    for (auto _ : state) {
        host::HostFile file;
        if (file.Open(path, host::HostFileAccess::Write, host::HostFileCreation::CreateOrTruncate)
                != host::HostError::None
            || file.Write(bytes.data(), bytes.size()) != host::HostError::None || file.Sync() != host::HostError::None
            || file.Close() != host::HostError::None)
            state.SkipWithError("raw write failed");
    }
    state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_WriteRawCells)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadRawCells(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = RawCells();
    const std::string path = Folder() + "/raw.bin";
    {
        host::HostFile file;
        if (file.Open(path, host::HostFileAccess::Write, host::HostFileCreation::CreateOrTruncate)
                != host::HostError::None
            || file.Write(bytes.data(), bytes.size()) != host::HostError::None || file.Close() != host::HostError::None)
            state.SkipWithError("raw write failed");
    }
    std::vector<uint8_t> back(bytes.size());
    for (auto _ : state) {
        host::HostFile file;
        size_t got = 0;
        if (file.Open(path, host::HostFileAccess::Read, host::HostFileCreation::OpenExisting) != host::HostError::None
            || file.Read(back.data(), back.size(), got) != host::HostError::None
            || file.Close() != host::HostError::None)
            state.SkipWithError("raw read failed");
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_ReadRawCells)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process's processor seconds so far (every thread's).
double ProcessSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Real seconds fn takes.
template<typename F> double Seconds(F&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bytes of the tiles the painting's paint layers hold.
int64_t TileBytes(BenchHost& host)
{
    int64_t tiles = 0;
    for (CLayerBase* base : host.canvas.GetLayerManager()->GetLayers()) {
        if (auto* layer = dynamic_cast<CLayer*>(base)) {
            for (int32_t n = 0; n < layer->GetCellMap()->TileCount(); ++n)
                tiles += layer->GetCellMap()->LoadTile(n) ? 1 : 0;
        }
    }
    return tiles * CPaintCellMap::kTileBytes;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// form 0: the cell records read and written a record at a time, the tile arena keeping only its
// smallest number of free blocks, the document read from its file twice (the check, then the read)
// instead of once into the reader's kept block (as the code was before these were made faster); form 2:
// as now; form 1: as now but with the read walking the records' rows again after the check (as an
// earlier form did); form 3: as now but with the walks over held records not asking for their bytes
// ahead (as an earlier form did); form 4: as now but with the check not decoding the cells behind its
// walk, the read decoding them (as an earlier form did); form 5: as now but with the document read whole
// into the kept block before the check instead of a piece at a time as the check reaches it (as an
// earlier form did); form 6: as now but with nothing read ahead of the check on a worker (as an earlier
// form did); form 7: as now but with the check's walks on one thread reading the rows into the kept block
// instead of windows of their own (as the last form did). The writer's and the reader's hosts take the
// form's document options; -1 puts the defaults back (the tile arena's is the process's).
void SetCodingForm(int64_t form, BenchHost& writer, BenchHost& reader)
{
    const bool before = form == 0;
    PaintingDocumentOptions options;
    options.cellRecords.heldLayerBytes = before ? 0 : CPaintCellMap::kHeldLayerBytes;
    options.cellRecords.readAhead = form != 3;
    options.keepRowLayouts = form != 1;
    options.checkDecodesCells = form != 4;
    options.fillHeldBytesAsChecked = form != 5;
    options.readHeldBytesAhead = form != 6;
    options.cellRecords.walksInWindows = form != 7;
    writer.SetDocumentOptions(options);
    reader.SetDocumentOptions(options);
    CellTileArena::Get().SetKeptFreeCap(before ? CellTileArena::kKeptFreeBlocks : 0);
    reader.keptBytes.SetCap(before ? 0 : -1);
}

// The file's bytes, read whole.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(std::filesystem::file_size(path)));
    host::HostFile file;
    size_t got = 0;
    if (file.Open(path, host::HostFileAccess::Read, host::HostFileCreation::OpenExisting) != host::HostError::None
        || file.Read(bytes.data(), bytes.size(), got) != host::HostError::None || got != bytes.size())
        std::abort();
    return bytes;
}

// The five steps of a round: the save, the raw write plus sync of the saved bytes, the open, the raw
// read of the document, and the platform encoder's PNG of the composite the save writes as its preview
// (which the save must write: with the raw write, the floor of the save), each timed in real seconds.
class RawFileRound {
public:
    // form: the coders' form (SetCodingForm), set before the first open.
    explicit RawFileRound(int64_t form)
        : m_path(Folder() + "/bench-rounds.ptg")
        , m_rawPath(Folder() + "/bench-rounds.raw")
    {
        SetCodingForm(form, m_host, m_reader);
        MakePainting(m_host);
        m_request.sName = vCString(u"Bench");
        BenchRequire(m_request.sPath.SetFromUTF8(m_path), "path");
        CProjectInfo saved;
        BenchRequire(SavePaintingDocument(&m_host, &saved, &m_request), "first save");
        m_bytes = FileBytes(m_path);
        m_back.resize(m_bytes.size());
        CProjectInfo opened;
        BenchRequire(OpenPaintingDocument(&m_reader, &opened, &m_request), "first open");
    }
    BenchHost& Writer() { return m_host; }
    BenchHost& Reader() { return m_reader; }
    size_t Bytes() const { return m_bytes.size(); }

    double Step(int step, benchmark::State& state)
    {
        return Seconds([&] {
            if (step == 4) {
                EncodePlatformPreview(state);
                return;
            }
            if (step == 0 || step == 2) {
                CProjectInfo current;
                if ((step == 0 ? SavePaintingDocument(&m_host, &current, &m_request)
                               : OpenPaintingDocument(&m_reader, &current, &m_request))
                    != 0)
                    state.SkipWithError(step == 0 ? "save failed" : "open failed");
                return;
            }
            host::HostFile file;
            size_t got = 0;
            const bool write = step == 1;
            const host::HostError opened = write
                ? file.Open(m_rawPath, host::HostFileAccess::Write, host::HostFileCreation::CreateOrTruncate)
                : file.Open(m_path, host::HostFileAccess::Read, host::HostFileCreation::OpenExisting);
            if (opened != host::HostError::None
                || (write ? file.Write(m_bytes.data(), m_bytes.size()) : file.Read(m_back.data(), m_back.size(), got))
                    != host::HostError::None
                || (write && file.Sync() != host::HostError::None) || file.Close() != host::HostError::None)
                state.SkipWithError(write ? "raw write failed" : "raw read failed");
            benchmark::DoNotOptimize(m_back.data());
        });
    }

private:
    void EncodePlatformPreview(benchmark::State& state)
    {
        CImNavBase nav(m_host.canvas.GetCompositeImage(), nullptr);
        const host::ByteWriter sink { [](void* to, const uint8_t* b, size_t n) {
                                         static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(b), n);
                                         return true;
                                     },
            &m_png };
        m_png.clear();
        if (!nav.IsLocked()
            || host::EncodePNG(nav.Pixels(), nav.Width(), nav.Height(), nav.RowBytes(), host::CodecPixels::ARGB32, sink)
                != host::CodecError::None)
            state.SkipWithError("platform preview failed");
    }

    std::string m_path;
    std::string m_rawPath;
    std::string m_png;
    BenchHost m_host;
    BenchHost m_reader;
    CProjectInfo m_request;
    std::vector<uint8_t> m_bytes;
    std::vector<uint8_t> m_back;
};

// Each round saves the painting, writes the saved document's bytes raw to another file and syncs it,
// opens the document, reads its bytes raw and encodes the save's preview through the platform encoder,
// the five in a random order; the counters are the median ratios save / raw write, save / (raw write +
// the platform's preview) and open / raw read, and the median times in milliseconds. An open
// cannot be faster than reading the bytes and writing the cells it makes, so each round also writes
// that many bytes (the opened painting's tiles) into memory kept across rounds, and open/(read+cells)
// is the open beside that floor; open/(read+cells)_cpu is the same in processor time (the whole
// process's: with workers, the open's work on every thread), steadier than real time on a loaded
// machine. The second argument is the form (SetCodingForm).
void BM_DocumentAgainstRawFile(benchmark::State& state)
{
    static ProductTextApp app;
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    RawFileRound round(state.range(1));
    std::vector<uint8_t> cells(static_cast<size_t>(TileBytes(round.Reader())), 1);
    std::mt19937 random(40);
    std::vector<double> ratios[5];
    std::vector<double> times[5];
    for (auto _ : state) {
        double each[5] = {}; // save, write, open, read, the platform's preview
        double processor[5] = {};
        int order[5] = { 0, 1, 2, 3, 4 };
        std::shuffle(std::begin(order), std::end(order), random);
        for (int step : order) {
            const double before = ProcessSeconds();
            each[step] = round.Step(step, state);
            processor[step] = ProcessSeconds() - before;
        }
        const double fillProcessor = ProcessSeconds();
        const double fill = Seconds([&] {
            std::memset(cells.data(), static_cast<int>(ratios[0].size() & 0xFF), cells.size());
            benchmark::DoNotOptimize(cells.data());
        });
        ratios[4].push_back(processor[2] / (processor[3] + ProcessSeconds() - fillProcessor));
        ratios[0].push_back(each[0] / each[1]);
        ratios[1].push_back(each[2] / each[3]);
        ratios[2].push_back(each[2] / (each[3] + fill));
        ratios[3].push_back(each[0] / (each[1] + each[4]));
        for (int i = 0; i < 5; ++i)
            times[i].push_back(each[i] * 1e3);
    }
    SetCodingForm(-1, round.Writer(), round.Reader());
    state.counters["save_ms"] = Median(times[0]);
    state.counters["write_ms"] = Median(times[1]);
    state.counters["open_ms"] = Median(times[2]);
    state.counters["read_ms"] = Median(times[3]);
    state.counters["png_ms"] = Median(times[4]);
    state.counters["save/(write+png)"] = Median(ratios[3]);
    state.counters["save/write"] = Median(ratios[0]);
    state.counters["open/read"] = Median(ratios[1]);
    state.counters["open/(read+cells)"] = Median(ratios[2]);
    state.counters["open/(read+cells)_cpu"] = Median(ratios[4]);
    state.counters["cells_MB"] = static_cast<double>(cells.size()) / 1e6;
    state.counters["MB"] = static_cast<double>(round.Bytes()) / 1e6;
}
BENCHMARK(BM_DocumentAgainstRawFile)
    ->ArgNames({ "workers", "form" })
    ->ArgsProduct({ { 1, 0 }, { 0, 1, 2, 3, 4, 5, 6, 7 } })
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Each round opens the document twice, once with a switch of the reader's document options on
// (set(options, true)) and once off, in a random order; the counters are the median ratios with /
// without of the rounds' real times and of their processor times (the whole process's, less sensitive
// to a loaded machine than real time), and the median times in milliseconds.
template<typename Set> void OpenWithAndWithout(benchmark::State& state, Set set, uint32_t seed)
{
    static ProductTextApp app;
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    RawFileRound round(2);
    std::mt19937 random(seed);
    std::vector<double> real[2];
    std::vector<double> cpu[2];
    std::vector<double> ratios[2];
    for (auto _ : state) {
        double each[2][2] = {};
        int order[2] = { 0, 1 };
        std::shuffle(std::begin(order), std::end(order), random);
        for (int on : order) {
            PaintingDocumentOptions options;
            set(options, on != 0);
            round.Reader().SetDocumentOptions(options);
            const double processor = ProcessSeconds();
            each[on][0] = round.Step(2, state);
            each[on][1] = ProcessSeconds() - processor;
        }
        for (int k = 0; k < 2; ++k) {
            real[k].push_back(each[k][0] * 1e3);
            cpu[k].push_back(each[k][1] * 1e3);
            ratios[k].push_back(each[1][k] / each[0][k]);
        }
    }
    state.counters["with/without_real"] = Median(ratios[0]);
    state.counters["with/without_cpu"] = Median(ratios[1]);
    state.counters["with_ms"] = Median(real[1]);
    state.counters["without_ms"] = Median(real[0]);
    state.counters["with_cpu_ms"] = Median(cpu[1]);
    state.counters["without_cpu_ms"] = Median(cpu[0]);
}

// The walks over held records asking for their bytes ahead, with / without.
void BM_OpenReadAhead(benchmark::State& state)
{
    OpenWithAndWithout(
        state, [](PaintingDocumentOptions& options, bool on) { options.cellRecords.readAhead = on; }, 41);
}
BENCHMARK(BM_OpenReadAhead)->Arg(1)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check decoding the cells behind its walk for the read to take, with / without.
void BM_OpenCheckDecodes(benchmark::State& state)
{
    OpenWithAndWithout(
        state, [](PaintingDocumentOptions& options, bool on) { options.checkDecodesCells = on; }, 42);
}
BENCHMARK(BM_OpenCheckDecodes)->Arg(1)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document read into the kept block a piece at a time as the check reaches it, with / without (read
// whole before the check).
void BM_OpenFillsAsChecked(benchmark::State& state)
{
    OpenWithAndWithout(
        state, [](PaintingDocumentOptions& options, bool on) { options.fillHeldBytesAsChecked = on; }, 44);
}
BENCHMARK(BM_OpenFillsAsChecked)->Arg(1)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The held bytes read ahead of the check on a worker, with / without (with one worker nothing is read
// ahead, so the two forms are the same there).
void BM_OpenReadsAheadOnWorker(benchmark::State& state)
{
    OpenWithAndWithout(
        state, [](PaintingDocumentOptions& options, bool on) { options.readHeldBytesAhead = on; }, 45);
}
BENCHMARK(BM_OpenReadsAheadOnWorker)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The check's walks on one thread reading the rows into windows of their own, with / without (into the kept
// block; with the workers the walks always read into the block, so there the two forms are the same).
void BM_OpenWalksInWindows(benchmark::State& state)
{
    OpenWithAndWithout(
        state, [](PaintingDocumentOptions& options, bool on) { options.cellRecords.walksInWindows = on; }, 46);
}
BENCHMARK(BM_OpenWalksInWindows)->Arg(1)->Arg(0)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// Whether the platform encoder's PNG and ours (its first Tell() bytes) decode to the same pixels.
bool SamePixels(const std::string& platform, vCMemFile& ours)
{
    CImage a;
    CImage b;
    vCMemFile theirs;
    if (theirs.WriteBytes(platform.data(), static_cast<int32_t>(platform.size())) != kResultOK
        || theirs.Rewind() != kResultOK || ours.SetSize(ours.Tell()) != kResultOK || ours.Rewind() != kResultOK
        || ReadImageFromStream(&theirs, &a) != kResultOK || ReadImageFromStream(&ours, &b) != kResultOK)
        return false;
    CImNavBase na(&a, nullptr);
    CImNavBase nb(&b, nullptr);
    if (na.Width() != nb.Width() || na.Height() != nb.Height())
        return false;
    for (int32_t y = 0; y < na.Height(); ++y) {
        if (std::memcmp(na.Pixels() + static_cast<ptrdiff_t>(y) * na.RowBytes(),
                nb.Pixels() + static_cast<ptrdiff_t>(y) * nb.RowBytes(), static_cast<size_t>(na.Width()) * 4)
            != 0)
            return false;
    }
    return true;
}

// The save's preview: the painting's composite written as PNG through the platform encoder (rows
// filtered and deflated one after another) and through the writer the save uses (rows filtered on the
// workers, then deflated in bands on the workers: the same pixels), interleaved, real times per round;
// the counter is the median ratio ours / platform. The second argument 0 takes the painting's composite as a save makes
// it (the compositor's, made whole first); 1 paints it with the top layer's colours, opaque (noise in bands, the
// hardest preview to compress).
void BM_PreviewPNG(benchmark::State& state)
{
    static ProductTextApp app;
    (void)Folder();
    WorkerPoolScope workers(20, WorkerCount(state.range(0)));
    BenchHost host;
    MakePainting(host);
    // A new painting's composite holds no pixels until it is made (its memory as allocated).
    BenchRequire(host.canvas.CompleteComposite(), "composite");
    CImage* composite = host.canvas.GetCompositeImage();
    CImNavBase nav(composite, nullptr);
    if (state.range(1) != 0) {
        auto* top = dynamic_cast<CLayer*>(host.canvas.GetLayerManager()->GetLayers()[kLayers - 1]);
        CPaintCellNav cells(top->GetCellMap(), nullptr);
        for (int32_t y = 0; y < nav.Height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(nav.Pixels() + static_cast<ptrdiff_t>(y) * nav.RowBytes());
            cells.Position(0, y);
            for (int32_t x = 0; x < nav.Width(); ++x) {
                const PaintCell* cell = cells.NextCell(1);
                row[x] = (cell ? cell->colour : 0u) | 0xFF000000u;
            }
        }
    }
    std::string platform;
    const host::ByteWriter sink { [](void* to, const uint8_t* b, size_t n) {
                                     static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(b), n);
                                     return true;
                                 },
        &platform };
    vCMemFile ours;
    std::vector<double> ratios;
    std::vector<double> times[2];
    for (auto _ : state) {
        double t[2] = {};
        for (int k : { 0, 1 }) {
            t[k] = Seconds([&] {
                if (k == 0) {
                    platform.clear();
                    if (host::EncodePNG(
                            nav.Pixels(), nav.Width(), nav.Height(), nav.RowBytes(), host::CodecPixels::ARGB32, sink)
                        != host::CodecError::None)
                        state.SkipWithError("platform encode failed");
                } else {
                    // Written over the last round's bytes: the stream grows only once.
                    if (ours.Rewind() != kResultOK
                        || WriteImageToStream(&ours, composite, vCString(u"PNG"), nullptr) != kResultOK)
                        state.SkipWithError("encode failed");
                }
            });
            times[k].push_back(t[k] * 1e3);
        }
        ratios.push_back(t[1] / t[0]);
    }
    state.counters["ours_KB"] = static_cast<double>(ours.Tell()) / 1e3;
    if (!SamePixels(platform, ours))
        state.SkipWithError("the pixels differ");
    state.counters["platform_ms"] = Median(times[0]);
    state.counters["ours_ms"] = Median(times[1]);
    state.counters["ours/platform"] = Median(ratios);
    state.counters["png_KB"] = static_cast<double>(platform.size()) / 1e3;
}
BENCHMARK(BM_PreviewPNG)
    ->ArgNames({ "workers", "painted" })
    ->ArgsProduct({ { 1, 0 }, { 0, 1 } })
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The cells of an open's worth of tiles (kLayers layers of kWidth x kHeight, in tile memory from the
// tile arena) built from one decoded row of random values and streamed into their tiles as the reader
// lays them, a tile's row at a time across each band of tiles: the baseline form, the AVX2 form where the
// processor runs it, and a memset of the same bytes (the floor of writing them), in a random order each
// round. The counters are the median times and the median ratios to the memset of the same round.
void BM_StreamBuiltCells(benchmark::State& state)
{
    constexpr int32_t kSize = CPaintCellMap::kTileSize;
    constexpr int32_t kAcross = (kWidth + kSize - 1) / kSize;
    constexpr int32_t kBands = (kHeight + kSize - 1) / kSize * kLayers;
    std::vector<uint8_t*> tiles;
    for (int32_t n = 0; n < kBands * kAcross; ++n) {
        bool zeroed = false;
        uint8_t* tile = CellTileArena::Get().Take(&zeroed);
        BenchRequire(tile ? kResultOK : kResultOutOfMemory, "tile memory");
        tiles.push_back(tile);
    }
    std::mt19937 random(43);
    std::vector<uint32_t> colour(kWidth);
    std::vector<uint16_t> thickness(kWidth);
    std::vector<uint16_t> flag(kWidth);
    std::vector<uint8_t> sheen(kWidth);
    std::vector<uint8_t> metal(kWidth);
    for (int32_t x = 0; x < kWidth; ++x) {
        colour[x] = random();
        thickness[x] = static_cast<uint16_t>(random());
        flag[x] = static_cast<uint16_t>(random());
        sheen[x] = static_cast<uint8_t>(random());
        metal[x] = static_cast<uint8_t>(random());
    }
    const DecodedRow row { colour.data(), thickness.data(), flag.data(), sheen.data(), metal.data() };
    std::vector<PaintCell> scratch(kSize);
    // 0: the memset; 1: the baseline; 2: AVX2.
    std::vector<int> steps { 0, 1 };
    if (ProcessorRunsAVX2())
        steps.push_back(2);
    std::vector<double> times[3];
    std::vector<double> ratios[3];
    for (auto _ : state) {
        std::shuffle(steps.begin(), steps.end(), random);
        std::array<double, 3> each {};
        for (int step : steps) {
            each[static_cast<size_t>(step)] = Seconds([&] {
                if (step == 0) {
                    for (uint8_t* tile : tiles)
                        std::memset(tile, static_cast<int>(times[0].size() & 0xFF), CellTileArena::kTileBytes);
                    return;
                }
                const SimdForms forms = step == 2 ? SimdForms::AVX2 : SimdForms::Baseline;
                for (int32_t b = 0; b < kBands; ++b) {
                    for (int32_t r = 0; r < kSize; ++r) {
                        for (int32_t t = 0; t < kAcross; ++t) {
                            auto* cells = reinterpret_cast<PaintCell*>(tiles[static_cast<size_t>(b * kAcross + t)]);
                            cellplanes::StreamBuiltCells(forms, cells + r * kSize, row, t * kSize,
                                std::min(kSize, kWidth - t * kSize), scratch.data());
                        }
                    }
                }
                cellplanes::FinishStreamedCells();
            });
            benchmark::DoNotOptimize(tiles.data());
        }
        for (int step : steps) {
            times[step].push_back(each[static_cast<size_t>(step)] * 1e3);
            ratios[step].push_back(each[static_cast<size_t>(step)] / each[0]);
        }
    }
    for (uint8_t* tile : tiles)
        CellTileArena::Get().Give(tile);
    const char* names[3] = { "memset", "baseline", "avx2" };
    for (int step : steps) {
        state.counters[std::string(names[step]) + "_ms"] = Median(times[step]);
        if (step != 0)
            state.counters[std::string(names[step]) + "/memset"] = Median(ratios[step]);
    }
}
BENCHMARK(BM_StreamBuiltCells)->Iterations(15)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
