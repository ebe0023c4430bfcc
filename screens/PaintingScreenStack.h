#pragma once

#include <memory>

class CNavigationController;
class CViewWindow;
class PXiPhone_CanvasView;

// Shows the painting screen in a view window: as the root of a navigation stack (bar hidden) whose
// view fills the window, with the window's shortcuts sent to the top screen, and the screen appearing
// at once. Touches on the stack's empty parts go on to what lies behind the window's views (the canvas).
// The stack must go before the window; taking it down takes its view out of the window.
// Threads: main thread only. Ownership: the caller owns the stack, which owns the screen.
std::unique_ptr<CNavigationController> ShowPaintingScreen(
    CViewWindow& window, std::unique_ptr<PXiPhone_CanvasView> screen);
