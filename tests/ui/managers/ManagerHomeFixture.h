#pragma once

// The fixture of the settings-file, swatch, panel-state and pane tests: a private home folder of the
// test's own (settings, content and exports under it), the application over the compiled bundle, the
// real backbone with its tools, and interface managers started over them as the program starts one.

#include <backbone/CHCRBackbone.h>
#include <foundation/vCMemory.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>
#include <tests/ui/managers/UIManagerTestSupport.h>
#include <ui/managers/CPX3PersistencyManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace uitest {

class ManagerHomeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetHomeOverride(m_home.Path());
        ASSERT_EQ(kResultOK, app.InitResources());
        backbone = PXNew<CHCRBackbone>();
        app.SetBackbone(backbone);
        ASSERT_EQ(backbone->Init(), kResultOK);
    }
    void TearDown() override
    {
        Stop();
        app.SetBackbone(nullptr);
        host::SetHomeOverride("");
    }

    // Starts a manager of type M (the interface manager or a test's own kind of it) as the program does:
    // the interface target, then its start-up.
    template<typename M = CPX3UIManager> M& Start()
    {
        Stop();
        auto made = std::make_unique<M>(&app);
        M& started = *made;
        manager = std::move(made);
        SetUITarget(manager.get());
        EXPECT_EQ(manager->Initialise(), kResultOK);
        return started;
    }
    void Stop()
    {
        SetUITarget(nullptr);
        manager.reset();
    }

    std::string SettingsPath() const { return m_home.Path() + "/config/Pinxora4.prs"; }
    std::string SettingsBytes() const { return ReadWholeFile(SettingsPath()); }
    void WriteSettings(const std::string& bytes)
    {
        std::filesystem::create_directories(m_home.Path() + "/config");
        ASSERT_TRUE(WriteWholeFile(SettingsPath(), bytes));
    }
    const std::string& Home() const { return m_home.Path(); }

    TempDir m_home;
    RecordingHost sink;
    BundleApp app;
    CHCRBackbone* backbone { nullptr };
    std::unique_ptr<CPX3UIManager> manager;
};

// Settings records as raw bytes: {u32 tag, i64 size, payload}, little-endian.
inline std::string Le(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}
inline std::string Record(uint32_t tag, const std::string& payload)
{
    return Le(tag, 4) + Le(payload.size(), 8) + payload;
}
inline std::string U32(uint32_t value)
{
    return Le(value, 4);
}

} // namespace uitest
