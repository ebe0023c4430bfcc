// The layers screen's thumbnails in the whole application with the program's view layer: a painting
// that is wider than tall (or taller than wide) keeps its aspect in the row's 64 x 96 box, centred with
// clear space around it, instead of being squeezed into the box.
#include <tests/screens/ViewLayerSession.h>

#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_LayerCell.h>
#include <screens/PXiPhone_LayersView.h>

#include <canvas/CCanvas.h>
#include <canvas/CLayer.h>
#include <canvas/CLayerManager.h>
#include <canvas/CPaintCellNav.h>
#include <canvas/PaintCell.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CImageView.h>

#include <memory>

using namespace viewlayertest;

namespace {

class LayerThumbnail : public ViewLayerSession {
protected:
    // A new painting of width x height whose one layer is painted red all over.
    void PaintRedPainting(int32_t width, int32_t height)
    {
        ASSERT_EQ(session.startHost.NewPainting(&session.app, width, height, vCString(u"Shape"), 0), kResultOK);
        auto* layer = dynamic_cast<CLayer*>(session.Canvas()->GetLayerManager()->GetLayerAt(0));
        ASSERT_NE(layer, nullptr);
        const vCRect all { 0, 0, width, height };
        CPaintCellNav nav(layer->GetCellMap(), &all);
        const PaintCell cell { 0xFFFF0000u, 900, 0x40, 0 };
        nav.FillRect(&cell);
        layer->AddDirtyRect(all); // the preview is rebuilt from the cells
    }
    // The rows of row 0's thumbnail (on the layers screen, pushed without the flip) that hold paint.
    void PaintedRows(int32_t* first, int32_t* last, int32_t* left, int32_t* right)
    {
        auto* manager = dynamic_cast<CPX3UIManager*>(session.app.GetUIManager());
        ASSERT_NE(manager, nullptr);
        ASSERT_TRUE(views.PaintingStack()->Push(
            std::make_unique<PXiPhone_LayersView>(manager, nullptr), NavigationAnimation::None));
        Pass(0.3);
        auto* layers = Top<PXiPhone_LayersView>();
        ASSERT_NE(layers, nullptr);
        CTableViewCell* cell = layers->tableLayers->CellForRow(IndexPath { 0, 0 });
        ASSERT_NE(cell, nullptr);
        ASSERT_NE(cell->ImageView(), nullptr);
        CImage* image = cell->ImageView()->Image().get();
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->Width(), PXiPhone_LayerCell::kThumbWidth);
        ASSERT_EQ(image->Height(), PXiPhone_LayerCell::kThumbHeight);
        CImNav nav(image);
        ASSERT_TRUE(nav.IsLocked());
        *first = *left = 1000;
        *last = *right = -1;
        for (int32_t y = 0; y < image->Height(); ++y) {
            for (int32_t x = 0; x < image->Width(); ++x) {
                if ((nav.PixelRow(y)[x] >> 24) == 0)
                    continue;
                *first = std::min(*first, y);
                *last = std::max(*last, y);
                *left = std::min(*left, x);
                *right = std::max(*right, x);
            }
        }
    }
};

} // namespace

TEST_F(LayerThumbnail, APaintingKeepsItsAspectInTheRowsBox)
{
    struct Case {
        int32_t width, height;
        int32_t first, last, left, right; // the painted part of the 64 x 96 box
    };
    const Case cases[] = {
        { 800, 600, 24, 71, 0, 63 }, // landscape: 64 x 48, centred
        { 300, 900, 0, 95, 16, 47 }, // tall: 32 x 96, centred
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        PaintRedPainting(c.width, c.height);
        int32_t first = 0, last = 0, left = 0, right = 0;
        PaintedRows(&first, &last, &left, &right);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(right, c.right);
        ASSERT_TRUE(views.PaintingStack()->Pop(NavigationAnimation::None));
        Pass(0.3);
    }
}
