#include <document/PaintingDocumentReader.h>

#include <foundation/ResultCode.h>

// FIXME: the reader's bodies follow; until then every entry answers 10 (not supported).
int32_t OpenPaintingDocument(CPaintingDocumentHost*, CProjectInfo*, const CProjectInfo*)
{
    return kResultBadFormat;
}

int32_t LoadPaintingDocument(CPaintingDocumentHost*, CProjectInfo*, const CProjectInfo*)
{
    return kResultBadFormat;
}

int32_t ReadPaintingStream(CPaintingDocumentHost*, vCStream*, int64_t, const vCString&, CProjectInfo*, CCanvas*)
{
    return kResultBadFormat;
}

int32_t ReadPaintingChunk(CPaintingDocumentHost*, vCStream*, uint32_t, int64_t, CProjectInfo*, CCanvas*, vCProgress*)
{
    return kResultBadFormat;
}

int32_t ImportLegacyChunk(CPaintingDocumentHost*, vCStream*, uint32_t, int64_t, CProjectInfo*)
{
    return kResultBadFormat;
}

int32_t LoadPaintingForScript(CPaintingDocumentHost*, vCStream*, int64_t, float, CProjectInfo*, CCanvas*)
{
    return kResultBadFormat;
}
