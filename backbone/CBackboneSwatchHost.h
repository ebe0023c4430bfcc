#pragma once

#include <cstdint>

// What the backbone reaches of the swatch manager, whose library lies above it: the local swatches a
// painting document carries. The interface manager hands the backbone its swatch manager at start-up
// and takes it back before it goes; without one a document's swatches are skipped.
// Threads: main thread (the backbone opens every document on the main thread). Not owned by the backbone.
class CBackboneSwatchHost {
public:
    virtual ~CBackboneSwatchHost() = default;

    // The document's swatch data block (its bytes) replaces the local swatches, without notices: 0, or
    // the damage found (the local list is then left as it was).
    [[nodiscard]] virtual int32_t ReadLocalSwatches(const uint8_t* bytes, int64_t size) = 0;
};
