// Loading a string file into the string table: time against the file's size, which must grow linearly
// (a file twice as long takes twice as long). Records have distinct ids and keys, the table keeps its
// keys and the load replaces, as the application's language files are loaded; a second load of the
// same file over the table replaces every entry. Reported in bytes per second.
#include <bench/BenchRequire.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStringTable.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// A string file of count records of about 80 bytes: id, the unused value, a key and a text line.
std::string MakeFile(int64_t count)
{
    std::string bytes;
    auto units = [&bytes](const std::string& text) {
        for (char c : text) {
            bytes.push_back(c);
            bytes.push_back('\0');
        }
    };
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t id = vCStringTable::kInterfaceTextBase + static_cast<uint32_t>(i);
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<char>((id >> shift) & 0xFF));
        bytes.append(4, '\0');
        units("Key_" + std::to_string(i) + "\r\n");
        units("Interface text " + std::to_string(i) + "|Field\r\n");
    }
    return bytes;
}

void LoadStringFile(benchmark::State& state)
{
    const std::string bytes = MakeFile(state.range(0));
    vCMemFile stream;
    BenchRequire(stream.WriteBytes(bytes.data(), static_cast<int32_t>(bytes.size())), "table bytes");
    for (auto _ : state) {
        vCStringTable table(1);
        benchmark::DoNotOptimize(table.ReadFromStream(&stream, 1));
        benchmark::DoNotOptimize(table.ReadFromStream(&stream, 1));
        benchmark::DoNotOptimize(table.GetCount());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()) * 2);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(LoadStringFile)->Arg(4500)->Arg(9000)->Arg(18000)->Arg(36000)->Unit(benchmark::kMillisecond);

} // namespace
