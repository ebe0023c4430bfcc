/*
 * Maps counter values to grain images under one mutex. CLayer::AdoptGrain enters a grain when a
 * layer takes it and removes it just before deleting it, so the pointers held here stay valid.
 */
#include <canvas/CGrainRegistry.h>

#include <imaging/CImage8.h>
#include <imaging/ImageCopy.h>

#include <new>

CGrainRegistry& CGrainRegistry::Get()
{
    static CGrainRegistry registry;
    return registry;
}

uint64_t CGrainRegistry::Add(const CImage8* image)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    uint64_t identity = m_nNext++;
    m_images[identity] = image;
    return identity;
}

void CGrainRegistry::Remove(uint64_t identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_images.erase(identity);
}

int32_t CGrainRegistry::Contains(uint64_t identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_images.count(identity) ? 1 : 0;
}

CImage8* CGrainRegistry::CopyOf(uint64_t identity)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_images.find(identity);
    if (found == m_images.end() || !found->second)
        return nullptr;
    // The pixels are copied with the lock still held: a Remove from another thread, and the
    // deletion that follows it, has to wait until the copy is done.
    const CImage8* source = found->second;
    CImage8* copy = new (std::nothrow) CImage8(source->Width(), source->Height());
    if (!copy)
        return nullptr;
    if (!copy->IsValid() || CopyImage(copy, const_cast<CImage8*>(source)) != 0) {
        delete copy;
        return nullptr;
    }
    return copy;
}
