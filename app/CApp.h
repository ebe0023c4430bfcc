#pragma once

#include <app/CAppMac.h>

// The class that application products derive from; it adds nothing to the platform layer.
// Threads and ownership: as CAppMac.
class CApp : public CAppMac {
public:
    CApp();
    ~CApp() override;
};
