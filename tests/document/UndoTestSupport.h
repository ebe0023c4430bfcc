#pragma once

// The undo history's tests share a private home (the scratch folder lies under it), an interface
// target that counts the history's notices, and readers of the history's files.

#include <document/CHCRUndoManager.h>

#include <foundation/FileSystemOps.h>
#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <resources/ResourceIds.h>
#include <tests/support/PrivateHomeFixture.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace undotest {

using homefixture::MessageLog;

inline std::string Utf8(const vCString& text)
{
    return text.ToUTF8();
}

// The entries of a folder by name (empty when it does not exist).
inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// A private home whose scratch folder holds the history's files; the interface target logs notices.
class UndoFixture : public homefixture::PrivateHomeFixture {
protected:
    std::string Scratch() const
    {
        std::string folder = Utf8(CHCRUndoManager::ScratchFolder());
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    int32_t Notices() const { return m_ui.Count(ResourceIds::kMsgHistoryChanged); }
};

// The 16 stored bytes of a head.
inline std::string HeadBytes(uint32_t type, int32_t a, int32_t b, uint32_t count)
{
    uint8_t bytes[16];
    CHCRUndoManager::EncodeHeader({ type, a, b, count }, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), 16);
}

// Records a step of the type holding length bytes of fill; the history's answer.
inline int32_t RecordBytes(CHCRUndoManager& history, uint32_t type, int32_t a, int64_t length, char fill = 'x')
{
    vCStream* stream = history.OpenRecordStep(type, a, 0);
    if (!stream)
        return -1;
    const std::string piece(65536, fill);
    int32_t result = 0;
    for (int64_t done = 0; result == 0 && done < length; done += static_cast<int64_t>(piece.size())) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(piece.size()), length - done);
        result = stream->WriteBytes(piece.data(), static_cast<int32_t>(n));
    }
    return history.FinishStep(result);
}

// The head PositionAtStep loads, or type 999 when it answers that there is no step.
inline CUndoStepHeader Position(CHCRUndoManager& history, bool undo)
{
    vCStream* stream = nullptr;
    if (history.PositionAtStep(&stream, undo) != 0)
        return { 999, 0, 0, 0 };
    return history.GetCurrentHead();
}

} // namespace undotest
