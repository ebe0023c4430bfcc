// The canvas's view input: pinches, two- and three-finger taps, the wheel and the presses of the move,
// rotate and zoom tools.

#include <canvas/CCanvas.h>
#include <canvas/CanvasInputSeam.h>

#include <atomic>

namespace {

std::atomic<CCanvasInputSeam*>& InputSeamSlot()
{
    static std::atomic<CCanvasInputSeam*> slot { nullptr };
    return slot;
}

std::atomic<CCanvasToolWords*>& ToolWordsSlot()
{
    static std::atomic<CCanvasToolWords*> slot { nullptr };
    return slot;
}

} // namespace

CCanvasInputSeam* CCanvasInputSeam::Get()
{
    return InputSeamSlot().load(std::memory_order_acquire);
}

void CCanvasInputSeam::Install(CCanvasInputSeam* seam)
{
    InputSeamSlot().store(seam, std::memory_order_release);
}

CCanvasToolWords* CCanvasToolWords::Get()
{
    return ToolWordsSlot().load(std::memory_order_acquire);
}

void CCanvasToolWords::Install(CCanvasToolWords* words)
{
    ToolWordsSlot().store(words, std::memory_order_release);
}
