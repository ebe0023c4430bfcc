#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/CAppStartSeam.h>
#include <app/CHCRApp.h>
#include <app/CUIManagerSeam.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCStringTable.h>
#include <host/HostRunLoop.h>
#include <platform/HandOver.h>
#include <resources/ResourceIds.h>

#include <chrono>

namespace {

void SleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

Pinxora_iPhoneAppDelegate::Pinxora_iPhoneAppDelegate(
    CHCRApp* app, host::RunLoop* mainLoop, VantorMainViewBase* mainViewController)
    : m_pApp(app)
    , m_pMainLoop(mainLoop)
    , m_pMainViewController(mainViewController)
{
}

Pinxora_iPhoneAppDelegate::~Pinxora_iPhoneAppDelegate()
{
    StopIdleTimerThread();
}

bool Pinxora_iPhoneAppDelegate::DidFinishLaunching()
{
    SetMainViewController(m_pMainViewController);
    m_startUpResult = m_pApp->StartUp();
    StartIdleTimerThread();
    return true;
}

void Pinxora_iPhoneAppDelegate::DidEnterBackground()
{
    if (CUIManagerSeam* ui = m_pApp->GetUIManager())
        ui->ClearSettingsWrittenOnce();
    m_saveTerminationStateComplete = false;
    BackgroundSaveTerminationState();
}

void Pinxora_iPhoneAppDelegate::BackgroundSaveTerminationState()
{
    if (CUIManagerSeam* ui = m_pApp->GetUIManager(); ui && ui->HasSettingsStore()) {
        ui->ClearSettingsWrittenOnce();
        // Leaving for the background can only carry on: a failed write goes to the error log.
        if (int32_t r = ui->WriteSettingsFile(1))
            LogError(r, vCString(u"The settings could not be written."));
    }
    m_pApp->SaveRestartPainting();
    m_saveTerminationStateComplete = true;
}

int32_t Pinxora_iPhoneAppDelegate::WillTerminate()
{
    StopIdleTimerThread();
    m_pApp->SaveRestartPainting();
    const int32_t kept = m_pApp->GetRestartSaveResult();
    m_pApp->Quit();
    return kept;
}

bool Pinxora_iPhoneAppDelegate::OpenURL(const vCString& url)
{
    m_lastHandOverPath = vCString();
    m_lastHandOverMessage = vCString();
    m_lastHandOverRefusal = vCString();
    m_lastHandOverResult = kResultOK;
    const vCString source = handover::SourcePath(url);
    if (source.IsEmpty())
        return true;
    vCFolderRef documents;
    (void)GetDocumentsFolderPath(documents); // always 0: the folder's validity, checked below, tells
    vCString folder;
    if (documents.IsValid())
        documents.GetPath(folder);
    if (!folder.IsEmpty() && folder[folder.Length() - 1] != u'/')
        folder += vCString(u"/");
    vCString target;
    bool noSpace = false;
    if (int32_t r = handover::TakeIn(source, folder, target, &noSpace)) {
        RefuseHandOver(r, handover::DescribeRefusal(r, noSpace));
        return true;
    }
    m_lastHandOverPath = target;
    // FIXME: with the gallery showing, the gallery loads the painting in the background; until the phone
    // screens exist the painting is opened as the current one and the note is shown.
    m_lastHandOverMessage = handover::ComposeMessage(
        handover::ReadMessagePieces(*m_pApp->GetStringTable(), ResourceIds::kTextHandOverMessage),
        handover::BaseName(source), handover::BaseName(target));
    vCString title;
    vCStringTable::GetString(title, *m_pApp->GetStringTable(), ResourceIds::kTextHandOverTitle, 0);
    ShowMessageBox(m_lastHandOverMessage, title);
    if (CAppStartSeam* seam = m_pApp->GetStartSeam()) {
        // A painting that does not open leaves the open one as it was; the copy made of it opens to
        // nothing and goes again (the original is untouched).
        if (int32_t r = seam->OpenPainting(m_pApp, target, handover::BaseName(target))) {
            if (int32_t removed = DeletePathString(target))
                LogError(removed, vCString(u"The copy of a painting that did not open could not be removed."));
            else
                m_lastHandOverPath = vCString();
            RefuseHandOver(r, vCString(u"the painting could not be opened"));
        }
    }
    return true;
}

void Pinxora_iPhoneAppDelegate::RefuseHandOver(int32_t code, const vCString& why)
{
    m_lastHandOverResult = code;
    m_lastHandOverRefusal = why;
    vCString message(u"The painting handed over was not taken in: ");
    message += why;
    ReportFailure(code, message);
}

void Pinxora_iPhoneAppDelegate::StartIdleTimerThread()
{
    if (m_idleThread.joinable())
        StopIdleTimerThread();
    m_cancelled.store(false);
    m_pApp->SetIdleThreadRunning(1);
    m_idleThread = std::thread([this] { IdleTimerThread(); });
}

void Pinxora_iPhoneAppDelegate::StopIdleTimerThread()
{
    if (!m_idleThread.joinable())
        return;
    // The idle work stops first: a thread waiting for a pending idle call that the main thread (busy
    // here) cannot run leaves its wait on the cleared flag instead of holding the join for ever.
    m_cancelled.store(true);
    m_pApp->SetIdleThreadRunning(0);
    m_idleThread.join();
}

void Pinxora_iPhoneAppDelegate::IdleTimerThread()
{
    using Clock = std::chrono::steady_clock;
    while (m_pApp->IsIdleThreadRunning()) {
        const auto deadline = Clock::now() + std::chrono::duration<double>(kIdlePeriod);
        bool stop = false;
        // The deadline wait.
        for (;;) {
            if (!m_pApp->IsIdleThreadRunning()) {
                stop = true;
                break;
            }
            if (Clock::now() > deadline)
                break;
            if (m_cancelled.load())
                m_pApp->SetIdleThreadRunning(0);
            SleepSeconds(kDeadlineStep);
        }
        if (stop)
            break;
        // The pending wait: at most one idle call is queued at a time.
        while (m_pApp->IsIdleThreadRunning() && m_pApp->IsIdleCallPending())
            SleepSeconds(kPendingStep);
        if (!m_pApp->IsIdleThreadRunning())
            break;
        m_pApp->SetIdleCallPending(1);
        CHCRApp* app = m_pApp;
        m_pMainLoop->Post([app] {
            // Nobody waits for the idle tick's answer: a failure goes to the error hook, as the window's
            // own entry points do with theirs.
            if (int32_t r = app->OnIdle(0))
                ReportErrorCode(r);
            app->SetIdleCallPending(0);
        });
    }
}
