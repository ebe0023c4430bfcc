// Fuzzes script playback as the headless player runs it: the input is a script or a recording (UTF-8
// or UTF-16, any line ends) played to its end on a small painting of the whole application, started
// once on a headless screen with a private home. Strokes drive the real tools, command events run
// through the interface manager, data blocks reach their users. Recordings travel inside paintings, so
// every script is untrusted: whatever the text, playback must end (done or stopped with a report),
// never crash, hang or write a file outside the allowed folders (none are allowed here).
//
// Properties: the player ends within its statement budget; the painting stays the small one or one
// the script made through its own commands (bounded by the command checks); no file appears in the
// folder the harness watches (the process's working folder, a private one made at the start).
// Budget: 20,000 statements read again (loop passes, function bodies) and inputs up to 64 KiB.
//
// Links: px_script px_ui_managers px_backbone px_app px_host

#include <app/CHCRApp.h>
#include <app/CMacWindow.h>
#include <app/VantorMainViewBase.h>
#include <backbone/CHCRBackbone.h>
#include <canvas/CCanvasPresetInfo.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>
#include <host/HostFolders.h>
#include <host/HostHeadless.h>
#include <resources/ResourceIds.h>
#include <script/CScriptHeadlessRun.h>
#include <script/ScriptPaths.h>
#include <ui/managers/CPX3StartHost.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int64_t kStatementBudget = 20000;

// The application with the compiled bundle that PINXORA_BUNDLE names.
class FuzzApp : public CHCRApp {
public:
    FuzzApp()
    {
        if (const char* bundle = std::getenv("PINXORA_BUNDLE")) {
            vCString path;
            if (path.SetFromUTF8(bundle) == kResultOK)
                (void)MakeBaseFolder(path, m_baseFolder); // without it the start-up below fails and says so
        }
    }
};

struct Player {
    Player()
        : display(host::Screen::Tablet(1))
        , controller(&display.Loop(), display.GetScreen().Bounds())
    {
        std::random_device device;
        home = (std::filesystem::temp_directory_path() / ("pinxora-fuzz-" + std::to_string(device()))).string();
        std::filesystem::create_directories(home);
        host::SetHomeOverride(home);
        // The watched working folder is a private one: the folder the run starts in may be shared with
        // other tests writing their own files at the same time (libFuzzer then writes its crash files
        // there too unless -artifact_prefix names a folder).
        std::filesystem::create_directories(home + "/work");
        std::filesystem::current_path(home + "/work");
        ScriptPaths::ClearAllowedFolders();
        display.RootView().AddSubview(controller.GetView());
        SetMainViewController(&controller);
        app.SetStartHost(&startHost);
        if (app.StartUp() != kResultOK || !(backbone = dynamic_cast<CHCRBackbone*>(app.GetBackbone()))) {
            std::fprintf(stderr, "the application did not start (is PINXORA_BUNDLE set?)\n");
            std::abort();
        }
    }
    // A fresh small painting for each input.
    void NewPainting()
    {
        CProjectInfo info;
        info.nWidth = 64;
        info.nHeight = 48;
        info.sName = vCString(u"Fuzz");
        if (backbone->OnMessage(ResourceIds::kMsgNewPainting, 0, reinterpret_cast<PXMsgWord>(&info), 0, 1) != 0)
            std::abort();
    }

    FuzzApp app;
    CPX3StartHost startHost;
    host::HeadlessDisplay display;
    VantorMainViewBase controller;
    CHCRBackbone* backbone { nullptr };
    std::string home;
};

size_t CountEntries(const std::filesystem::path& folder)
{
    std::error_code failure;
    size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, failure);
         !failure && it != std::filesystem::directory_iterator(); it.increment(failure))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    // One application for the whole run: starting it is far slower than any input.
    static Player* player = new Player();
    player->NewPainting();
    const std::filesystem::path here = std::filesystem::current_path();
    const size_t before = CountEntries(here);
    {
        CScriptHeadlessRun run(player->backbone);
        run.SetStatementLimit(kStatementBudget);
        run.SetQuiet(true);
        // Done or stopped with a report are both fine; only a crash or a hang is not.
        (void)run.Play(std::string(reinterpret_cast<const char*>(data), size), u"/fuzz/script.txt");
    }
    if (CountEntries(here) != before) {
        std::fprintf(stderr, "the script left a file in the working folder %s\n", here.string().c_str());
        std::abort();
    }
    return 0;
}
