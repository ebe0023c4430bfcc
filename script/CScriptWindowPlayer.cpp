#include <script/CScriptWindowPlayer.h>

#include <app/CHCRApp.h>
#include <app/CPenInput.h>
#include <backbone/CHCRBackbone.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCString.h>
#include <host/HostDisplay.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/PresetText.h>
#include <ui/views/CModalView.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

// The file dialogs of file variables choose among the painter's own content.
constexpr uint32_t kScriptLocation = 0xFF004111u;
// Slices run every 20 ms, each within the interpreter's own time budget.
constexpr double kSliceSeconds = 0.02;
// Script files are read whole; a bigger one is refused.
constexpr std::streamoff kMaxScriptBytes = std::streamoff { 64 } << 20;

vCString ToV(const std::u16string& text)
{
    vCString out;
    (void)out.AssignUnits(text.data(), static_cast<int32_t>(text.size())); // too long to copy: empty
    return out;
}

} // namespace

CScriptWindowPlayer::CScriptWindowPlayer(host::Display& display, CHCRApp& app)
    : m_display(display)
    , m_app(app)
    , m_Target(dynamic_cast<CHCRBackbone*>(app.GetBackbone()))
    , m_Interpreter(this)
    , m_Player(m_Interpreter, m_Target)
{
    m_Interpreter.SetEventPlayer(&m_Player);
}

CScriptWindowPlayer::~CScriptWindowPlayer()
{
    Stop();
    m_Interpreter.SetEventPlayer(nullptr);
}

void CScriptWindowPlayer::Tell(int32_t code, const std::string& message)
{
    vCString text;
    (void)text.SetFromUTF8(message); // short of memory the text is empty; the code stays
    auto* manager = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
    if (!m_pWindow || !manager) {
        ReportFailure(code, text);
        return;
    }
    (void)Tell(manager->InterfaceText(ResourceIds::kTextScriptFailedTitle), text, code);
}

bool CScriptWindowPlayer::Tell(const vCString& title, const vCString& text, int32_t code)
{
    if (!m_pWindow)
        return false;
    std::string line = "pinxora: " + title.ToUTF8() + ": " + text.ToUTF8();
    if (code != kResultOK)
        line += " (result " + std::to_string(code) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    auto* manager = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
    const vCString ok = manager ? manager->InterfaceText(ResourceIds::kTextOK) : vCString(u"OK");
    (void)ShowAlert(*m_pWindow, title, text, ok); // the window owns the alert
    return true;
}

int32_t CScriptWindowPlayer::LoadScript()
{
    if (IsPlaying()) {
        Tell(kResultBadArgument, "A script is playing already; it must end before another one starts.");
        return kResultBadArgument;
    }
    return Choose();
}

int32_t CScriptWindowPlayer::Choose()
{
    auto* manager = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
    CPX3FileLocationManager* locations = manager ? manager->GetFileLocations() : nullptr;
    if (!locations) {
        Tell(kResultBadFormat, "There is no file list to choose a script in.");
        return kResultBadFormat;
    }
    vCFRef file;
    // A list that answers later runs this again once the painter has chosen, and the choice then
    // comes at once.
    std::weak_ptr<int> alive = m_alive;
    const int32_t result = locations->ChooseContentFile(FileLocation::kScripts, 1, &file, vCString(), 0, [this, alive] {
        if (!alive.expired())
            (void)Choose(); // a failure is told to the painter by Play
    });
    if (result == 2)
        return kResultOK; // cancelled, or the list answers later
    if (result) {
        Tell(result, "No script could be chosen (result " + std::to_string(result) + ").");
        return result;
    }
    vCString path;
    file.GetFullPath(path);
    return Play(path.ToUTF8());
}

int32_t CScriptWindowPlayer::Play(const std::string& path)
{
    if (IsPlaying()) {
        Tell(kResultBadArgument, "A script is playing already; it must end before another one starts.");
        return kResultBadArgument;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0 || size > kMaxScriptBytes) {
        Tell(kResultCannotOpen, path + ": the script cannot be read (missing, unreadable or too big).");
        return kResultCannotOpen;
    }
    in.seekg(0);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    vCString name;
    (void)name.SetFromUTF8(path); // short of memory the reports name no file
    if (m_Interpreter.Start(bytes, std::u16string(name.View())) != 0) {
        // Neither UTF-8 nor UTF-16 text: a painting, a picture or a damaged file.
        const std::string file = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        Tell(kResultBadArgument,
            InterfaceTextField(ResourceIds::kTextScriptNotPlayable, 0).ToUTF8() + file
                + InterfaceTextField(ResourceIds::kTextScriptNotPlayable, 1).ToUTF8() + " (" + path + ")");
        return kResultBadArgument;
    }
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    m_Interpreter.SeedRandom(static_cast<uint32_t>(now) | 1u, static_cast<uint32_t>(now >> 32) ^ 0x9E3779B9u);
    m_bWaitArmed = false;
    m_bFileAsked = false;
    m_timer = m_display.Loop().ScheduleTimer(kSliceSeconds, [this] { Tick(); });
    return kResultOK;
}

void CScriptWindowPlayer::Tick()
{
    // An open or a save the script started may run as a document job: the script's next line waits for
    // its end, so it acts on the painting the job left.
    if (auto* jobs = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager()); jobs && jobs->IsDocumentJobRunning())
        return;
    if (m_bFileAsked && m_Interpreter.IsAwaitingFile()) {
        // The file list went without a choice (cancelled, or replaced by another asker's): the
        // script's dialog chose nothing.
        auto* manager = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
        CPX3FileLocationManager* locations = manager ? manager->GetFileLocations() : nullptr;
        if (locations && locations->IsChoiceWaiting())
            return;
        m_bFileAsked = false;
        m_Interpreter.AnswerFile(false, {});
    }
    const int32_t state = m_Interpreter.GetState();
    if (state == CScriptInterpreter::kStateWaitResume || state == CScriptInterpreter::kStateWaitSample) {
        // The wait ends at the next pointer event: the pen input's sample moves with every one.
        CPenInput* pen = GetPenInput();
        const float sample[3]
            = { pen ? pen->GetSample().x : 0, pen ? pen->GetSample().y : 0, pen ? pen->GetSample().pressure : 0 };
        if (!m_bWaitArmed) {
            std::copy(std::begin(sample), std::end(sample), m_waitSample);
            m_bWaitArmed = true;
        } else if (!std::equal(std::begin(sample), std::end(sample), m_waitSample) || m_display.TouchCount() > 0) {
            m_bWaitArmed = false;
            m_Interpreter.OnPointerEvent();
        }
        return;
    }
    (void)m_Interpreter.RunIdleSlice(); // the state says whether the script goes on
    const int32_t after = m_Interpreter.GetState();
    if (after != CScriptInterpreter::kStatePlaying && after != CScriptInterpreter::kStateWaitResume
        && after != CScriptInterpreter::kStateWaitSample)
        Stop();
}

void CScriptWindowPlayer::Stop()
{
    if (m_timer) {
        (void)m_display.Loop().Cancel(m_timer); // false only when it already ran out
        m_timer = 0;
    }
    if (m_Interpreter.GetState() != CScriptInterpreter::kStateIdle
        && m_Interpreter.GetState() != CScriptInterpreter::kStateStopped) {
        m_Interpreter.RequestStop();
        (void)m_Interpreter.RunSlice(); // ends the script at once
    }
    m_Player.Stop();
    StopSounds();
}

void CScriptWindowPlayer::ShowMessage(const Text& text, const Text& title)
{
    std::string line = ToV(title).ToUTF8() + ": " + ToV(text).ToUTF8();
    std::string clean;
    for (char c : line)
        if (c != '\r')
            clean.push_back(c);
    // Script errors are failures the painter must see; messages show in a box over the painting.
    if (title == u"ScriptError" || title == u"Script Error") {
        Tell(kResultBadArgument, clean);
        return;
    }
    std::fprintf(stderr, "%s\n", clean.c_str());
    if (m_pWindow)
        (void)ShowAlert(*m_pWindow, ToV(title), ToV(text), vCString(u"OK")); // the window owns the alert
    else
        m_display.ShowAlert(ToV(title).ToUTF8(), ToV(text).ToUTF8());
}

bool CScriptWindowPlayer::AskYesNo(const Text& text, const Text& title)
{
    // A failed Assert: told as a failure, and the script stops (a question that must be answered before
    // the statement goes on cannot wait for a dialog here).
    Tell(kResultBadArgument, ToV(title).ToUTF8() + ": " + ToV(text).ToUTF8());
    return false;
}

int32_t CScriptWindowPlayer::AskQuestion(const Text& question, bool& yes, Text& why)
{
    auto* manager = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
    if (!m_pWindow || !manager)
        return CScriptBackboneHost::AskQuestion(question, yes, why);
    std::weak_ptr<int> alive = m_alive;
    // Cancel is no answer the script knows: the dialog offers yes and no only.
    (void)ShowYesNoDialog(*m_pWindow, ToV(question), vCString(), manager->InterfaceText(ResourceIds::kTextYesAnswer),
        manager->InterfaceText(ResourceIds::kTextNoAnswer), vCString(), [this, alive](QuestionAnswer answer) {
            if (!alive.expired())
                m_Interpreter.AnswerQuestion(answer == QuestionAnswer::Yes);
        });
    return kAnswerLater;
}

uint32_t CScriptWindowPlayer::MilliClock()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(m_display.Loop().Now() * 1000.0));
}

int32_t CScriptWindowPlayer::ChooseFile(FileDialog kind, const Text& suggested, Text& path, Text& why)
{
    auto* manager = dynamic_cast<CPX3UIManager*>(m_app.GetUIManager());
    CPX3FileLocationManager* locations = manager ? manager->GetFileLocations() : nullptr;
    if (!locations) {
        why = u"There is no file list to choose a file in.";
        return kResultBadFormat;
    }
    const int32_t open = kind == FileDialog::Open ? 1 : 0;
    // The list offers the script's name in its own folder: only the file name is suggested.
    vCString name;
    if (!open)
        name = ToV(suggested.substr(suggested.rfind(u'/') == Text::npos ? 0 : suggested.rfind(u'/') + 1));
    vCFRef file;
    std::weak_ptr<int> alive = m_alive;
    // A list that answers later runs this once the painter has chosen; the choice then comes at once.
    const int32_t result
        = locations->ChooseContentFile(kScriptLocation, open, &file, name, 0, [this, alive, locations, open] {
              if (alive.expired())
                  return;
              vCFRef chosen;
              const int32_t again = locations->ChooseContentFile(kScriptLocation, open, &chosen, vCString(), 0);
              vCString full;
              chosen.GetFullPath(full);
              m_bFileAsked = false;
              m_Interpreter.AnswerFile(again == kResultOK && !full.IsEmpty(), Text(full.View()));
          });
    if (result == kResultNotFound) {
        if (!locations->IsChoiceWaiting())
            return 4; // the painter cancelled
        m_bFileAsked = true;
        return kAnswerLater;
    }
    if (result) {
        why = u"No file could be chosen in the file list.";
        return result;
    }
    vCString full;
    file.GetFullPath(full);
    path = Text(full.View());
    return path.empty() ? 4 : 0;
}
