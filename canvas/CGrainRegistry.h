#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

class CImage8;

// The process's registry of paper grain images, so that an undo step can name a layer's grain by an
// identity instead of an address. An identity is a counter value (never 0, never reused), looked up in
// the registry and never turned into a pointer: an identity whose image is gone is simply not found.
// Threads: any thread; m_mutex guards the table. Lookups hand out a copy, so no caller holds an image
// that another thread may delete.
// Owned by nobody: one function-local instance (Get). Process-wide by design: undo steps of every canvas
// name grains by identities that must never repeat within the process.
class CGrainRegistry {
public:
    static CGrainRegistry& Get();

    // Enters the image (owned by its caller, who must Remove it before deleting it); its identity.
    uint64_t Add(const CImage8* image);
    // Forgets the identity; unknown ones are ignored.
    void Remove(uint64_t identity);
    // 1 when the identity names a registered image.
    int32_t Contains(uint64_t identity);
    // A new copy of the image of that identity (the caller owns it); null when unknown or out of memory.
    CImage8* CopyOf(uint64_t identity);

private:
    CGrainRegistry() = default;

    std::mutex m_mutex;
    uint64_t m_nNext { 1 };
    std::unordered_map<uint64_t, const CImage8*> m_images;
};
