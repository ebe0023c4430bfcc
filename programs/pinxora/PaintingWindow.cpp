// The painting application in a desktop window: the tablet's screen (1024 x 768 points at the display's
// scale), the main view controller whose view fills it, the application delegate that starts the engine
// and paces its idle tick, and the run loop of the window. The mouse makes the fingers (see README.md);
// the keyboard types into the text fields.
#include "PaintingWindow.h"

#include "PaintingHandOver.h"
#include "ViewLayer.h"

#include <app/CHCRApp.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvas.h>
#include <canvas/LayerTransformHost.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <host/HostAudio.h>
#include <host/HostDisplay.h>
#include <host/HostFolders.h>
#include <platform/Pinxora_iPhoneAppDelegate.h>
#include <resources/ResourceIds.h>
#include <screens/ScreenClasses.h>
#include <script/CScriptManager.h>
#include <script/CScriptWindowPlayer.h>
#include <ui/managers/CPX3DocumentJobs.h>
#include <ui/managers/CPX3StartHost.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/panels/CPX3AddPresetPane.h>
#include <ui/panels/CPX3PanelsFactory.h>
#include <ui/panels/CPX3PodColourPicker.h>
#include <ui/panels/CPX3PushButton.h>
#include <ui/panels/CXFormOverlayManager.h>
#include <ui/stickers/CStickerManager.h>
#include <ui/views/CViewLayout.h>
#include <widgets/CImWidget.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// For the window test (PINXORA_TEST_OVERLAY=1): a stand-in target whose transform the overlay shows over
// the middle of the painting; every code it hears is said on stdout as "overlay: code N", and the place
// of the outline's first corner in the window as "overlay: corner X Y".
int32_t SayOverlayCode(void*, uint32_t, uint32_t, CXFormInfo*, int32_t code)
{
    std::printf("overlay: code %d\n", static_cast<int>(code));
    std::fflush(stdout);
    return 0;
}

// For the window test (PINXORA_TEST_PICKER=1): every change of the backbone's colour is said on stdout
// as "picker: colour R G B H" (R, G, B each 0..255, the hue H 0..1 with three decimals).
class PickerColourReport : public CPX3UIBaseObject {
public:
    using CPX3UIBaseObject::CPX3UIBaseObject;
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t set) override
    {
        if (id == ResourceIds::kMsgForegroundChanged && set && data) {
            const CColourFloats& colour = reinterpret_cast<const SColourRecord*>(data)->Foreground;
            std::printf("picker: colour %d %d %d %.3f\n", static_cast<int>(std::lround(colour.R * 255.0f)),
                static_cast<int>(std::lround(colour.G * 255.0f)), static_cast<int>(std::lround(colour.B * 255.0f)),
                static_cast<double>(colour.H));
            std::fflush(stdout);
        }
        return 0;
    }
};

// Opens the pod colour picker by its command ("Toggle Colour Picker") and says its mode and where its
// colour ring lies in the window: "picker: mode N", then "picker: ring X Y SIZE" (the ring's top-left
// corner and its width, pixels).
void OpenPickerForTest(CPX3UIManager* manager)
{
    (void)manager->ExecuteCommand(
        ResourceIds::kCmdToggleColourPicker, 0, 0, nullptr, 0); // a failure is told by the manager
    auto* pane
        = dynamic_cast<CPX3PodColourPicker*>(manager->Panes().GetPane(CPX3PodColourPicker::kPaneId, nullptr, 0, 0));
    if (!pane || !pane->GetRing() || !pane->GetOwnWindow()) {
        std::printf("picker: not shown\n");
        std::fflush(stdout);
        return;
    }
    // The fade in is finished at once, so the ring takes the mouse however late the idle heartbeats
    // come: a window still at alpha 0 lets the mouse through to the canvas.
    pane->StartFade(1.0f, 0, 1);
    std::printf("picker: mode %d\n", static_cast<int>(pane->GetPickerMode()));
    // The palette window's views lie in the main window's space: the ring's corner there.
    vCPoint corner { 0, 0 };
    pane->GetRing()->LocalToWindow(corner);
    std::printf("picker: ring %d %d %d\n", static_cast<int>(corner.x), static_cast<int>(corner.y),
        static_cast<int>(pane->GetRing()->GetWidth()));
    std::fflush(stdout);
}

// For the window test (PINXORA_TEST_PRESET=1): opens the add-preset dialog by the command its menu runs
// ("Create New Preset") and says where the middle of its OK button lies in the window: "preset: ok X Y"
// (pixels), or "preset: not shown".
void OpenAddPresetForTest(CPX3UIManager* manager)
{
    (void)manager->ExecuteCommand(
        ResourceIds::kCmdCreateNewPreset, 0, 0, nullptr, 0); // a failure is told by the manager
    auto* pane = dynamic_cast<CPX3AddPresetPane*>(manager->Panes().GetPane(CPX3AddPresetPane::kPaneId, nullptr, 0, 0));
    CPX3PushButton* ok = pane ? pane->FindButton(CPX3AddPresetDialog::kOK) : nullptr;
    if (!ok || !ok->GetWidget() || !pane->GetOwnWindow() || !pane->IsShown()) {
        std::printf("preset: not shown\n");
        std::fflush(stdout);
        return;
    }
    // As for the picker: the fade in is finished at once, so the button takes the mouse at once.
    pane->StartFade(1.0f, 0, 1);
    vCPoint middle { ok->GetWidget()->GetWidth() / 2, ok->GetWidget()->GetHeight() / 2 };
    ok->GetWidget()->LocalToWindow(middle);
    std::printf("preset: ok %d %d\n", static_cast<int>(middle.x), static_cast<int>(middle.y));
    std::fflush(stdout);
}

void ShowOverlayTestTarget(CXFormOverlayManager& overlay, CCanvas* canvas)
{
    static int target = 0;
    if (!canvas || canvas->GetWidth() < 4 || canvas->GetHeight() < 4)
        return;
    CXFormInfo record;
    record.nFlags = CXFormInfo::kMovable | CXFormInfo::kRotatable | CXFormInfo::kScalable;
    const float w = static_cast<float>(canvas->GetWidth()) / 4, h = static_cast<float>(canvas->GetHeight()) / 4;
    record.rBounds = { -w / 2, -h / 2, w / 2, h / 2 };
    record.ptPosition = { static_cast<float>(canvas->GetWidth()) / 2, static_cast<float>(canvas->GetHeight()) / 2 };
    overlay.StartTransform(&record, &SayOverlayCode, &target, 0);
    overlay.UpdateHandles(1);
    const vCRPoint corner = overlay.GetViewCorners()[0];
    std::printf("overlay: corner %ld %ld\n", std::lround(corner.x), std::lround(corner.y));
    std::fflush(stdout);
}

} // namespace

int RunPaintingWindow(const std::string& painting)
{
    // A clean exit takes this session's scratch folder with it, after everything below that keeps
    // files in it has gone (a killed session's folder goes at the next start instead).
    struct ScratchFolderAtExit {
        ~ScratchFolderAtExit() { (void)host::RemoveOwnScratchFolders(); }
    } scratchAtExit;
    // The interface's sounds play through SDL audio, or a null device when there is none; the device
    // outlives the application object, whose voice list plays through it.
    std::unique_ptr<host::AudioDevice> audio = host::OpenAudio();
    // What killed sessions left (scratch folders, cut-off restart saves) goes before anything new is
    // made; a scratch folder that is not private is refused, and the painter told why.
    (void)RemoveStaleSessionFiles(); // what cannot be removed now is tried again at the next start
    const std::string scratchProblem = ScratchFolderProblem();
    // The painting's sticker layers and sheets; it outlives the application object and its backbone.
    CStickerManager stickers;
    CHCRApp app;
    app.GetSoundVoices()->SetDevice(audio.get());

    host::Screen screen = host::Screen::Tablet();
    screen.scale = host::DisplayScaleFor(screen);
    std::string error;
    std::unique_ptr<host::Display> display = host::CreateSDLDisplay(screen, &error);
    if (!display) {
        std::fprintf(stderr, "pinxora: %s (result %d)\n", error.c_str(), static_cast<int>(kResultUnavailable));
        return 1;
    }
    VantorMainViewBase controller(&display->Loop(), display->GetScreen().Bounds());
    display->RootView().AddSubview(controller.GetView());
    CPX3StartHost startHost;
    startHost.SetPaintingStickers(&stickers);
    app.SetStartHost(&startHost);
    // The on-canvas transform overlay: the main backdrop attaches it to its area at start-up.
    CXFormOverlayManager overlay;
    app.SetTransformOverlay(&overlay);
    // Alerts may be reported on any thread; the window shows them on the main thread.
    host::Display* window = display.get();
    app.GetErrorReporter().SetAlertHandler([window](const std::string& title, const std::string& text) {
        window->Loop().Post([window, title, text] { window->ShowAlert(title, text); });
    });
    int status = 0;
    {
        // The script recorder outlives the delegate's whole run: it is handed out after start-up and
        // taken back after the program's end work.
        CScriptManager scripts;
        Pinxora_iPhoneAppDelegate delegate(&app, &display->Loop(), &controller);
        // The screens' layouts name the view classes: the widget factory knows them before anything loads.
        if (int32_t result = RegisterScreenClasses())
            ReportFailure(result, vCString(u"The screens' view classes could not be registered."));
        delegate.DidFinishLaunching();
        // A refused scratch folder is told below with what it caused, in place of a bare failure.
        if (int32_t result = delegate.GetStartUpResult(); result && scratchProblem.empty())
            std::fprintf(stderr, "pinxora: start-up failed (result %d)\n", static_cast<int>(result));
        // The floating panes: the interface manager builds them by id, and the driver shows the sample
        // magnifier on a long press and the zoom indicator on a pinch.
        CPX3PanelsFactory paneFactory;
        std::unique_ptr<CPX3PaneDriver> paneDriver;
        auto* interfaceManager = dynamic_cast<CPX3UIManager*>(app.GetUIManager());
        if (interfaceManager) {
            interfaceManager->Panes().SetPaneFactory(&paneFactory);
            paneDriver = std::make_unique<CPX3PaneDriver>(interfaceManager);
            // For the window test: each pane the driver shows or sees close is said on stdout.
            if (const char* say = std::getenv("PINXORA_TEST_PANES"); say && std::string(say) == "1")
                paneDriver->SetReport([](const std::string& line) {
                    std::printf("panes: %s\n", line.c_str());
                    std::fflush(stdout);
                });
        }
        // The sticker sheet library: the built-in sheets and the painter's own, read when first asked for.
        if (interfaceManager) {
            if (int32_t result = stickers.AttachSheetLibrary(interfaceManager))
                ReportFailure(result,
                    vCString(
                        u"The sticker sheet library could not be opened; only the painting's sheets are offered."));
        }
        auto* backbone = dynamic_cast<CHCRBackbone*>(app.GetBackbone());
        auto* ui = dynamic_cast<CPX3UIManager*>(GetUITarget());
        scripts.Attach(backbone, ui);
        if (backbone)
            backbone->SetTransformOverlay(&overlay);
        // The overlay's popup menu is the interface manager's, shown by the view layer's popups.
        if (interfaceManager)
            overlay.SetMenuManager(interfaceManager->GetMenuManager());
        overlay.LoadHandleImages();
        // The refused scratch folder is told like any failure, on stderr and in an alert, with what it
        // caused: without one the undo history of a painting cannot be kept, so no painting starts.
        if (!scratchProblem.empty()) {
            const int32_t result = delegate.GetStartUpResult();
            vCString message;
            (void)message.SetFromUTF8(scratchProblem
                + (result ? "; without it no painting can be started, so the window stays empty: mend the folder and "
                            "start the program again"
                          : "; hidden layers stay in memory and nothing can be undone"));
            // Short of memory the text is empty; the code stays.
            ReportFailure(result ? result : kResultCreateFailure, message);
        }
        ProgramViewLayer views(*display, app, startHost);
        if (delegate.GetStartUpResult() == kResultOK)
            views.Start();
        // Paintings handed over (on the command line or dropped on the window) open, and the restart
        // painting is saved when the window loses the focus, as document jobs of the views: the window
        // goes on while a long one runs.
        if (CPX3DocumentJobs* jobs = views.Jobs())
            RunDelegateWorkAsJobs(delegate, *jobs);
        // A painting handed over while the gallery shows is loaded by the gallery.
        if (CNavigationController* stack = views.PaintingStack())
            LetGalleryTakeHandOvers(delegate, *stack);
        // "Load Script" plays scripts in the window; their questions and messages show on the views.
        CScriptWindowPlayer scriptPlayer(*display, app);
        scriptPlayer.SetDialogWindow(views.DialogWindow());
        if (interfaceManager)
            interfaceManager->SetScriptPlayer(&scriptPlayer);
        if (const char* test = std::getenv("PINXORA_TEST_OVERLAY"); test && std::string(test) == "1" && backbone)
            ShowOverlayTestTarget(overlay, backbone->GetCanvas());
        std::unique_ptr<PickerColourReport> pickerReport;
        if (const char* test = std::getenv("PINXORA_TEST_PICKER");
            test && std::string(test) == "1" && interfaceManager) {
            pickerReport = std::make_unique<PickerColourReport>(interfaceManager);
            OpenPickerForTest(interfaceManager);
        }
        if (const char* test = std::getenv("PINXORA_TEST_PRESET"); test && std::string(test) == "1" && interfaceManager)
            OpenAddPresetForTest(interfaceManager);
        // Said once the painting is open and the window takes the mouse (the window test waits for it):
        // after the painting handed over on the command line has opened, or was refused.
        auto sayReady = [&screen] {
            std::printf("tablet screen %g x %g points at scale %g; the mouse makes fingers (see README.md)\n",
                static_cast<double>(screen.widthPoints), static_cast<double>(screen.heightPoints),
                static_cast<double>(screen.scale));
            std::fflush(stdout);
        };
        if (painting.empty())
            sayReady();
        else
            HandOverPainting(delegate, painting, sayReady);
        // A painting file dropped on the window is handed over as one given on the command line; any
        // other file goes to the desktop's services (pictures for the picker).
        if (CPlatformServices* services = views.Services())
            display->SetDropHandler(MakeDropHandler(delegate, *services));
        display->SetBackgroundHandler([&delegate] { delegate.DidEnterBackground(); });
        // Idle calls run while something may change: after input or a posted task, while a finger is
        // down (a press waiting to become a stroke or a long press, a resting stroke) and while a text
        // field takes keys (its caret blinks); an idle program sleeps until the next event.
        display->SetActivityHandler([&delegate] { delegate.WakeIdle(); });
        delegate.SetIdleBusyCheck([window] { return window->TouchCount() > 0 || window->IsTextInputOn(); });
        delegate.WakeIdle();
        // The keyboard goes to the text dialog and the main window's fields; the undo and redo shortcuts
        // to the painting screen.
        display->SetKeyResponder(views.Keyboard());
        // The event loop always answers 0; the program ends when it returns.
        (void)display->Run();
        // A script still playing ends before the views and the painting go.
        if (interfaceManager)
            interfaceManager->SetScriptPlayer(nullptr);
        scriptPlayer.Stop();
        scriptPlayer.SetDialogWindow(nullptr);
        delegate.SetGalleryHandOver(nullptr); // the gallery's stack goes with the views
        views.Finish();
        delegate.SetDocumentJobRunner(nullptr); // its jobs went with the views
        display->SetKeyResponder(nullptr);
        display->SetActivityHandler(nullptr);
        display->SetBackgroundHandler(nullptr);
        // A restart painting that could not be kept was told to the painter; the status says it too.
        if (delegate.WillTerminate() != kResultOK)
            status = 1;
        CScriptManager::Detach(
            dynamic_cast<CHCRBackbone*>(app.GetBackbone()), dynamic_cast<CPX3UIManager*>(GetUITarget()));
        if (auto* running = dynamic_cast<CHCRBackbone*>(app.GetBackbone()))
            running->SetTransformOverlay(nullptr);
        overlay.SetMenuManager(nullptr);
        // The panes' windows go while the window's views still exist.
        pickerReport.reset();
        paneDriver.reset();
        if (auto* manager = dynamic_cast<CPX3UIManager*>(app.GetUIManager()); manager && manager == interfaceManager) {
            manager->Shutdown();
            manager->Panes().SetPaneFactory(nullptr);
        }
    }
    app.GetErrorReporter().SetAlertHandler(nullptr);
    SetMainViewController(nullptr);
    app.SetTransformOverlay(nullptr);
    return status;
}
