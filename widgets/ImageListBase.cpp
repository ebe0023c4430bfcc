#include <widgets/ImageListBase.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/CImageBase.h>
#include <widgets/CText.h>

namespace {

CResourcePool* ImagePool()
{
    vCAppServices* app = GetGlobalApp();
    return app ? app->GetResourcePool(CImageBase::kImagePool) : nullptr;
}

// The smallest stored string: a NUL alone (two bytes).
constexpr int64_t kSmallestName = 2;

} // namespace

template<class Image> ImageListBase<Image>::~ImageListBase()
{
    // The own pool deletes the exclusive list's images; shared images stay in pool 1.
    m_images.Truncate(0);
    m_owned.DeleteAll();
}

template<class Image> Image* ImageListBase<Image>::GetAt(int32_t index) const
{
    return index >= 0 && index < m_images.GetCount() ? m_images[index] : nullptr;
}

template<class Image> Image* ImageListBase<Image>::FindPooled(const vCString& name)
{
    CResourcePool* pool = ImagePool();
    if (!pool)
        return nullptr;
    // Pool 1 holds both depths: a name alone could hand a 32-bit image to an 8-bit list.
    for (int32_t i = 0; i < pool->GetCount(); ++i) {
        vCResourceObject* object = pool->GetAt(i);
        if (object->GetName() == name) {
            if (Image* image = dynamic_cast<Image*>(object))
                return image;
        }
    }
    return nullptr;
}

template<class Image> int32_t ImageListBase<Image>::AddImage(Image* image)
{
    if (!image)
        return kResultBadArgument;
    if (!image->IsPooled()) {
        CResourcePool* pool = m_exclusive ? &m_owned : ImagePool();
        if (!pool)
            return kResultBadArgument;
        if (int32_t r = pool->Add(image))
            return r;
    }
    if (m_images.Add(image))
        return kResultOutOfMemory;
    return kResultOK;
}

template<class Image>
int32_t ImageListBase<Image>::Load(
    uint32_t type, uint32_t id, const vCString* name, vCStream* stream, const vCResIndex* index)
{
    LocatedChunk chunk;
    if (int32_t result = LocateTextResource(this, type, id, name, stream, index, chunk))
        return result;
    vCStream* in = chunk.stream;
    uint32_t exclusivity = 0;
    if (int32_t result = in->ReadULong(&exclusivity)) {
        LogError(kResultReadFailure, vCString(u"Error reading exclusivity"));
        return result;
    }
    m_exclusive = exclusivity != 0 ? 1 : 0;
    int32_t count = 0;
    if (int32_t result = in->ReadLong(&count)) {
        LogError(kResultReadFailure, vCString(u"Error reading number of entries"));
        return result;
    }
    // Every name is read before any image is loaded, because loading an image moves the stream. The
    // count comes from the file: it must fit in what the chunk still holds.
    if (count > 0 && static_cast<int64_t>(count) * kSmallestName > chunk.end - in->Tell())
        return kResultEndOfData;
    vCArray<vCString> names { -1 };
    for (int32_t i = 0; i < count; ++i) {
        vCString text;
        if (int32_t result = in->ReadString(text))
            return result;
        if (in->Tell() > chunk.end)
            return kResultEndOfData;
        if (text.Length() > 0)
            text.Delete(text.Length() - 1, 1);
        if (names.Add(text))
            return kResultOutOfMemory;
    }
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        const vCString& imageName = names[i];
        Image* image = m_exclusive ? nullptr : FindPooled(imageName);
        if (!image) {
            image = Image::CreateFromResByName(imageName, in, nullptr);
            if (!image) {
                LogError(kResultUnavailable, imageName);
                return kResultReadFailure;
            }
            // A new image goes to its owner's pool (pool 1 or the list's own) inside AddImage.
        }
        if (int32_t result = AddImage(image)) {
            if (!image->IsPooled())
                PXDelete(image);
            return result;
        }
    }
    return kResultOK;
}

template<class Image> int32_t ImageListBase<Image>::GetFromRes(uint32_t, vCStream*, const vCResIndex*)
{
    return kResultBadFormat;
}

template<class Image> int32_t ImageListBase<Image>::GetFromResByName(const vCString&, vCStream*, const vCResIndex*)
{
    return kResultBadFormat;
}

template class ImageListBase<CImage>;
template class ImageListBase<CImage8>;
