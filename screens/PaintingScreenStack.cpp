#include <screens/PaintingScreenStack.h>

#include <screens/PXiPhone_CanvasView.h>

#include <ui/views/CNavigationController.h>
#include <ui/views/CViewWindow.h>

std::unique_ptr<CNavigationController> ShowPaintingScreen(
    CViewWindow& window, std::unique_ptr<PXiPhone_CanvasView> screen)
{
    PXiPhone_CanvasView* painting = screen.get();
    auto navigation = std::make_unique<CNavigationController>(std::move(screen));
    navigation->SetBarHidden(true);
    CView* view = navigation->View();
    window.AddSubview(view);
    view->SetFrame(window.Bounds());
    navigation->LayoutContent();
    // The stack's own views lie between the window and the screen: they pass its empty touches on too.
    for (CView* between = painting->View()->Superview(); between && between != &window; between = between->Superview())
        between->SetPassesEmptyTouches(true);
    CNavigationController* stack = navigation.get();
    std::weak_ptr<int> life = view->LifeToken(); // the stack's view goes with the stack
    window.SetMotionHandler([stack, life](Motion motion) {
        if (!life.expired())
            stack->SendMotion(motion);
    });
    painting->ViewWillAppear(false);
    painting->ViewDidAppear(false);
    return navigation;
}
