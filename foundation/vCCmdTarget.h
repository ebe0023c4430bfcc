#pragma once

#include <foundation/vCBaseObject.h>

#include <cstdint>

// One word of a message after its id: the sender, a value or a pointer to a value or record. Messages
// carry pointers in these words, so they are pointer-sized.
using PXMsgWord = intptr_t;

// The base of every engine object that takes part in messaging. It gives the object a command hook
// (OnCommand, used by broadcasts), its own message handler (OnMessage), and four send operations that
// deliver a message to one of the two process-wide message targets: the UI target (the interface
// manager) and the backbone target (which owns the document and the canvas). A notification (Notify...)
// hands a value to the receiver (set flag 1: the receiver takes the value at data); a query (Query...)
// asks for one (set flag 0: the receiver writes its value where data points). The object on which a
// send is called is not passed on; a sender that must be known passes itself as sender.
// Threads: messages are sent and handled on the main thread. The target pointers are written during
// start-up and shut-down on the main thread; they are atomic so that a stray read elsewhere is not a
// data race, but no lock orders a send against a change of target.
// Ownership: the targets are plain pointers to objects owned elsewhere (the application object).
class vCCmdTarget : public vCBaseObject {
public:
    vCCmdTarget() = default;
    virtual ~vCCmdTarget() = default;

    // The command hook through which broadcasts reach the object; non-zero when handled.
    virtual int32_t OnCommand(uint32_t id, PXMsgWord a, PXMsgWord b, PXMsgWord c);

    // Send to the UI target or the backbone target; 0 when that target is not set. Nobody overrides them.
    virtual int32_t NotifyUI(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
    virtual int32_t NotifyBackbone(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
    virtual int32_t QueryUI(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
    virtual int32_t QueryBackbone(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);

    // The object's message handler; set is 1 for a notification and 0 for a query. The base answers 0.
    virtual int32_t OnMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra, int32_t set);
};

// The two global message targets; null clears. Start-up stores the interface manager and the backbone;
// the application's destructor and a window whose root widget is the UI target clear the UI target.
// Process-wide by design: one interface and one backbone serve the whole program, whatever the number
// of canvases or windows (what a canvas needs of the backbone reaches it through its own host).
void SetUITarget(vCCmdTarget* target);
void SetBackboneTarget(vCCmdTarget* target);
vCCmdTarget* GetUITarget();
vCCmdTarget* GetBackboneTarget();

// vCCmdTarget::NotifyUI for code that is not itself a message target.
int32_t NotifyUITarget(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra);
