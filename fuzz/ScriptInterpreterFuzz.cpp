// Fuzzes the script interpreter. The input is a script file (UTF-8 or UTF-16, any line ends): it is
// played headless to its end with a statement budget, on a host that answers the painting's queries
// with fixed values, refuses every nested script file and prints nothing. Recordings travel inside
// paintings, so every script is untrusted: whatever the text, the interpreter must end with a report,
// never crash, leak or hang.
//
// Questions and file dialogs answer at once (refused) for inputs of odd size, and later for even ones:
// the script then holds until the loop below answers them, yes and a chosen file in turn with no and
// nothing chosen, and the statement that asked runs again.
//
// Properties: the player always ends (stopped, never still playing after the slices run out of
// budget); a script's wait never exceeds the cap.
// Budget: 20,000 statements read again (loop passes, function bodies; a line read the first time is
// free) and inputs up to 64 KiB: a loop can do little harm in that many statements, and a function
// called from an expression, which runs inside one slice, stops there too.
//
// Links: px_script

#include <script/CScriptInterpreter.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;
constexpr int64_t kStatementBudget = 20000;

class QuietHost : public CScriptInterpreterHost {
public:
    void ShowMessage(const Text&, const Text&) override { }
    bool AskYesNo(const Text&, const Text&) override { return false; }
    int32_t ReadScriptFile(const Text&, std::string&) override { return 14; }
    int32_t QueryInt(uint32_t, int32_t& out) override
    {
        out = 2;
        return 0;
    }
    uint32_t MilliClock() override { return 0; }
    int32_t AskQuestion(const Text& question, bool& yes, Text& why) override
    {
        return later ? kAnswerLater : CScriptInterpreterHost::AskQuestion(question, yes, why);
    }
    int32_t ChooseFile(FileDialog kind, const Text& suggested, Text& path, Text& why) override
    {
        return later ? kAnswerLater : CScriptInterpreterHost::ChooseFile(kind, suggested, path, why);
    }
    bool later { false };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    QuietHost host;
    host.later = size % 2 == 0;
    CScriptInterpreter player(&host);
    player.SetTotalStatementLimit(kStatementBudget);
    player.SetSliceBudget(1000, 1000);
    if (player.Start(std::string(reinterpret_cast<const char*>(data), size), u"/fuzz/script.txt") != 0)
        return 0;
    // Slices back to back as the headless player runs them, answering what the script waits for; the
    // state below says how it ended.
    for (int64_t slice = 0; slice < kStatementBudget; ++slice) {
        if (player.IsAwaitingFile())
            player.AnswerFile(slice % 2 == 0, u"/fuzz/chosen.txt");
        else if (player.IsAwaitingAnswer())
            player.AnswerQuestion(slice % 2 == 0);
        const int32_t state = player.GetState();
        if (state == CScriptInterpreter::kStateWaitResume || state == CScriptInterpreter::kStateWaitSample)
            player.OnPointerEvent();
        if (player.RunSlice() != 0)
            break;
    }
    if (player.GetState() == CScriptInterpreter::kStatePlaying)
        std::abort();
    if (player.GetWaitMs() > CScriptInterpreter::kMaxWaitMs)
        std::abort();
    return 0;
}
