#pragma once

// A small world for the stroke road: a canvas stand-in with dirty spans, undo and recomposite logs, a
// paint layer with its cell navigator and a flat grain, a manual clock, a painting tool whose
// RenderDab lays a fixed colour and counts the dabs over each cell in its thickness, the drivers that
// take a stroke through the whole road, the recorded strokes of tests/data/tools, and the keeping of
// the thread settings a test changes.

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/CTransitTile.h>
#include <canvas/SStrokeTarget.h>
#include <foundation/CThreadPool.h>
#include <foundation/ResultCode.h>
#include <imaging/CImNav8.h>
#include <imaging/CImage8.h>
#include <tests/support/ManualClock.h>
#include <tools/CToolBase.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace stroketest {

// The canvas of the stroke: a real canvas of the given size whose zoom, view rotation and proxy flag
// the tests set, whose dirty spans they read, and which logs the recomposites and undo stores the tool
// asks of it (no compositor runs).
class StrokeCanvas : public CCanvas {
public:
    StrokeCanvas(int32_t width, int32_t height)
        : width(width)
        , height(height)
    {
        EXPECT_EQ(kResultOK, Init());
        EXPECT_EQ(kResultOK, SetCanvasSize(width, height));
        rowMin = GetRowSpanStarts();
        rowMax = GetRowSpanEnds();
    }

    int32_t RecompositeAndRedraw(const vCRect* rect, int32_t) override
    {
        // Logged as exclusive rectangles, as the tool unites them.
        recomposites.push_back({ rect->left, rect->top, rect->right + 1, rect->bottom + 1 });
        return recompositeResult;
    }
    void UndoStoreRegionCells(SStrokeTarget*, const vCRect* rect) override
    {
        std::lock_guard<std::mutex> lock(logMutex);
        undoRects.push_back(*rect);
    }
    CCanvas* Handle() { return this; }

    int32_t width;
    int32_t height;
    float& zoom { m_fZoom };
    float& rotation { m_fRotation };
    int32_t& proxy { m_bProxy };
    int32_t recompositeResult { 0 };
    int32_t* rowMin { nullptr };
    int32_t* rowMax { nullptr };
    std::mutex logMutex;
    std::vector<vCRect> recomposites;
    std::vector<vCRect> undoRects;
};

// A paint layer of the canvas's size with a flat grain of one value, and the stroke target over them.
class StrokeLayer {
public:
    StrokeLayer(int32_t width, int32_t height, uint8_t grainValue = 128, int32_t grainStrength = 0)
        : grainImage(4, 4)
    {
        EXPECT_EQ(kResultOK, layer.SetSize(width, height));
        cells = new CPaintCellNav(layer.GetCellMap(), nullptr);
        grain = new CImNav8(&grainImage, nullptr);
        grain->Fill(grainValue);
        target.layer = &layer;
        target.cells = cells;
        target.grain = grain;
        target.grainStrength = grainStrength;
    }
    ~StrokeLayer()
    {
        delete grain;
        delete cells;
    }
    StrokeLayer(const StrokeLayer&) = delete;
    StrokeLayer& operator=(const StrokeLayer&) = delete;

    // Every cell of the layer, row by row.
    std::vector<PaintCell> Cells()
    {
        CPaintCellMap* map = layer.GetCellMap();
        std::vector<PaintCell> out;
        CPaintCellNav nav(map, nullptr);
        for (int32_t y = 0; y < map->Height(); ++y) {
            nav.Position(0, y);
            for (int32_t x = 0; x < map->Width(); ++x) {
                const PaintCell* cell = nav.NextCell(1);
                out.push_back(cell ? *cell : PaintCell {});
            }
        }
        return out;
    }

    // The cells as text, one line per row: '.' for an empty cell, else the number of dabs that painted
    // it (the test tool's thickness), '9' for nine or more.
    std::string Map()
    {
        const int32_t width = layer.GetCellMap()->Width();
        std::string out;
        int32_t x = 0;
        for (const PaintCell& cell : Cells()) {
            out += cell.IsEmpty() ? '.' : static_cast<char>('0' + (cell.thickness > 9 ? 9 : cell.thickness));
            if (++x == width) {
                out += '\n';
                x = 0;
            }
        }
        return out;
    }

    CLayer layer;
    CImage8 grainImage;
    CPaintCellNav* cells { nullptr };
    CImNav8* grain { nullptr };
    SStrokeTarget target;
};

// One rendered dab as the renderer was asked for it.
struct Dab {
    int32_t kind;
    float x;
    float y;
    float pressure;
    float edge[4];
};

// A painting tool: size 1..41 (10 at the default size 0.225), spacing size / 4, RenderDab lays an
// opaque colour with the coverage as its alpha floor and adds one to the thickness.
class PaintTool : public CToolBase {
public:
    explicit PaintTool(int32_t toolId = 4903)
    {
        m_nToolID = toolId;
        m_rSize = 0.225f;
    }

    void RecomputeDerived() override { }
    float GetMinSize() override { return minSize; }
    float GetMaxSize() override { return maxSize; }
    float GetDabSpacing(float size) override { return spacing > 0 ? spacing : size * 0.25f; }
    int32_t WalksCurve() override { return walks; }
    int32_t SkipsRestingDabs() override { return skipsResting; }
    bool TapersAtEnd() override { return tapers; }
    // The head keeps what it carries (the base loads the current colour into it).
    void UpdateHeadColour() override { }
    void PrepareForStroke() override
    {
        if (clock && msPerStep)
            clock->AdvanceMs(msPerStep);
    }
    void RenderDab(PaintCell* cell, int32_t grain, vCRPoint position, float width, int32_t coverage, DabCellAt) override
    {
        if (recordCells) {
            std::lock_guard<std::mutex> lock(logMutex);
            cellLog.push_back({ grain, position, width, coverage });
        }
        if (mode == Mode::Nothing)
            return;
        if (mode == Mode::Erase) {
            cell->colour &= 0x00FFFFFFu;
            return;
        }
        const uint32_t alpha = coverage > 255 ? 255u : static_cast<uint32_t>(coverage);
        const uint32_t old = cell->Alpha();
        cell->colour = ((alpha > old ? alpha : old) << 24) | colour;
        cell->thickness = static_cast<uint16_t>(cell->thickness + 1);
    }
    int32_t RenderStrokeParallel(SStrokeTarget* target, vCRect* changed) override
    {
        dabs.push_back({ m_nDabPhase, m_CurHead.sample.x, m_CurHead.sample.y, m_CurHead.sample.pressure,
            { m_CurHead.edge[0], m_CurHead.edge[1], m_CurHead.edge[2], m_CurHead.edge[3] } });
        if (failAtDab >= 0 && static_cast<int32_t>(dabs.size()) > failAtDab)
            return 5;
        return CToolBase::RenderStrokeParallel(target, changed);
    }

    std::vector<int32_t> Kinds() const
    {
        std::vector<int32_t> kinds;
        for (const Dab& dab : dabs)
            kinds.push_back(dab.kind);
        return kinds;
    }

    struct CellCall {
        int32_t grain;
        vCRPoint position;
        float width;
        int32_t coverage;
    };

    // The base's state as the tests read and set it.
    using CToolBase::m_CurHead;
    using CToolBase::m_fHeadFromRotation;
    using CToolBase::m_fReloadHead;
    using CToolBase::m_nDabPhase;
    using CToolBase::m_nStepCount;
    using CToolBase::m_PrevHead;
    using CToolBase::m_rStrokeDistance;
    using CToolBase::m_Stroke;
    using CToolBase::SampleGrain;

    // Paint lays the colour; Erase clears the alpha; Nothing leaves the cell as it is.
    enum class Mode { Paint, Erase, Nothing };

    // Places the previous and current dab edges, the dab centre and its normal for one render.
    void PlaceDab(
        const float prevEdge[4], const float curEdge[4], vCRPoint centre, vCRPoint normal, vCRPoint lastDirection)
    {
        std::memcpy(m_PrevHead.edge, prevEdge, sizeof(m_PrevHead.edge));
        std::memcpy(m_CurHead.edge, curEdge, sizeof(m_CurHead.edge));
        m_CurHead.sample.x = centre.x;
        m_CurHead.sample.y = centre.y;
        m_CurHead.normal[0] = normal.x;
        m_CurHead.normal[1] = normal.y;
        m_CurHead.direction[0] = normal.y;
        m_CurHead.direction[1] = -normal.x;
        m_PrevHead.direction[0] = lastDirection.x;
        m_PrevHead.direction[1] = lastDirection.y;
    }

    Mode mode { Mode::Paint };
    float minSize { 1.0f };
    float maxSize { 41.0f };
    int32_t walks { 0 };
    int32_t skipsResting { 0 };
    bool tapers { false };
    float spacing { 0 };
    uint32_t colour { 0x00204060u };
    ManualClock* clock { nullptr };
    uint64_t msPerStep { 0 };
    int32_t failAtDab { -1 };
    bool recordCells { false };
    std::mutex logMutex;
    std::vector<CellCall> cellLog;
    std::vector<Dab> dabs;
};

// A pen sample in canvas pixels.
inline CStrokePoint Sample(float x, float y, float pressure = 1.0f, int32_t breakFlag = 0)
{
    CStrokePoint point;
    point.x = x;
    point.y = y;
    point.pressure = pressure;
    point.breakFlag = breakFlag;
    return point;
}

// One sample of a scripted stroke and the time since the previous one.
struct TimedSample {
    CStrokePoint point;
    uint64_t ms;
};

// A stroke through the whole road as the canvas drives it: begin, a live move per sample after its
// time, the end, then the canvas's idle callback: the backlog and the deferred end, whose last call is
// finish () (the tool finishing the stroke). The clock moves on by catchUpMs before every call that works
// off the backlog (the watercolour takes one sample per 2 ms, so it needs 2). Returns the first failing
// result, else finish's (0 without a deferred end); a stroke without samples is a failure.
template<typename Finish>
int32_t DriveStrokeThen(CToolBase& tool, StrokeCanvas& canvas, SStrokeTarget* target, ManualClock& clock,
    const std::vector<TimedSample>& samples, uint64_t catchUpMs, Finish finish)
{
    if (samples.empty()) {
        // A stroke read from a missing file: fail here rather than read a sample that is not there.
        ADD_FAILURE() << "a stroke without samples (are the test data under PX_TEST_DATA?)";
        return kResultBadArgument;
    }
    CStrokePoint first = samples.front().point;
    if (int32_t result = tool.BeginStroke(canvas.Handle(), target, &first))
        return result;
    for (size_t i = 1; i < samples.size(); ++i) {
        clock.AdvanceMs(samples[i].ms);
        CStrokePoint sample = samples[i].point;
        if (int32_t result = tool.AddLiveStrokePoint(canvas.Handle(), target, &sample, 1))
            return result;
    }
    CStrokePoint last = samples.back().point;
    if (int32_t result = tool.EndStroke(canvas.Handle(), target, &last))
        return result;
    while (tool.StepsRendered()) {
        clock.AdvanceMs(catchUpMs);
        CStrokePoint again = tool.GetLatestSample();
        if (int32_t result = tool.AddLiveStrokePoint(canvas.Handle(), target, &again, 1))
            return result;
    }
    if (!tool.HasDeferredEnd())
        return 0;
    if (int32_t result = tool.ProcessFinalSample(canvas.Handle(), target, tool.GetLatestSample()))
        return result;
    return finish();
}

// DriveStroke with the tool's own finish (FinishStroke).
inline int32_t DriveStroke(CToolBase& tool, StrokeCanvas& canvas, SStrokeTarget* target, ManualClock& clock,
    const std::vector<TimedSample>& samples, uint64_t catchUpMs = 0)
{
    return DriveStrokeThen(
        tool, canvas, target, clock, samples, catchUpMs, [&] { return tool.FinishStroke(canvas.Handle(), target); });
}

// A live stroke through the whole road (as DriveStroke) with the samples msPerSample apart. Returns the
// first failing result.
inline int32_t PaintStroke(PaintTool& tool, StrokeCanvas& canvas, SStrokeTarget* target, ManualClock& clock,
    const std::vector<CStrokePoint>& samples, uint64_t msPerSample = 20)
{
    std::vector<TimedSample> timed;
    timed.reserve(samples.size());
    for (const CStrokePoint& sample : samples)
        timed.push_back({ sample, msPerSample });
    return DriveStroke(tool, canvas, target, clock, timed);
}

// The path of tests/data/tools/<file>; PX_TEST_DATA names the data folder when it is set.
inline std::string ToolDataPath(const std::string& file)
{
    const char* data = std::getenv("PX_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/tools/" + file;
}

// The sample lines of tests/data/tools/<name>.stroke: every line that is neither empty nor a comment
// (starting with '#'). Empty when the file cannot be read.
inline std::vector<std::string> StrokeFileLines(const std::string& name)
{
    std::ifstream file(ToolDataPath(name + ".stroke"));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    return lines;
}

// A recorded stroke from tests/data/tools/<name>.stroke: one sample a line, "x y pressure"; lines
// starting with '#' are comments. Empty when the file cannot be read.
inline std::vector<CStrokePoint> LoadRecordedStroke(const std::string& name)
{
    std::vector<CStrokePoint> samples;
    for (const std::string& line : StrokeFileLines(name)) {
        std::istringstream fields(line);
        float x = 0, y = 0, pressure = 0;
        if (fields >> x >> y >> pressure)
            samples.push_back(Sample(x, y, pressure));
    }
    return samples;
}

// Keeps the threading switch and the worker count as they are when it is made, and puts them back
// when it goes.
class ThreadSettingsScope {
public:
    // The dabs of the tests' small paintings are cut into bands as a large painting's would be.
    ThreadSettingsScope()
        : m_threading(g_fThreading)
        , m_workers(g_nWorkerCount)
        , m_paintCells(CToolBase::PaintCellsPerJob())
        , m_grainCells(CToolBase::GrainCellsPerJob())
    {
        CToolBase::SetCellsPerJob(1, 1);
    }
    ~ThreadSettingsScope()
    {
        g_fThreading = m_threading;
        g_nWorkerCount = m_workers;
        CToolBase::SetCellsPerJob(m_paintCells, m_grainCells);
    }
    ThreadSettingsScope(const ThreadSettingsScope&) = delete;
    ThreadSettingsScope& operator=(const ThreadSettingsScope&) = delete;

private:
    int32_t m_threading;
    int32_t m_workers;
    int64_t m_paintCells;
    int64_t m_grainCells;
};

// A test that sets the threading switch, the worker count and the app's pool as it needs: the pool is
// taken away after the test, then the switches are put back.
class ThreadSettingsTest : public ::testing::Test {
protected:
    void TearDown() override { CThreadPool::SetAppPool(nullptr); }

private:
    ThreadSettingsScope m_settings;
};

} // namespace stroketest
