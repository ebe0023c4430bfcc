/*
 * Splits whole-stream reading in two, so that the caller can reject the measured size before
 * memory is grown for it.
 */
#include <foundation/WholeStreamRead.h>

#include <foundation/ResultCode.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCStream.h>

int32_t RewindAndMeasure(vCStream* stream, int64_t& size)
{
    if (int32_t result = stream->Rewind())
        return result;
    size = stream->GetSize();
    return size < 0 ? kResultEndOfData : kResultOK;
}

int32_t ReadIntoMemory(vCStream* stream, int32_t size, vCMemFile& memory)
{
    if (int32_t result = memory.Extend(size))
        return result;
    // A size of 0 succeeds without touching stream.
    return size > 0 ? stream->ReadExact(memory.Data(), size) : kResultOK;
}
