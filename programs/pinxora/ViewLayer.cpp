#include "ViewLayer.h"

#include "ProgramPreviewCanvas.h"

#include <app/AppKeyInput.h>
#include <app/BlueToothStylusInput.h>
#include <app/CHCRApp.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCProgress.h>
#include <foundation/vCString.h>
#include <host/HostDisplay.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <screens/CFileListScreen.h>
#include <screens/CViewDocumentJobs.h>
#include <screens/CViewPromptHost.h>
#include <screens/MenuPopupController.h>
#include <screens/PXiPhone_CanvasView.h>
#include <screens/PXiPhone_ColourPicker.h>
#include <screens/PXiPhone_GalleryExport.h>
#include <screens/PXiPhone_GalleryView.h>
#include <screens/PXiPhone_LayersView.h>
#include <screens/PXiPhone_NewFileView.h>
#include <screens/PXiPhone_ToolPicker.h>
#include <screens/PaintingScreenStack.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3MenuManager.h>
#include <ui/managers/CPX3StartHost.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/views/CButton.h>
#include <ui/views/CMainViewWindow.h>
#include <ui/views/CNavigationController.h>
#include <ui/views/CViewTestScreen.h>
#include <ui/views/CViewWindow.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

bool EnvironmentSaysOne(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

bool TestScreenAsked()
{
    return EnvironmentSaysOne("PINXORA_TEST_SCREEN");
}

void TellFailure(int32_t code, const char* what)
{
    vCString message;
    (void)message.SetFromUTF8(what); // short of memory the text is empty; the code stays
    ReportFailure(code, message);
}

} // namespace

ProgramViewLayer::ProgramViewLayer(host::Display& display, CHCRApp& app, CPX3StartHost& startHost)
    : m_display(display)
    , m_app(app)
    , m_startHost(startHost)
{
}

ProgramViewLayer::~ProgramViewLayer()
{
    Finish();
}

void ProgramViewLayer::Start()
{
    const char* path = std::getenv("PATH");
    auto views = std::make_unique<CMainViewWindow>(m_display, path ? path : "");
    if (int32_t result = views->Attach()) {
        TellFailure(result, "The screens' views could not be put over the window.");
        return;
    }
    m_views = std::move(views);
    // Long opens and saves show their progress and keep the window answered.
    if (int32_t result = m_app.AddMessageListener(&m_progress))
        TellFailure(result, "The progress of long opens and saves cannot be shown.");
    else
        m_listening = true;
    m_jobs = std::make_unique<CViewDocumentJobs>(m_views->Runtime(), m_views->DocumentLock());
    m_progress.SetJobs(m_jobs.get());
    // File choices and questions show over the painting from now on.
    m_interface = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
    // The painter's opens and saves run as document jobs: the window goes on meanwhile.
    if (m_interface)
        m_interface->SetDocumentJobs(m_jobs.get());
    if (m_interface && m_interface->GetFileLocations()) {
        m_files = std::make_unique<CFileListScreen>(*m_views->Window(), *m_interface);
        m_prompts = std::make_unique<CViewPromptHost>(*m_views->Window(), *m_interface);
        m_interface->GetFileLocations()->SetChooser(m_files.get());
        m_interface->SetPromptHost(m_prompts.get());
    }
    // The engine's popup menus show as popovers of pages.
    if (CPX3MenuManager* menus = m_interface ? m_interface->GetMenuManager() : nullptr) {
        vCString separator;
        m_interface->GetCommandText(ResourceIds::kMenuSeparator, separator);
        m_popups = std::make_unique<MenuPopupController>(*m_views->Window(), *menus, separator);
        // A popup points at the touch that asked for it: a 2 x 2 point box at the pointer (the views'
        // points are the main window's pixels).
        m_popups->SetAnchorSource([this] {
            vCPoint pointer;
            m_app.GetPointerPosition(pointer);
            return MakeRect(pointer.x - 1, pointer.y - 1, 2, 2);
        });
        // For the window test: each popup shown, with where its rows are, and each that closes.
        if (EnvironmentSaysOne("PINXORA_TEST_MENUS"))
            m_popups->SetReport([](const std::string& line) {
                std::printf("popup: %s\n", line.c_str());
                std::fflush(stdout);
            });
        menus->SetPresenter(m_popups.get());
    }
    if (!TestScreenAsked()) {
        // The view layer's points are the backdrop's pixels: the screen works at scale 1 in them.
        auto screen = std::make_unique<PXiPhone_CanvasView>(m_interface, &m_views->DocumentLock(), nullptr, 1.0f);
        PXiPhone_CanvasView* painting = screen.get();
        // The pickers, made from their layouts on the first tap of their pods.
        painting->SetToolPickerFactory([painting] { return PXiPhone_ToolPicker::Create(painting, nullptr); });
        CPX3UIManager* manager = m_interface;
        painting->SetColourPickerFactory([manager] { return PXiPhone_ColourPicker::Make(manager, 1.0f); });
        // The brush-size previews paint with the painting's tool through a preview canvas of their own;
        // without one they show nothing and the painting goes on.
        auto* backbone = dynamic_cast<CHCRBackbone*>(m_app.GetBackbone());
        int32_t previewResult = kResultUnavailable;
        m_preview = backbone ? ProgramPreviewCanvas::Create(backbone->GetRenderer(), previewResult) : nullptr;
        if (m_preview) {
            painting->SetPreviewCanvas(m_preview.get());
            // For the window test: each dab the previews render, with its tool.
            if (EnvironmentSaysOne("PINXORA_TEST_PREVIEW"))
                m_preview->SetReport([](const std::string& line) {
                    std::printf("preview: %s\n", line.c_str());
                    std::fflush(stdout);
                });
        } else
            TellFailure(previewResult, "The brush-size preview could not be made.");
        // The help screen's web pages open through the window's services (xdg-open on the search path).
        painting->SetPlatformServices(m_views->Services());
        // The gallery, made afresh each time the painting screen leaves for it; its export button opens
        // the export sheets.
        m_exports = std::make_unique<PXiPhone_GalleryExport>(m_views->Window(), m_views->Services(), m_interface);
        painting->SetGalleryFactory([this] {
            auto gallery
                = std::make_unique<PXiPhone_GalleryView>(m_interface, &m_views->DocumentLock(), m_views->Services());
            PXiPhone_GalleryView* shown = gallery.get();
            gallery->SetExportHandler([this, shown](const std::string& path, const std::string& title) {
                m_exports->Show(path, title, shown->bExport);
            });
            // The new-painting screen the gallery's sheet opens; at scale 1, as the painting screen.
            const bool report = EnvironmentSaysOne("PINXORA_TEST_GALLERY");
            gallery->SetNewFileFactory([this, report]() -> std::unique_ptr<CViewController> {
                auto screen = std::make_unique<PXiPhone_NewFileView>(m_interface, &m_views->DocumentLock(), 1.0f);
                if (report)
                    screen->SetReport([](const std::string& line) {
                        std::printf("new painting: %s\n", line.c_str());
                        std::fflush(stdout);
                    });
                return screen;
            });
            // For the window test: what the gallery lists and where its rows are, what it does, and what
            // its exports show and write.
            if (report) {
                gallery->SetReport([](const std::string& line) {
                    std::printf("gallery: %s\n", line.c_str());
                    std::fflush(stdout);
                });
                m_exports->SetReport([](const std::string& line) {
                    std::printf("export: %s\n", line.c_str());
                    std::fflush(stdout);
                });
            }
            return gallery;
        });
        // The layers screen of the toolbar's Layers button and of Ctrl+L.
        painting->SetLayersFactory([this]() -> std::unique_ptr<CViewController> {
            auto layers = std::make_unique<PXiPhone_LayersView>(m_interface, m_views->Services());
            // For the window test: what the layers screen does, and the painting's layers as it leaves.
            if (EnvironmentSaysOne("PINXORA_TEST_LAYERS"))
                layers->SetReport([](const std::string& line) {
                    std::printf("layers: %s\n", line.c_str());
                    std::fflush(stdout);
                });
            return layers;
        });
        // For the window test: the recording indicator shown and hidden, and the file lists shown.
        if (EnvironmentSaysOne("PINXORA_TEST_SCRIPTS")) {
            const auto say = [](const std::string& line) {
                std::printf("scripts: %s\n", line.c_str());
                std::fflush(stdout);
            };
            painting->SetRecordingReport(say);
            if (m_files)
                m_files->SetReport(say);
        }
        m_painting = ShowPaintingScreen(*m_views->Window(), std::move(screen));
        // The headset stylus listens to the microphone only when its setting asks for it.
        if (EnvironmentSaysOne("PINXORA_HEADSET_STYLUS") && BlueToothStylusInput::init() == kResultOK)
            BlueToothStylusInput::startReadingBlueToothData();
        return;
    }
    m_screen = std::make_unique<CViewTestScreen>(*m_views->Window(), [](const std::string& line) {
        std::printf("test screen: %s\n", line.c_str());
        std::fflush(stdout);
    });
    m_screen->SetDocumentJob(&m_views->DocumentLock(), [this] {
        // On the job's thread: the backbone runs the save on the main thread and answers here.
        std::string folder;
        if (host::CreateSpecialFolder(host::SpecialFolder::Documents, folder) != host::HostError::None)
            return std::string("no paintings folder (result ") + std::to_string(kResultCreateFailure) + ")";
        const std::string path = folder + "/View test copy.ptg";
        vCString target;
        int32_t result = target.SetFromUTF8(path);
        if (result == kResultOK)
            result = m_startHost.SavePainting(&m_app, target);
        return path + " (result " + std::to_string(result) + ")";
    });
}

CViewWindow* ProgramViewLayer::DialogWindow() const
{
    return m_views ? m_views->Window() : nullptr;
}

CPX3DocumentJobs* ProgramViewLayer::Jobs() const
{
    return m_jobs.get();
}

CPlatformServices* ProgramViewLayer::Services() const
{
    return m_views ? m_views->Services() : nullptr;
}

void ProgramViewLayer::Finish()
{
    // The stylus's audio input (when it was opened) closes while the system's audio still runs.
    BlueToothStylusInput::shutdown();
    if (m_listening) {
        m_app.RemoveMessageListener(&m_progress);
        m_listening = false;
    }
    m_progress.Reset();
    m_progress.SetJobs(nullptr);
    if (!m_views)
        return;
    // A job still running holds the document lock: it ends, and its completion runs, before the views
    // and the lock go. It may be waiting for the backbone to answer its save on this thread, which the
    // stopped application's idle call does (its 2 only says it is stopped).
    while (m_views->DocumentLock().IsHeld()) {
        (void)m_app.OnIdle(0);
        if (m_display.Loop().RunPending() == 0)
            std::this_thread::yield();
    }
    // The interface manager is the application's and may outlive this: it forgets the views' jobs and
    // dialogs.
    if (m_interface && m_app.GetUIManager() == m_interface && m_interface->GetDocumentJobs() == m_jobs.get())
        m_interface->SetDocumentJobs(nullptr);
    m_jobs.reset();
    if (m_interface && m_files) {
        if (m_app.GetUIManager() == m_interface) {
            if (CPX3FileLocationManager* locations = m_interface->GetFileLocations())
                locations->SetChooser(nullptr);
            m_interface->SetPromptHost(nullptr);
        }
    }
    if (m_interface && m_popups && m_app.GetUIManager() == m_interface) {
        if (CPX3MenuManager* menus = m_interface->GetMenuManager())
            menus->SetPresenter(nullptr);
    }
    m_popups.reset();
    m_prompts.reset();
    m_files.reset();
    m_interface = nullptr;
    m_screen.reset();
    m_painting.reset();
    m_preview.reset(); // after the screen that renders with it
    m_exports.reset();
    m_views.reset();
}

void ProgramViewLayer::Shortcuts::KeyDown(const host::KeyInput& input)
{
    const bool control = host::HasModifier(input.modifiers, host::KeyModifiers::Control);
    const bool shift = host::HasModifier(input.modifiers, host::KeyModifiers::Shift);
    CViewWindow* window = m_layer.m_views ? m_layer.m_views->Window() : nullptr;
    if (window && control && (input.key == 'z' || input.key == 'Z') && window->SendKey(input.key, control, shift))
        return;
    // Ctrl+L opens the layers screen over the painting screen, as its Layers button does.
    if (window && control && !shift && (input.key == 'l' || input.key == 'L') && m_layer.m_painting) {
        if (auto* painting = dynamic_cast<PXiPhone_CanvasView*>(m_layer.m_painting->TopViewController()))
            painting->openLayersView();
        return;
    }
    if (CViewWindow* field = EditingWindow(); field && !control) {
        // The field takes the key (Backspace, Return, Escape); the others are the key of a character it
        // gets as typed text. None of them reaches the painting's one-key commands meanwhile; the
        // application's keyboard still learns the modifiers held.
        GetAppKeyInput()->ModifiersChanged(input.modifiers);
        (void)field->SendKey(input.key, false, shift);
        return;
    }
    GetAppKeyInput()->KeyDown(input);
}

void ProgramViewLayer::Shortcuts::KeyUp(const host::KeyInput& input)
{
    if (EditingWindow() && !host::HasModifier(input.modifiers, host::KeyModifiers::Control)) {
        GetAppKeyInput()->ModifiersChanged(input.modifiers);
        return;
    }
    GetAppKeyInput()->KeyUp(input);
}

void ProgramViewLayer::Shortcuts::TextTyped(std::u16string_view text, host::KeyModifiers modifiers)
{
    if (CViewWindow* field = EditingWindow()) {
        GetAppKeyInput()->ModifiersChanged(modifiers);
        (void)field->SendText(std::u16string(text));
        return;
    }
    GetAppKeyInput()->TextTyped(text, modifiers);
}

bool ProgramViewLayer::Shortcuts::WantsText()
{
    return EditingWindow() || GetAppKeyInput()->WantsText();
}

CViewWindow* ProgramViewLayer::Shortcuts::EditingWindow() const
{
    CViewWindow* window = m_layer.m_views ? m_layer.m_views->Window() : nullptr;
    return window && window->HasTextResponder() ? window : nullptr;
}

void ProgramViewLayer::Shortcuts::ModifiersChanged(host::KeyModifiers held)
{
    GetAppKeyInput()->ModifiersChanged(held);
}

int32_t ProgramViewLayer::ProgressWatch::OnCommand(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    // Only a document job's reporters (an open or a save, run on the main thread for the job while its
    // touches are held) hold the input and answer the window. Any other reporter runs amid the
    // painter's input (a stroke's or a layer command's own work): answering the window there would
    // drop the rest of a gesture, so it is left alone, as before.
    const bool followed = std::find(m_followed.begin(), m_followed.end(), sender) != m_followed.end();
    if (id == vCProgress::kMessageBegin) {
        if (m_jobs && m_jobs->RunningJobs() > 0 && !followed) {
            m_followed.push_back(sender);
            m_display.BeginOperation();
        }
        return kResultOK;
    }
    if (!followed)
        return kResultOK;
    switch (id) {
    case vCProgress::kMessageShow:
        // The first reporter shown holds the panel until its end; one shown inside it only keeps the
        // window answered.
        if (!m_shown && sender) {
            const auto* progress = reinterpret_cast<const vCProgress*>(sender);
            m_shown = sender;
            m_panel.ShowIn(m_display.RootView(), progress->GetTitle());
            m_panel.SetFraction(progress->GetFraction());
        }
        m_display.AnswerWindow();
        break;
    case vCProgress::kMessageUpdate:
        if (sender == m_shown) {
            // The fraction scaled to 0..16777215, low 32 bits in data and high 32 bits in extra.
            const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(extra)) << 32)
                | static_cast<uint64_t>(static_cast<uint32_t>(data));
            const double scaled = static_cast<double>(static_cast<int64_t>(bits));
            m_panel.SetFraction(static_cast<float>(scaled / vCProgress::kFractionScale));
        }
        m_display.AnswerWindow();
        break;
    case vCProgress::kMessageEnd:
        if (sender == m_shown) {
            m_panel.Hide();
            m_shown = 0;
        }
        m_followed.erase(std::find(m_followed.begin(), m_followed.end(), sender));
        m_display.EndOperation();
        break;
    default:
        break;
    }
    return kResultOK;
}

void ProgramViewLayer::ProgressWatch::Reset()
{
    m_panel.Hide();
    m_shown = 0;
    for (; !m_followed.empty(); m_followed.pop_back())
        m_display.EndOperation();
}
