#pragma once

#include <foundation/ResultCode.h>
#include <foundation/vCGeometry.h>
#include <imaging/CImNavBase.h>
#include <imaging/CImageBase.h>

#include <algorithm>
#include <cstdint>

// The frame every image-level copy or resample shares: nothing for a missing, invalid or empty image;
// a compressed destination expanded first and compressed again after success; the work done through
// navigators locked over the area.
// Threads and ownership: as the navigators; the caller's images.
namespace WholeImageSteps {

// What the navigators cover: each whole image, or the top-left area both images hold.
enum class Area { Whole, Common };

// Runs compressed(destination navigator, source) for a compressed source, else navs(destination
// navigator, source navigator). 0 for a null, invalid or empty image (nothing done); 5 when a
// navigator cannot lock; else the step's result, or the recompression's after success.
template<typename NavsStep, typename CompressedStep>
int32_t Run(CImageBase* destination, CImageBase* source, Area area, NavsStep navs, CompressedStep compressed)
{
    if (!destination || !source || !destination->IsValid() || !source->IsValid())
        return kResultOK;
    if (destination->Width() <= 0 || destination->Height() <= 0 || source->Width() <= 0 || source->Height() <= 0)
        return kResultOK;

    const bool recompress = destination->IsCompressed();
    if (recompress) {
        if (int32_t result = destination->Decompress())
            return result;
    }
    const vCRect common { 0, 0, std::min(destination->Width(), source->Width()),
        std::min(destination->Height(), source->Height()) };
    const vCRect* rect = area == Area::Common ? &common : nullptr;
    {
        CImNavBase to(destination, rect);
        if (!to.IsLocked())
            return kResultOutOfMemory;
        int32_t result = kResultOK;
        if (source->IsCompressed()) {
            result = compressed(&to, source);
        } else {
            CImNavBase from(source, rect);
            if (!from.IsLocked())
                return kResultOutOfMemory;
            result = navs(&to, &from);
        }
        if (result != kResultOK)
            return result;
    }
    return recompress ? destination->Compress() : kResultOK;
}

} // namespace WholeImageSteps
