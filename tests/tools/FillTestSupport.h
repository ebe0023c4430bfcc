#pragma once

// A small world for the fill tool: a painting (canvas, paint layer, backbone colour) whose canvas has a
// host with a gradient and a texture, pictures drawn into the layer from text, the transit coverage
// read back as text, and a tap or a drag through the stroke road (begin, end, the deferred end).

#include "OilBrushTestSupport.h"

#include <canvas/CPaintCellNav.h>
#include <canvas/CanvasHosts.h>
#include <foundation/vCMemory.h>
#include <imaging/CGaussianPyramid.h>
#include <imaging/CImage.h>
#include <tools/CFillTool.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace filltest {

// A gradient whose four channels are simple functions of t held to 0..1 (reversed: 1 - t):
// R = t, G = 1 - t, B = t^2, A = 0.5 + t / 2.
class RampGradient : public CFillGradient {
public:
    void EvaluateAt(float* rgba, float t, int32_t reverse) const override
    {
        float u = !(t > 0) ? 0 : (t > 1.0f ? 1.0f : t);
        if (reverse)
            u = 1.0f - u;
        rgba[0] = u;
        rgba[1] = 1.0f - u;
        rgba[2] = u * u;
        rgba[3] = 0.5f + u / 2.0f;
    }
};

// The canvas's fill and undo roles: the fill's gradient and texture (either may be left out), and the
// rectangles saved before a change.
class FillHost : public CCanvasFillHost, public CCanvasUndoHost {
public:
    const CFillGradient* GetFillGradient() override { return gradient; }
    SFillTexture GetFillTexture() override { return { texture, pyramid }; }
    int32_t SetFillTexture(CImage* image, const vCString&) override
    {
        received.reset(image);
        return kResultOK;
    }
    void SaveBlocksBeforeChange(const vCRect* rect, SStrokeTarget*) override { undoRects.push_back(*rect); }
    const CFillGradient* gradient { nullptr };
    CImage* texture { nullptr };
    std::vector<vCRect> undoRects;
    CGaussianPyramid* pyramid { nullptr };
    // The image the texture command handed over (made with PXNew, so deleted with PXDelete).
    struct PXDeleter {
        void operator()(CImage* image) const { PXDelete(image); }
    };
    std::unique_ptr<CImage, PXDeleter> received;
};

// A painting of the given size with the fill host installed on its canvas.
class FillPainting : public brushtest::Painting {
public:
    FillPainting(int32_t width, int32_t height, uint32_t colour = 0xFF2050C0u)
        : Painting(width, height, colour)
    {
        canvas.SetHosts({ .undo = &host, .fill = &host });
    }
    ~FillPainting() { canvas.SetHosts({}); }

    // Draws a picture into the layer, one character a cell from the top left: '.' leaves the cell
    // empty, '#' black, 'w' white, 'r' red, 'g' green (all opaque), 'h' the seed-coloured white at half
    // alpha (127), 'a'..'z' other than those a grey of alpha 10 x (letter - 'a') + 1.
    void Draw(const std::vector<std::string>& rows)
    {
        CPaintCellNav nav(layer.layer.GetCellMap(), nullptr);
        for (size_t y = 0; y < rows.size(); ++y) {
            for (size_t x = 0; x < rows[y].size(); ++x) {
                const char c = rows[y][x];
                if (c == '.')
                    continue;
                PaintCell cell { ColourOf(c), 200, 0x50, 0 };
                nav.WriteCellAt(static_cast<int32_t>(x), static_cast<int32_t>(y), &cell);
            }
        }
    }
    static uint32_t ColourOf(char c)
    {
        switch (c) {
        case '.':
            return 0;
        case '#':
            return 0xFF000000u;
        case 'w':
            return 0xFFFFFFFFu;
        case 'r':
            return 0xFFFF0000u;
        case 'g':
            return 0xFF00FF00u;
        case 'h':
            return 0x7FFFFFFFu;
        default:
            return (static_cast<uint32_t>(10 * (c - 'a') + 1) << 24) | 0x808080u;
        }
    }

    // The transit coverage as text, a row a line: '#' full (65535), '.' none, '+' partial.
    std::string Coverage()
    {
        CPaintCellNav nav(layer.layer.GetCellMap(), nullptr);
        std::string out;
        for (int32_t y = 0; y < canvas.height; ++y) {
            for (int32_t x = 0; x < canvas.width; ++x) {
                const uint16_t c = nav.SeekTransit(x, y);
                out += c == 65535 ? '#' : (c == 0 ? '.' : '+');
            }
            out += '\n';
        }
        return out;
    }
    uint16_t CoverageAt(int32_t x, int32_t y)
    {
        CPaintCellNav nav(layer.layer.GetCellMap(), nullptr);
        return nav.SeekTransit(x, y);
    }

    // A stroke from start to end through the road as the canvas drives a tap or a quick drag: begin, the
    // finger lifted at the end, the deferred end (the last step) and the commit.
    int32_t Drag(CToolBase& tool, vCRPoint start, vCRPoint end, bool commit = true)
    {
        CStrokePoint first = stroketest::Sample(start.x, start.y);
        if (int32_t result = tool.BeginStroke(canvas.Handle(), &layer.target, &first))
            return result;
        CStrokePoint last = stroketest::Sample(end.x, end.y);
        if (int32_t result = tool.EndStroke(canvas.Handle(), &layer.target, &last))
            return result;
        if (int32_t result = tool.ProcessFinalSample(canvas.Handle(), &layer.target, tool.GetLatestSample()))
            return result;
        return commit ? tool.FinishStroke(canvas.Handle(), &layer.target) : kResultOK;
    }
    int32_t Tap(CToolBase& tool, float x, float y, bool commit = true)
    {
        return Drag(tool, { x, y }, { x, y }, commit);
    }

    FillHost host;
};

// A fill tool as the factory hands it out, flood filling the current layer only.
inline std::unique_ptr<CFillTool> MakeFillTool(float tolerance = 0.1f, int32_t soft = 1)
{
    auto tool = std::make_unique<CFillTool>();
    tool->ReinitialiseProperties();
    EXPECT_EQ(tool->SetProperty(ResourceIds::kPropSampleCurrentLayer, 1.0f), kResultOK);
    EXPECT_EQ(tool->SetProperty(ResourceIds::kPropFillTolerance, tolerance), kResultOK);
    EXPECT_EQ(tool->SetProperty(ResourceIds::kPropFillSoftEdge, static_cast<float>(soft)), kResultOK);
    return tool;
}

// Writes cellOf (h, &cell)'s cell at every place of the painting, h being a small hash of the place;
// a place where cellOf answers false is left as it is.
template<typename CellOf> void DrawHashedCells(FillPainting& painting, CellOf cellOf)
{
    CPaintCellNav nav(painting.layer.layer.GetCellMap(), nullptr);
    for (int32_t y = 0; y < painting.canvas.height; ++y) {
        for (int32_t x = 0; x < painting.canvas.width; ++x) {
            uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            h ^= h >> 15;
            PaintCell cell {};
            if (cellOf(h, &cell))
                nav.WriteCellAt(x, y, &cell);
        }
    }
}

} // namespace filltest
