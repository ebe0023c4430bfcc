/*
 * Ties the shared list loading to one chunk type: both getters forward to Load with kType and
 * return its result unchanged.
 */
#include <widgets/vCImageList.h>

#include <foundation/vCMemory.h>

vCImageList::vCImageList()
{
    SetType(kType);
}

vCImageList::~vCImageList() = default;

int32_t vCImageList::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return Load(kType, id, nullptr, stream, index);
}

int32_t vCImageList::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    // The name travels by address with id 0; GetFromRes passes its id and a null name.
    return Load(kType, 0, &name, stream, index);
}

vCImageList* vCImageList::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return CreateLoadedByName<vCImageList>(name, stream, index);
}
