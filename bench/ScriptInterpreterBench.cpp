// The script interpreter's speed. Loop100k: a script whose loop runs 100,000 times with integer
// arithmetic, a string join and an array store, played headless to its end; real time per whole run
// (goal: under 1 s). Expression: "a + b * 3" on two declared ints, evaluated from its text; real time
// per evaluation (goal: under 2 us). Both read the text afresh every time, as the player does.
// Figures only; nothing is asserted.

#include <script/CScriptInterpreter.h>

#include <benchmark/benchmark.h>

#include <string>

namespace {

class BenchHost : public CScriptInterpreterHost {
public:
    void ShowMessage(const Text&, const Text&) override { ++messages; }
    int messages { 0 };
};

const char* const kLoopScript = "int global_sum = 0\n"
                                "string s = \"\"\n"
                                "intarray a\n"
                                "a.SetSize(16)\n"
                                "for (int i = 0; i < 100000; i++) {\n"
                                "    global_sum = (global_sum + i * 3) % 1000003\n"
                                "    s = \"n\" + i\n"
                                "    a[i & 15] = global_sum\n"
                                "}\n";

void Loop100k(benchmark::State& state)
{
    for (auto _ : state) {
        BenchHost host;
        CScriptInterpreter player(&host);
        player.SetSliceBudget(1 << 30, 1u << 30);
        if (player.Start(kLoopScript, u"/bench/loop.txt") != 0) {
            state.SkipWithError("the script did not start");
            return;
        }
        (void)player.RunToEnd(1000); // the host counts the reports
        if (host.messages || !player.GlobalVariable(u"global_sum")) {
            state.SkipWithError("the script failed");
            return;
        }
    }
}
BENCHMARK(Loop100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void Expression(benchmark::State& state)
{
    BenchHost host;
    CScriptInterpreter player(&host);
    // Each declaration ends its slice, so after two slices a and b are declared and the script waits.
    if (player.Start("int a = 4\nint b = 5\nWait: (1)\n", u"/bench/expr.txt") != 0 || player.RunSlice() != 0
        || player.RunSlice() != 0) {
        state.SkipWithError("the declarations failed");
        return;
    }
    const std::u16string expression = u"a + b * 3";
    for (auto _ : state) {
        std::u16string text = expression;
        CScriptInterpreter::VarPtr value;
        if (player.EvaluateExpression(value, text) != 0) {
            state.SkipWithError("the expression failed");
            return;
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(Expression)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
