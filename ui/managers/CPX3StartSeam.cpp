#include <ui/managers/CPX3StartSeam.h>

#include <foundation/vCMemory.h>
#include <ui/managers/CPX3UIManager.h>

CUIManagerSeam* CPX3StartSeam::CreateUIManager()
{
    return PXNew<CPX3UIManager>();
}
