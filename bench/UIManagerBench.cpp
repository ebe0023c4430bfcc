// The interface manager's per-command costs: finding a command's id by its name (as script playback and
// tool presets do) over every row of the command table, through the index and through the plain table
// walk it replaces, in one process so that their ratio is honest; the name of an id; and one broadcast
// of an interface message to 64 registered objects. Times are per call; the goal is well under a
// microsecond for a lookup and under ten for a broadcast, so that no command adds latency to a stroke.
#include <ui/managers/CPX3UIBaseObject.h>
#include <ui/managers/CPX3UIManager.h>
#include <ui/managers/CommandTable.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Every row's name in its own case and in upper case, as scripts may spell them.
std::vector<vCString> Names()
{
    std::vector<vCString> names;
    for (const CommandTableEntry& row : CommandTable::Rows()) {
        names.emplace_back(row.m_pName);
        vCString upper(row.m_pName);
        upper.MakeUpper();
        names.push_back(upper);
    }
    return names;
}

// The walk the index replaces: rows in table order, compared without regard to case, up to the end row.
int32_t WalkForName(const vCString& name)
{
    for (const CommandTableEntry& row : CommandTable::Rows()) {
        if (row.m_nCommandID > CommandTable::kLastCommand)
            return -1;
        if (name.CompareNoCase(vCString(row.m_pName)) == 0)
            return static_cast<int32_t>(row.m_nCommandID);
    }
    return -1;
}

void NameToIdIndexed(benchmark::State& state)
{
    const std::vector<vCString> names = Names();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPX3UIManager::CommandIdFromName(names[i]));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NameToIdIndexed);

void NameToIdTableWalk(benchmark::State& state)
{
    const std::vector<vCString> names = Names();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WalkForName(names[i]));
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NameToIdTableWalk);

void IdToName(benchmark::State& state)
{
    const auto rows = CommandTable::Rows();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPX3UIManager::GetCommandName(rows[i].m_nCommandID));
        i = i + 1 == rows.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdToName);

// An interface object that hears every message and lets the broadcast go on.
class Quiet : public CPX3UIBaseObject {
public:
    using CPX3UIBaseObject::CPX3UIBaseObject;
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord data, PXMsgWord, int32_t) override
    {
        heard += static_cast<int64_t>(id) + static_cast<int64_t>(data);
        return 0;
    }
    int64_t heard { 0 };
};

void BroadcastTo64Objects(benchmark::State& state)
{
    CPX3UIManager manager;
    std::vector<std::unique_ptr<Quiet>> objects;
    for (int i = 0; i < 64; ++i)
        objects.push_back(std::make_unique<Quiet>(&manager));
    int32_t word = 1;
    for (auto _ : state) {
        // An option-word notice: the manager stores it, then every object hears it.
        benchmark::DoNotOptimize(manager.OnMessage(0xFF001121u, 0, reinterpret_cast<PXMsgWord>(&word), 0, 1));
    }
    state.SetItemsProcessed(state.iterations());
    int64_t total = 0;
    for (const auto& object : objects)
        total += object->heard;
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BroadcastTo64Objects);

} // namespace
