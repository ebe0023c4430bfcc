// Fuzzes the reader of the script recording a painting document carries (its container chunk and
// sub-chunks). The input is one container chunk as a document holds it: the tag, the stated payload
// size (not checked against the input first, so the reader's own checks are exercised), the payload.
// A recording the reader accepts is resumed, saved again and read back, and the copy must be the same.
// The recording files go to a private folder of this process and are deleted after each input.
//
// Budget: inputs above 1 MiB are skipped (the copy of a recording is bounded by the input).
//
// Links: px_script

#include "FuzzSupport.h"

#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <host/HostChildProcess.h>
#include <script/CScriptManager.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr size_t kMaxInput = 1024 * 1024;

// The recorder's clock, targets and folder, kept to this process.
class FuzzHost : public CScriptManagerHost {
public:
    FuzzHost()
    {
        const char* tmp = std::getenv("TMPDIR");
        m_folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/px-fuzz-RecordingChunk-"
            + std::to_string(host::CurrentProcessId());
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all, error);
    }
    ~FuzzHost() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    uint32_t MilliClock() override { return 1000; }
    int32_t NotifyUI(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord) override { return 0; }
    int32_t NotifyBackbone(uint32_t, PXMsgWord, PXMsgWord) override { return 0; }
    CToolBase* GetCurrentTool() override { return nullptr; }
    vCString GetInterfaceText(uint32_t) override { return vCString(); }
    std::string GetScratchFolder() override { return m_folder; }

private:
    std::string m_folder;
};

FuzzHost& Host()
{
    static FuzzHost host;
    return host;
}

// A recording file's bytes; empty when it cannot be read.
std::string ReadAll(const vCString& path)
{
    vCFile file;
    if (file.Open(path, vCFile::kModeRead) != 0)
        return std::string();
    std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
    if (!bytes.empty() && file.ReadExact(bytes.data(), static_cast<int32_t>(bytes.size())) != 0)
        bytes.clear();
    (void)file.Close(); // read only: nothing to lose
    return bytes;
}

// Reads a container (tag and size at the stream's position, then the payload) into the manager.
int32_t ReadContainer(CScriptManager& manager, vCStream& stream)
{
    uint32_t tag = 0;
    int64_t size = 0;
    if (stream.ReadULong(&tag) != 0 || stream.ReadInt64(&size) != 0 || tag != CScriptManager::kTagContainer)
        return 16;
    (void)manager.StopForProjectLoad(); // always 0
    if (int32_t result = manager.ReadRecordingFromProject(&stream, size))
        return result;
    return manager.ResumeRecordingAfterProjectLoad();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInput)
        return 0;
    fuzz::InputStream input(data, size);
    CScriptManager manager(&Host());
    if (ReadContainer(manager, input.Stream()) == 0 && manager.GetStateValue() != CScriptManager::kStateIdle) {
        const std::string first = ReadAll(manager.GetRecordingPath());
        vCMemFile saved;
        if (manager.WriteRecordingToProject(&saved) != 0 || saved.Seek(0) != 0)
            std::abort();
        CScriptManager again(&Host());
        if (ReadContainer(again, saved) != 0 || ReadAll(again.GetRecordingPath()) != first
            || again.GetStateValue() != manager.GetStateValue())
            std::abort();
        (void)again.Reset(); // deletes its copy
    }
    if (!input.Holds(data, size))
        std::abort();
    (void)manager.Reset(); // deletes its copy
    return 0;
}
