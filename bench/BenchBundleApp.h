#pragma once

#include "BenchRequire.h"

#include <app/CHCRApp.h>
#include <foundation/vCString.h>

#include <cstdlib>

// The painting application's object reading the compiled bundle that PINXORA_BUNDLE names (a build
// folder holding AppResources), as the benchmarks that need the bundle's resources run it.
class BenchBundleApp : public CHCRApp {
public:
    BenchBundleApp()
    {
        if (const char* bundle = std::getenv("PINXORA_BUNDLE")) {
            vCString path;
            BenchRequire(path.SetFromUTF8(bundle), "bundle path");
            BenchRequire(MakeBaseFolder(path, m_baseFolder), "base folder");
        }
    }
};
