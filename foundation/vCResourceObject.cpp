#include <foundation/vCResourceObject.h>

#include <foundation/CResourceFile.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCResIndex.h>
#include <foundation/vCStream.h>

#include <cstdio>
#include <cstdlib>

vCResourceObject::~vCResourceObject()
{
    // The pool clears the flag just before it deletes an object; a pooled object deleted by anyone else
    // would be deleted again by its pool.
    if (m_pooled) {
        std::fputs("vCResourceObject: a pooled resource object was deleted outside its pool; "
                   "remove it with CResourcePool::DeleteAt instead\n",
            stderr);
        std::abort();
    }
}

float vCResourceObject::GetFactor()
{
    return 0.7f;
}

int32_t vCResourceObject::LocateByID(uint32_t type, uint32_t id, vCStream* stream)
{
    if (!stream) {
        const vCResIndex* index = nullptr;
        if (int32_t result = ResolveResourceSource(stream, index))
            return result;
        if (int32_t result = SeekToIndexedByID(stream, index, id))
            return result;
    }
    return CResourceFile::LocateByID(stream, type, id, this);
}

int32_t vCResourceObject::LocateByName(uint32_t type, const vCString& name, vCStream* stream)
{
    if (!stream) {
        const vCResIndex* index = nullptr;
        if (int32_t result = ResolveResourceSource(stream, index))
            return result;
        if (int32_t result = SeekToIndexedByName(stream, index, name))
            return result;
    }
    return CResourceFile::LocateByName(stream, type, name, this);
}

int32_t vCResourceObject::ResolveResourceSource(vCStream*& stream, const vCResIndex*& index)
{
    vCAppServices* app = GetGlobalApp();
    CResourceFile* file = app ? app->GetResourceFile() : nullptr;
    // A stream of the caller's own is read as it is, with the caller's index.
    if (stream && (!file || stream != file->Stream()))
        return kResultOK;
    // Nothing can stand for the null stream: there is no application, or it keeps no resource file.
    if (!file)
        return kResultBadArgument;
    if (!file->Stream())
        return kResultNotOpen;
    stream = file->Stream();
    // An empty index would only send every lookup to a scan; the scan alone does the same.
    index = file->Index().GetCount() > 0 ? &file->Index() : nullptr;
    return kResultOK;
}

namespace {

int32_t SeekToOffset(vCStream* stream, int32_t offset)
{
    if (offset < 0 || stream->Tell() == offset)
        return kResultOK;
    return stream->Seek(offset);
}

} // namespace

int32_t vCResourceObject::SeekToIndexedByID(vCStream* stream, const vCResIndex* index, uint32_t id)
{
    if (!stream || !index)
        return kResultOK;
    return SeekToOffset(stream, index->FindOffsetByID(id));
}

int32_t vCResourceObject::SeekToIndexedByName(vCStream* stream, const vCResIndex* index, const vCString& name)
{
    if (!stream || !index)
        return kResultOK;
    return SeekToOffset(stream, index->FindOffsetByName(name));
}
