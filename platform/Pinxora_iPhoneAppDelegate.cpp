/*
 * Ties the program's start, loss of focus, end and incoming paintings to the application object.
 * Long work takes one of two paths: with a job runner the work function runs as a job and its
 * answer comes back to a second function, without one both run at once in the same call. An
 * incoming painting is first copied into the documents folder, then loaded by the gallery or
 * opened through the start host, and both ways end in HandOverOpened. The last hand-over's path,
 * note, result and refusal are kept in members that each new OpenURL resets.
 */
#include <platform/Pinxora_iPhoneAppDelegate.h>

#include <app/CAppStartHost.h>
#include <app/CHCRApp.h>
#include <app/CUIManagerHost.h>
#include <app/VantorMainViewBase.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCStringTable.h>
#include <host/HostRunLoop.h>
#include <platform/HandOver.h>
#include <resources/ResourceIds.h>

Pinxora_iPhoneAppDelegate::Pinxora_iPhoneAppDelegate(
    CHCRApp* app, host::RunLoop* mainLoop, VantorMainViewBase* mainViewController)
    : m_pApp(app)
    , m_pMainViewController(mainViewController)
    , m_idle(app, mainLoop)
{
}

Pinxora_iPhoneAppDelegate::~Pinxora_iPhoneAppDelegate()
{
    // WillTerminate stops the idle calls as well, so stopping may happen twice, and the
    // application object must still exist here because its idle flag is cleared.
    StopIdleCalls();
}

bool Pinxora_iPhoneAppDelegate::DidFinishLaunching()
{
    // The controller is recorded before StartUp so that engine code asking for the main view
    // during the start can find it. The idle calls start whatever StartUp answered.
    SetMainViewController(m_pMainViewController);
    m_startUpResult = m_pApp->StartUp();
    StartIdleCalls();
    return true;
}

void Pinxora_iPhoneAppDelegate::DidEnterBackground()
{
    if (CUIManagerHost* ui = m_pApp->GetUIManager())
        ui->ClearSettingsWrittenOnce();
    m_saveTerminationStateComplete = false;
    BackgroundSaveTerminationState();
}

void Pinxora_iPhoneAppDelegate::BackgroundSaveTerminationState()
{
    if (CUIManagerHost* ui = m_pApp->GetUIManager(); ui && ui->HasSettingsStore()) {
        ui->ClearSettingsWrittenOnce();
        // Leaving for the background can only carry on: a failed write goes to the error log.
        if (int32_t r = ui->WriteSettingsFile(1))
            LogError(r, vCString(u"The settings could not be written."));
    }
    vCString path;
    // Without a runner the test ends at its first half and PrepareRestartSave is not called;
    // SaveRestartPainting then does the whole save. With a runner, a false answer means there is
    // nothing to write.
    if (!m_jobs || !m_pApp->PrepareRestartSave(path)) {
        // Nothing to save, or no jobs: at once.
        if (!m_jobs)
            m_pApp->SaveRestartPainting();
        m_saveTerminationStateComplete = true;
        return;
    }
    CHCRApp* app = m_pApp;
    // The save is split in three: prepared above on the calling thread, written by the job, and
    // finished in the second function. The job gets the path by value because it can outlast this
    // call; the second function uses this object, which must still exist then.
    m_jobs([app, path] { return app->WriteRestartPainting(path); },
        [this, app](int32_t result) {
            app->FinishRestartSave(result);
            m_saveTerminationStateComplete = true;
        });
}

int32_t Pinxora_iPhoneAppDelegate::WillTerminate()
{
    StopIdleCalls();
    m_pApp->SaveRestartPainting();
    // The result is fetched before Quit, while the application is still running.
    const int32_t kept = m_pApp->GetRestartSaveResult();
    m_pApp->Quit();
    return kept;
}

bool Pinxora_iPhoneAppDelegate::OpenURL(const vCString& url, std::function<void()> concluded)
{
    // Cleared first, so a URL that yields no path ends with result 0 and empty texts, not with
    // those of the previous hand-over.
    m_lastHandOverPath = vCString();
    m_lastHandOverMessage = vCString();
    m_lastHandOverRefusal = vCString();
    m_lastHandOverResult = kResultOK;
    auto conclude = [&concluded] {
        if (concluded)
            concluded();
    };
    const vCString source = handover::SourcePath(url);
    if (source.IsEmpty()) {
        conclude();
        return true;
    }
    vCFolderRef documents;
    (void)GetDocumentsFolderPath(documents); // always 0: the folder's validity, checked below, tells
    vCString folder;
    if (documents.IsValid())
        documents.GetPath(folder);
    // TakeIn joins folder and name as plain text, so the slash must be there. An empty folder
    // stays empty, which TakeIn answers with kResultNoFolder.
    if (!folder.IsEmpty() && folder[folder.Length() - 1] != u'/')
        folder += vCString(u"/");
    vCString target;
    bool noSpace = false;
    if (int32_t r = handover::TakeIn(source, folder, target, &noSpace)) {
        RefuseHandOver(r, handover::DescribeRefusal(r, noSpace));
        conclude();
        return true;
    }
    m_lastHandOverPath = target;
    // With the gallery showing, the gallery loads the painting itself and says how it went.
    int32_t loaded = kResultOK;
    // The gallery's true means it took the painting, not that the load succeeded; that is in
    // loaded. No note is composed on this path.
    if (m_gallery && m_gallery(handover::FileName(target), &loaded)) {
        HandOverOpened(loaded, target, false);
        conclude();
        return true;
    }
    m_lastHandOverMessage = handover::ComposeMessage(
        handover::ReadMessagePieces(*m_pApp->GetStringTable(), ResourceIds::kTextHandOverMessage),
        handover::BaseName(source), handover::BaseName(target));
    vCString title;
    vCStringTable::GetString(title, *m_pApp->GetStringTable(), ResourceIds::kTextHandOverTitle, 0);
    ShowMessageBox(m_lastHandOverMessage, title);
    // The callback moves into this function, which may run after OpenURL has returned, so conclude
    // must not be used from here on. The target is captured by value for the same reason.
    auto opened = [this, target, concluded = std::move(concluded)](int32_t result) {
        HandOverOpened(result, target, true);
        if (concluded)
            concluded();
    };
    CAppStartHost* startHost = m_pApp->GetStartHost();
    // With no start host nothing is opened, and the hand-over counts as successful: the copy and
    // its path stay.
    if (!startHost) {
        opened(kResultOK);
        return true;
    }
    // On a job's thread the backbone has the main thread's idle call run the open.
    auto open = [startHost, app = m_pApp, target] {
        return startHost->OpenPainting(app, target, handover::BaseName(target));
    };
    if (m_jobs)
        m_jobs(std::move(open), std::move(opened));
    else
        opened(open());
    return true;
}

void Pinxora_iPhoneAppDelegate::HandOverOpened(int32_t result, const vCString& target, bool tell)
{
    if (result == kResultOK)
        return;
    // A painting that does not open leaves the open one as it was; the copy made of it opens to nothing
    // and goes again (the original is untouched).
    if (int32_t removed = DeletePathString(target))
        LogError(removed, vCString(u"The copy of a painting that did not open could not be removed."));
    else if (m_lastHandOverPath == target)
        m_lastHandOverPath = vCString();
    const vCString why(u"the painting could not be opened");
    if (tell) {
        RefuseHandOver(result, why);
        return;
    }
    m_lastHandOverResult = result;
    m_lastHandOverRefusal = why;
}

void Pinxora_iPhoneAppDelegate::RefuseHandOver(int32_t code, const vCString& why)
{
    // The bare reason is kept apart from the full sentence, which is only reported.
    m_lastHandOverResult = code;
    m_lastHandOverRefusal = why;
    vCString message(u"The painting handed over was not taken in: ");
    message += why;
    ReportFailure(code, message);
}

void Pinxora_iPhoneAppDelegate::StartIdleCalls()
{
    m_idle.Start();
}

void Pinxora_iPhoneAppDelegate::StopIdleCalls()
{
    m_idle.Stop();
    m_pApp->SetIdleThreadRunning(0);
}
