#include <app/CHCRApp.h>

#include <app/CUIManagerHost.h>
#include <app/CWindowBase.h>
#include <foundation/ErrorHooks.h>
#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <widgets/CTextList.h>

namespace {

constexpr const char16_t* kImmutableStringsPath = u"Resources:Languages:ImmutableStrings.vsf";
constexpr const char16_t* kVersionStringsPath = u"Resources:version.vsf";
constexpr const char16_t* kLanguagesFolderPath = u"Resources:Languages";
constexpr const char16_t* kLanguageNameKey = u"PX3_StringFileLanguage";

constexpr const char16_t* kImmutableStringsFailed
    = u"Pinxora failed to load in the ImmutableStrings resource file, you may need to reinstall the application.";
constexpr const char16_t* kVersionStringsFailed
    = u"Pinxora failed to load in the Version resource file, you may need to reinstall the application.";
constexpr const char16_t* kLanguagesFolderFailed = u"Pinxora couldn't access the 'Languages' folder in your "
                                                   u"Resources, you may need to reinstall the application.";
constexpr const char16_t* kNoLanguagesFound = u"Pinxora couldn't find any languages in your 'Languages' folder, "
                                              u"you may need to reinstall the application.";
// Around the language choice file's name when the language's own text is missing.
constexpr const char16_t* kLanguageChoiceUnreadBefore = u"The language choice in ";
constexpr const char16_t* kLanguageChoiceUnreadAfter = u" could not be read; the program's own language is used.";

bool IsUnchosen(const vCString& code)
{
    return code.IsEmpty() || code == vCString(u"?");
}

// The name equal to text ignoring case, or null.
const vCString* FindNoCase(const vCArray<vCString>& names, const vCString& text)
{
    for (const vCString& name : names) {
        if (name.CompareNoCase(text) == 0)
            return &name;
    }
    return nullptr;
}

} // namespace

CHCRApp::CHCRApp()
{
    m_appCode = kAppCode;
    m_resourceFolderName = u"Resources";
}

CHCRApp::~CHCRApp()
{
    if (GetErrorHookHost() == &m_errorReporter)
        SetErrorHookHost(nullptr);
    SetBackbone(nullptr);
    SetUIManager(nullptr);
    SetUITarget(nullptr);
    DeleteLanguageFolders();
    m_tempFolder.Clear();
    m_languageCode.Free();
}

void CHCRApp::DeleteLanguageFolders()
{
    for (vCFolderRef* folder : m_languageFolders)
        PXDelete(folder);
    m_languageFolders.Truncate(0);
}

bool CHCRApp::IsMissingText(const vCString& text)
{
    return text.Length() >= 2 && text[0] == u'%' && text[1] == u'%';
}

int32_t CHCRApp::BroadcastMessage(uint32_t id, PXMsgWord sender, PXMsgWord data, PXMsgWord extra)
{
    if (!GetMainWindow())
        return kResultOK;
    return CApp::BroadcastMessage(id, sender, data, extra);
}

int32_t CHCRApp::OnIdle(PXMsgWord arg)
{
    if (!IsRunning() && m_pBackbone)
        m_pBackbone->AnswerPostedMessages();
    return CApp::OnIdle(arg);
}

int32_t CHCRApp::OnAppIdle()
{
    return m_pBackbone ? m_pBackbone->DoIdleWork() : 0;
}

void CHCRApp::SetBackbone(CBackboneBase* backbone)
{
    if (backbone == m_pBackbone)
        return;
    CBackboneBase* old = m_pBackbone;
    m_pBackbone = backbone;
    // No message may reach the backbone that goes.
    if (old && GetBackboneTarget() == old)
        SetBackboneTarget(nullptr);
    PXDelete(old);
}

void CHCRApp::LogFailure(int32_t code, const vCString& message)
{
    LogError(code, message);
}

void CHCRApp::GetInterfaceText(uint32_t id, vCString& out)
{
    if (m_pUIManager)
        m_pUIManager->GetCommandText(id, out);
    else
        out = vCStringTable::kErrorText;
}

int32_t CHCRApp::GetCachesFolder(vCFolderRef& folder)
{
    // The caches folder of this system is the application's own already; it is created when missing.
    (void)GetCachesFolderPath(folder); // always 0: the folder's validity, checked below, tells
    return folder.IsValid() ? kResultOK : kResultCreateFailure;
}

int32_t CHCRApp::InitResources()
{
    m_resourceFileName = u"system_iPad.vrf";

    vCFile immutable;
    int32_t result = vCFile::OpenAppRelative(&immutable, vCString(kImmutableStringsPath), vCFile::kModeRead, 0);
    if (result == kResultOK)
        result = m_stringTable.ReadFromStream(&immutable, 0);
    (void)immutable.Close(); // read only: closing has nothing left to lose
    if (result) {
        LogFailure(kResultEndOfData, vCString(kImmutableStringsFailed));
        return kResultCreateFailure;
    }

    if (ChooseLanguage())
        return kResultCreateFailure;
    const int32_t base = CApp::InitResources();
    // Told once the chosen language's texts are loaded, so the painter reads it in that language.
    TellUnreadLanguageChoice();
    if (base)
        return base;

    if (m_stringTable.LoadFromFile(vCString(kVersionStringsPath), 1)) {
        LogFailure(kResultEndOfData, vCString(kVersionStringsFailed));
        return kResultCreateFailure;
    }
    return kResultOK;
}

bool CHCRApp::LanguageChoicePath(vCFRef& path)
{
    vCString fileName;
    vCStringTable::GetString(fileName, m_stringTable, kTextLanguageChoiceFile, 0);
    if (IsMissingText(fileName))
        return false;
    vCFolderRef caches;
    if (GetCachesFolder(caches) != kResultOK)
        return false;
    caches.MakeFileRef(fileName, path);
    return true;
}

vCString CHCRApp::ReadStoredLanguage()
{
    vCFRef path;
    if (!LanguageChoicePath(path) || !FileRefExists(path))
        return vCString();
    vCFile file;
    vCString code;
    if (file.Open(&path, vCFile::kModeRead) != kResultOK || file.ReadString(code) != kResultOK) {
        path.GetPath(m_unreadLanguageFile);
        return vCString();
    }
    // The string reader keeps the line break that ends the stored line; it is not part of the code.
    code.TrimRight(vCString(u"\r\n"));
    return code;
}

void CHCRApp::TellUnreadLanguageChoice()
{
    if (m_unreadLanguageFile.IsEmpty())
        return;
    // The text's two fields go around the file's name; without the text the name alone is told.
    vCString before;
    vCString after;
    vCStringTable::GetString(before, m_stringTable, ResourceIds::kTextLanguageChoiceUnread, 0);
    vCStringTable::GetString(after, m_stringTable, ResourceIds::kTextLanguageChoiceUnread, 1);
    if (IsMissingText(before) || IsMissingText(after)) {
        before = kLanguageChoiceUnreadBefore;
        after = kLanguageChoiceUnreadAfter;
    }
    vCString message = vCString::Concat(before, m_unreadLanguageFile);
    message += after;
    m_unreadLanguageFile.Free();
    ReportFailure(kResultEndOfData, message);
}

int32_t CHCRApp::ChooseLanguage()
{
    vCString stringFileName;
    vCStringTable::GetString(stringFileName, m_stringTable, kTextLanguageStringFile, 0);
    if (IsMissingText(stringFileName))
        return kResultBadArgument;

    vCFolderRef languages;
    if (int32_t result = languages.SetFromAppRelative(vCString(kLanguagesFolderPath), 0))
        return result;
    if (!FolderRefExists(languages) && languages.Create() != kResultOK) {
        LogFailure(kResultCreateFailure, vCString(kLanguagesFolderFailed));
        return kResultCreateFailure;
    }
    // The list is filled once: a second choice starts from the folders as they are now.
    DeleteLanguageFolders();
    if (int32_t result = languages.List(nullptr, &m_languageFolders)) {
        LogFailure(result, vCString(kLanguagesFolderFailed));
        return result;
    }
    if (m_languageFolders.GetCount() == 0) {
        LogFailure(kResultCreateFailure, vCString(kNoLanguagesFound));
        return kResultOK;
    }

    const vCString stored = ReadStoredLanguage();
    vCString code = stored;
    if (IsUnchosen(code)) {
        const char16_t* systemCode = LanguageCodeFor(GetSystemLanguage());
        code = systemCode ? vCString(systemCode) : vCString();
    }
    if (IsUnchosen(code))
        code = u"EN";

    // English when there is such a folder, else the first folder's name in upper case.
    vCArray<vCString> names;
    for (vCFolderRef* folder : m_languageFolders) {
        vCString name;
        folder->GetName(name);
        if (names.Add(name) != kResultOK)
            return kResultOutOfMemory;
    }
    vCString fallback;
    if (const vCString* english = FindNoCase(names, vCString(u"EN"))) {
        fallback = *english;
    } else if (names.GetCount() > 0) {
        fallback = names[0];
        fallback.MakeUpper();
    }
    // The code is kept when a folder matches it ignoring case, else the fallback is used. Either way
    // the folder's own spelling is what is stored: folder names are compared exactly by this system's
    // file system, and the code names the language folder and its string file.
    const vCString* match = FindNoCase(names, code);
    if (!match)
        match = FindNoCase(names, fallback);
    // A stored choice of no language the bundle has is passed over like an unreadable one.
    vCFRef storedPath;
    if (!IsUnchosen(stored) && !FindNoCase(names, stored) && LanguageChoicePath(storedPath))
        storedPath.GetPath(m_unreadLanguageFile);
    m_languageCode = match ? *match : fallback;

    vCString fileName(u"Languages:");
    fileName += m_languageCode;
    fileName += vCString(u":");
    fileName += stringFileName;
    m_stringFileName = fileName;
    return kResultOK;
}

int32_t CHCRApp::GetLanguageFolder(vCFolderRef* folder)
{
    if (!folder || m_languageCode.IsEmpty())
        return kResultBadArgument;
    vCString path(kLanguagesFolderPath);
    path += vCString(u":");
    path += m_languageCode;
    if (int32_t result = folder->SetFromAppRelative(path, 0))
        return result;
    return FolderRefExists(*folder) ? kResultOK : kResultCreateFailure;
}

int32_t CHCRApp::BuildLanguageList(CTextList* list)
{
    if (!list)
        return kResultBadArgument;
    list->RemoveAll();
    vCString stringFileName;
    vCStringTable::GetString(stringFileName, m_stringTable, kTextLanguageStringFile, 0);
    if (IsMissingText(stringFileName))
        return kResultBadArgument;

    vCString autoDetect;
    GetInterfaceText(kTextAutoDetectLanguage, autoDetect);
    if (!IsMissingText(autoDetect)) {
        if (int32_t result = list->AddEntry(autoDetect, static_cast<int32_t>(kTextAutoDetectLanguage)))
            return result;
    }

    bool firstLanguage = true;
    for (int32_t i = 0; i < m_languageFolders.GetCount(); ++i) {
        vCString path;
        m_languageFolders[i]->GetPath(path);
        path += stringFileName;
        vCFile file;
        if (file.Open(path, vCFile::kModeRead) != kResultOK)
            continue;
        vCString displayName;
        vCStringTable::LookupKeyInStream(displayName, &file, vCString(kLanguageNameKey), 0);
        (void)file.Close(); // read only: closing has nothing left to lose
        if (IsMissingText(displayName))
            continue;
        if (firstLanguage && list->GetCount() > 0) {
            vCString separator;
            GetInterfaceText(kTextLanguageSeparator, separator);
            if (int32_t result = list->AddEntry(separator, static_cast<int32_t>(kTextLanguageSeparator)))
                return result;
        }
        firstLanguage = false;
        if (int32_t result = list->AddEntry(displayName, i))
            return result;
    }
    return kResultOK;
}
