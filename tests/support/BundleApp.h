#pragma once

// The painting application over a compiled resource bundle: the bundle at the path given, else the one
// the build compiled for the tests (PINXORA_BUNDLE names the folder that holds "AppResources").

#include <app/CHCRApp.h>
#include <foundation/ResultCode.h>
#include <foundation/vCString.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

class BundleApp : public CHCRApp {
public:
    explicit BundleApp(std::string bundle = {})
    {
        if (bundle.empty()) {
            const char* built = std::getenv("PINXORA_BUNDLE");
            bundle = built ? built : "";
        }
        vCString path;
        EXPECT_EQ(kResultOK, path.SetFromUTF8(bundle));
        EXPECT_EQ(kResultOK, MakeBaseFolder(path, m_baseFolder));
    }
};

} // namespace testsupport
