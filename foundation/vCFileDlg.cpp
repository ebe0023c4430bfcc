/*
 * Stands in for file dialogs by succeeding without reading or changing any argument.
 */
#include <foundation/vCFileDlg.h>

#include <foundation/ResultCode.h>

int32_t vCFileDlg::RunOpen(vCString& path, const vCFTypeList* filter)
{
    (void)path;
    (void)filter;
    (void)m_nWord1;
    (void)m_nWord2;
    return kResultOK;
}

int32_t vCFileDlg::RunSave(vCFPath& path, const vCFTypeList* filter)
{
    (void)path;
    (void)filter;
    // Success proves no choice, so callers must still test for an empty path.
    return kResultOK;
}
