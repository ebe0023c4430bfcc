#include <document/PaintingDocumentWriter.h>

#include <foundation/ResultCode.h>

// FIXME: the writer's bodies follow; until then every entry answers 10 (not supported).
int32_t WritePaintingDocument(CPaintingDocumentHost*, CCanvas*, CProjectInfo*, uint32_t, vCStream*, uint32_t)
{
    return kResultBadFormat;
}

int32_t WriteOverlayObjectRecord(CDocumentOverlayObject*, vCStream*)
{
    return kResultBadFormat;
}

int32_t SavePaintingDocument(CPaintingDocumentHost*, CProjectInfo*, const CProjectInfo*, const SaveStreamWrapper&)
{
    return kResultBadFormat;
}
