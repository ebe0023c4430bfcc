#pragma once

// A message target that records what it receives, and a fixture that gives each test a private home
// (the scratch and page files go under it) with such a target as the interface target.

#include <foundation/vCCmdTarget.h>
#include <host/HostFolders.h>
#include <tests/support/TempDir.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace homefixture {

// Records every message it receives; answers 0.
class MessageLog : public vCCmdTarget {
public:
    int32_t OnMessage(uint32_t id, PXMsgWord, PXMsgWord, PXMsgWord, int32_t) override
    {
        ids.push_back(id);
        return 0;
    }
    int32_t Count(uint32_t id) const { return static_cast<int32_t>(std::count(ids.begin(), ids.end(), id)); }
    std::vector<uint32_t> ids;
};

// A private home for the test's files; the interface target records what is sent to it.
class PrivateHomeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::SetHomeOverride(m_home.Path());
        SetUITarget(&m_ui);
    }
    void TearDown() override
    {
        SetUITarget(nullptr);
        host::SetHomeOverride("");
    }

    TempDir m_home;
    MessageLog m_ui;
};

} // namespace homefixture
