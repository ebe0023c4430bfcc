#pragma once

#include <foundation/vCCmdTarget.h>

#include <cstdint>

// What the application object needs of the backbone, whose library lies above the application's: its
// share of every idle call and its destruction. The backbone itself is CHCRBackbone.
// Threads: main thread. Owned by the application object once handed over (CHCRApp::SetBackbone).
class CBackboneBase : public vCCmdTarget {
public:
    CBackboneBase() = default;
    ~CBackboneBase() override = default;
    CBackboneBase(const CBackboneBase&) = delete;
    CBackboneBase& operator=(const CBackboneBase&) = delete;

    // One idle call's work; a non-zero result ends the application's idle tick with it.
    [[nodiscard]] virtual int32_t DoIdleWork() = 0;
    // Answers the messages other threads posted and wait on (a background job's save, open or new
    // painting), on the main thread. For the idle calls made while the application is stopped, which do
    // no other engine work: the thread that stopped it may be waiting for those answers. Nothing here.
    virtual void AnswerPostedMessages() { }
};
