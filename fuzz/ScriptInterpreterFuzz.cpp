// Fuzzes the script interpreter. The input is a script file (UTF-8 or UTF-16, any line ends): it is
// played headless to its end with a statement budget, on a host that answers the painting's queries
// with fixed values, refuses every nested script file and prints nothing. Recordings travel inside
// paintings, so every script is untrusted: whatever the text, the interpreter must end with a report,
// never crash, leak or hang.
//
// Properties: the player always ends (stopped, never still playing after the slices run out of
// budget); a script's wait never exceeds the cap.
// Budget: 20,000 statements in all and inputs up to 64 KiB: a loop can do little harm in that many
// statements, and a function called from an expression, which runs inside one slice, stops there too.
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
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    QuietHost host;
    CScriptInterpreter player(&host);
    player.SetTotalStatementLimit(kStatementBudget);
    player.SetSliceBudget(1000, 1000);
    if (player.Start(std::string(reinterpret_cast<const char*>(data), size), u"/fuzz/script.txt") != 0)
        return 0;
    (void)player.RunToEnd(static_cast<int32_t>(kStatementBudget)); // the state below says how it ended
    if (player.GetState() == CScriptInterpreter::kStatePlaying)
        std::abort();
    if (player.GetWaitMs() > CScriptInterpreter::kMaxWaitMs)
        std::abort();
    return 0;
}
