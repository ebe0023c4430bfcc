/*
 * Binds the shared list loader to the 8-bit chunk type and adds a lookup through pool 0, so
 * repeated requests for an id can reuse one list.
 */
#include <widgets/vCImageList8.h>

#include <foundation/CResourcePool.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>

vCImageList8::vCImageList8()
{
    SetType(kType);
}

vCImageList8::~vCImageList8() = default;

int32_t vCImageList8::GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    return Load(kType, id, nullptr, stream, index);
}

int32_t vCImageList8::GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return Load(kType, 0, &name, stream, index);
}

vCImageList8* vCImageList8::CreateFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index)
{
    return CreateLoadedByName<vCImageList8>(name, stream, index);
}

vCImageList8* vCImageList8::FindOrLoadFromRes(uint32_t id, vCStream* stream, const vCResIndex* index)
{
    vCAppServices* app = GetGlobalApp();
    if (!app)
        return nullptr;
    // Pool 0 holds text lists too: only an 8-bit image list answers.
    if (auto* found = dynamic_cast<vCImageList8*>(app->FindResource(0, id)))
        return found;
    CResourcePool* pool = app->GetResourcePool(0);
    vCImageList8* list = PXNew<vCImageList8>();
    if (!list)
        return nullptr;
    // Evaluated left to right: a nonzero load result ends the test before Add runs, so a list that
    // failed to load never enters the pool.
    if (list->GetFromRes(id, stream, index) || !pool || pool->Add(list)) {
        PXDelete(list);
        return nullptr;
    }
    // This pointer was just added to the pool, unlike the caller-owned one from
    // CreateFromResByName.
    return list;
}
