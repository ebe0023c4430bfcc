#pragma once

#include <foundation/CResourcePool.h>
#include <foundation/vCArray.h>
#include <foundation/vCMemory.h>
#include <foundation/vCResourceObject.h>

#include <cstdint>

class vCResIndex;
class vCStream;
class vCString;

// What the 32-bit and the 8-bit image lists share (vCImageList, vCImageList8): a resource naming a
// sequence of image resources and holding them loaded, with the entry a widget selected last.
// An exclusive list owns its images: it keeps them in a pool of its own, which marks them pooled (so a
// widget showing one never deletes it) and deletes them with the list. A shared list takes its images
// from the application's image pool (pool 1), where each image resource is loaded once; it deletes
// none. Pool 1 holds 32-bit images and 8-bit masks side by side, so a shared list only takes a pooled
// image of its own depth.
// Resource chunk ('imlt' or 'iml8'): u32 exclusivity (0 shared, else exclusive), i32 count, count
// stored strings (the resource names of the images, each losing its last character).
// Threads: main thread only. Ownership: see above; the list itself belongs to its creator, or to pool 0
// for the shared 8-bit lists of FindOrLoadFromRes.
template<class Image> class ImageListBase : public vCResourceObject {
public:
    ImageListBase() = default;
    ~ImageListBase() override;

    // Appends an image. A shared list first hands an image no pool owns to pool 1 (its result returned
    // on failure, nothing appended); an exclusive list hands it to its own pool. 0, 5 out of memory.
    [[nodiscard]] int32_t AddImage(Image* image);
    // Locates the list's chunk by id (or name) and loads its images (see the source). 0 or a result code;
    // images appended before a failure stay.
    [[nodiscard]] virtual int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    int32_t GetCount() const { return m_images.GetCount(); }
    // The image at index, or null outside 0..count - 1.
    Image* GetAt(int32_t index) const;
    int32_t GetCurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(int32_t index) { m_currentIndex = index; }
    int32_t IsExclusive() const { return m_exclusive; }

protected:
    [[nodiscard]] int32_t Load(
        uint32_t type, uint32_t id, const vCString* name, vCStream* stream, const vCResIndex* index);
    // A new List (the derived list class) loaded by name for the caller to own; null on any failure.
    template<class List>
    static List* CreateLoadedByName(const vCString& name, vCStream* stream, const vCResIndex* index)
    {
        List* list = PXNew<List>();
        if (list && list->GetFromResByName(name, stream, index)) {
            PXDelete(list);
            return nullptr;
        }
        return list;
    }
    // The image of that name and of this list's depth in pool 1, or null.
    static Image* FindPooled(const vCString& name);

    vCArray<Image*> m_images { -1 };
    int32_t m_currentIndex { 0 };
    int32_t m_exclusive { 1 };
    CResourcePool m_owned;
};
