// Fuzzes the readers of the settings file and of swatch files. The input is taken as the settings file
// of a private home: the interface manager reads its own records, then the panel-state and swatch
// managers look theirs up by tag; the same bytes are then imported as a swatch file into the local
// list. One property is checked beyond the sanitizers' own: whatever was read is written again in full,
// and that file, read by a fresh manager, writes the very same bytes (a round trip loses nothing and
// adds nothing).
//
// Budget: inputs above 64 KiB are skipped. Every size and count is checked against the bytes that remain
// before anything is allocated, so nothing larger than the input is ever allocated.
//
// Links: px_ui_managers px_testsupport

#include "FuzzSettingsHome.h"

#include <app/CHCRApp.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemFile.h>
#include <host/HostAtomicFile.h>
#include <ui/managers/CPX3SwatchManager.h>
#include <ui/managers/CPX3UIManager.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr size_t kMaxInput = 64 * 1024;

// A manager started over the settings file as the program starts one (without the command texts).
std::unique_ptr<CPX3UIManager> StartManager(CHCRApp& app)
{
    auto manager = std::make_unique<CPX3UIManager>(&app);
    if (manager->InitialiseSettings() || manager->CreateManagers())
        std::abort(); // only memory could fail here
    return manager;
}

std::string WriteAll(CPX3UIManager& manager)
{
    vCMemFile stream;
    if (manager.WriteSettingsTo(&stream, 1))
        std::abort(); // a memory stream does not fail
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<size_t>(stream.GetSize()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    static fuzz::SettingsHome session;
    if (host::WriteFileAtomically(session.path, data, size) != host::HostError::None)
        std::abort();
    std::unique_ptr<CPX3UIManager> manager = StartManager(session.app);
    vCFRef file;
    vCString path;
    (void)path.SetFromUTF8(session.path);
    (void)file.SetPath(path);
    (void)manager->GetSwatches()->ImportSwatches(CPX3SwatchManager::kLocal, &file, 1); // failures are reported
    const std::string first = WriteAll(*manager);
    manager.reset();

    if (host::WriteFileAtomically(session.path, first.data(), first.size()) != host::HostError::None)
        std::abort();
    manager = StartManager(session.app);
    if (WriteAll(*manager) != first)
        std::abort(); // the settings written did not read back whole
    return 0;
}
