#include <ui/managers/CPX3UIBaseObject.h>

#include <app/CHCRApp.h>
#include <foundation/vCAppServices.h>
#include <ui/managers/CPX3UIManager.h>

namespace {

CPX3UIManager* ApplicationManager()
{
    auto* app = dynamic_cast<CHCRApp*>(GetGlobalApp());
    return app ? dynamic_cast<CPX3UIManager*>(app->GetUIManager()) : nullptr;
}

} // namespace

CPX3UIBaseObject::CPX3UIBaseObject()
{
    Register(ApplicationManager());
}

CPX3UIBaseObject::CPX3UIBaseObject(CPX3UIManager* manager)
{
    Register(manager);
}

void CPX3UIBaseObject::Register(CPX3UIManager* manager)
{
    // A registration that could not grow the list leaves the object unheard; it still knows its
    // manager, so that it unregisters (which finds nothing) and can reach the manager's services.
    if (manager)
        (void)manager->RegisterUIObject(this);
    m_pManager = manager;
}

CPX3UIBaseObject::~CPX3UIBaseObject()
{
    // The manager the object registered with, not whichever the application holds now: a replaced
    // manager would otherwise keep a pointer to a dead object. Unregistering a registered object
    // cannot fail.
    if (m_pManager)
        (void)m_pManager->UnregisterUIObject(this);
    m_pManager = nullptr;
}

int32_t CPX3UIBaseObject::OnMessage(uint32_t, PXMsgWord, PXMsgWord, PXMsgWord, int32_t)
{
    return 0;
}
