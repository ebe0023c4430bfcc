#pragma once

#include <foundation/vCFPath.h>

#include <cstdint>

// A file path written relative to one of the application's two base folders (selector 0: the base
// folder that holds the resources; any other value: the second base folder). The relative text is
// stored with ':' and '\' turned into '/', and resolved to a full path on every read (GetPath), so it
// follows any later change of the base folders: with the base folder B/AppResources/,
// "Resources:Languages:ImmutableStrings.vsf" resolves to B/AppResources/Resources/Languages/...
// The part setters edit the relative text itself (Resources/Brushes/Oil.png -> .../Dusk.png), so the
// path stays relative.
// Threads: one thread uses a path object at a time; the base folders are read from the application
// object, which changes them on the main thread only. Owned by value by its holder.
class vCFRelative : public vCFPath {
public:
    explicit vCFRelative(const vCString& path = vCString(), int32_t baseSelector = 0);
    // Copies the relative text and the selector (not the resolved path).
    vCFRelative(const vCFRelative& other);
    vCFRelative& operator=(const vCFRelative& other);
    ~vCFRelative() override = default;

    // Also sets the selector to 0.
    void Clear() override;
    // Whether something exists at the resolved full path.
    int32_t Exists() const override;
    // Converts ':' and '\' to '/' and stores the text as the relative path; 0.
    [[nodiscard]] int32_t SetPath(const vCString& path) override;
    // The resolved full path: the base folder followed by the relative text (one '/' between them);
    // empty for an empty relative text.
    void GetPath(vCString& out) const override;

    int32_t GetBaseSelector() const { return m_nBaseSelector; }

protected:
    void GetEditablePath(vCString& out) const override { out = m_sPath; }

private:
    int32_t m_nBaseSelector { 0 };
};
