/*
 * Reads scale, image pool and heartbeat from the global application and copes with its absence:
 * the scale is then 1, the pool null, the request dropped. FetchStyleImage relies on the first
 * two: the pool is asked by id, and only a miss loads the resource, picks the drawing for the
 * scale and gives it to the pool.
 */
#include <ui/panels/PaneResources.h>

#include <app/CAppBase.h>
#include <foundation/CResourcePool.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImage.h>
#include <imaging/CImageBase.h>

float ScreenScale()
{
    vCAppServices* app = GetGlobalApp();
    const float scale = app ? app->GetScreenScale() : 1.0f;
    // A NaN scale also ends as 1, since it fails the comparison.
    return scale > 0.0f ? scale : 1.0f;
}

CResourcePool* ImagePool()
{
    vCAppServices* app = GetGlobalApp();
    return app ? app->GetResourcePool(CImageBase::kImagePool) : nullptr;
}

CImage* FetchStyleImage(uint32_t id)
{
    CResourcePool* pool = ImagePool();
    if (!pool)
        return nullptr;
    if (auto* kept = dynamic_cast<CImage*>(pool->FindByID(id)))
        return kept;
    CImage* image = CImage::CreateFromRes(id);
    if (!image)
        return nullptr;
    // A screen of scale 2 takes the drawing at twice the size: the chunk named like the id's, "@2x".
    if (ScreenScale() >= 2.0f) {
        vCString doubled = image->GetName();
        if (doubled.AppendChars(u"@2x") == kResultOK) {
            if (CImage* two = CImage::CreateFromResByName(doubled)) {
                PXDelete(image);
                image = two;
            }
        }
    }
    // Must come before Add: FindByID looks for this id next time, and the doubled image was loaded
    // by name.
    image->SetID(id);
    if (pool->Add(image) != kResultOK) {
        PXDelete(image);
        return nullptr;
    }
    return image;
}

void AskForHeartbeat(double seconds)
{
    if (auto* app = dynamic_cast<CAppBase*>(GetGlobalApp()))
        app->RequestIdleIn(seconds);
}
