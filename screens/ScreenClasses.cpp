#include <screens/ScreenClasses.h>

#include <screens/PXiPhone_AlphaButton.h>
#include <screens/PXiPhone_ColourPod.h>
#include <screens/PXiPhone_GestureSizingProxy.h>
#include <screens/PXiPhone_ToolPod.h>

#include <foundation/ResultCode.h>
#include <ui/views/CViewLayout.h>
#include <widgets/CWidgetFactory.h>

namespace {

template<typename T> CWidget* Create(const vCString& name, vCStream* stream)
{
    return NewWidgetFromResByName<T>(name, stream, nullptr);
}

} // namespace

int32_t RegisterScreenClasses()
{
    if (int32_t result = RegisterViewClasses())
        return result;
    struct Entry {
        uint32_t type;
        WidgetCreateByNameProc create;
    };
    const Entry entries[] = {
        { PXiPhone_AlphaButton::kType, &Create<PXiPhone_AlphaButton> },
        { PXiPhone_ToolPod::kType, &Create<PXiPhone_ToolPod> },
        { PXiPhone_ColourPod::kType, &Create<PXiPhone_ColourPod> },
        { PXiPhone_GestureSizingProxy::kType, &Create<PXiPhone_GestureSizingProxy> },
    };
    for (const Entry& entry : entries) {
        if (int32_t result
            = RegisterWidgetClass(entry.type, entry.create, u"A view of the painting screen could not be made."))
            return result;
    }
    return kResultOK;
}
