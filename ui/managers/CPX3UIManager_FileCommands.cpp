// The commands that move whole files and streams: saving the painting, opening a painting, importing
// an image as a new painting, exporting the image or one layer, the stream commands, and the answers
// of the layer prompts and of the question before a modified painting is replaced.
#include <ui/managers/CPX3UIManager.h>

#include <app/CHCRApp.h>
#include <canvas/CCanvas.h>
#include <canvas/CCanvasPresetInfo.h>
#include <canvas/CLayerManager.h>
#include <canvas/LayerMessages.h>
#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCFileTypeInfo.h>
#include <foundation/vCFolderRef.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3CanvasPresetManager.h>
#include <ui/managers/CPX3DialogSetup.h>
#include <ui/managers/CPX3DocumentJobs.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CScriptRecordHost.h>
#include <ui/managers/CommandTable.h>
#include <ui/managers/LayerChannelFiles.h>
#include <widgets/CBackdrop.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>

namespace {

PXMsgWord Word(const void* pointer)
{
    return reinterpret_cast<PXMsgWord>(pointer);
}

constexpr uint32_t kLocationPaintings = 0xFF004101u;
constexpr uint32_t kLocationImages = 0xFF00410Cu;
constexpr uint32_t kLocationPickers = 0xFF004107u;
constexpr uint32_t kLocationExports = 0xFF00410Eu;
constexpr int32_t kSmallestSide = 50;
// The resolution of a painting made from an image (the decoders keep none).
constexpr float kImportResolution = 72.0f;
constexpr int32_t kJpegQuality = 85;
// What was to happen after the save question (the answer's data).
constexpr PXMsgWord kAfterSaveOpen = 1;
constexpr PXMsgWord kAfterSaveImport = 3;

bool IsPaintingFile(const vCFPath& file)
{
    return file.GetRegisteredTypeID1() == kFileTypePainting;
}

vCString FileNameOf(const vCFPath& file)
{
    vCString name;
    file.GetFileName(name);
    return name;
}

vCString FullPathOf(const vCFPath& file)
{
    vCString path;
    file.GetFullPath(path);
    return path;
}

// The request's path set to a file: its full path and its file name.
void TakeFile(CProjectInfo& request, const vCFPath& file)
{
    request.sPath = FullPathOf(file);
    request.sName = FileNameOf(file);
}

// Whether the text is a decimal number (an integer or one with a fraction); its value in value.
bool ParseDecimal(const vCString& text, double* value)
{
    if (!text.IsInteger() && !text.IsNumber())
        return false;
    const std::string utf8 = text.ToUTF8();
    const char* first = utf8.data();
    const char* last = utf8.data() + utf8.size();
    if (first != last && *first == '+')
        ++first;
    const auto parsed = std::from_chars(first, last, *value);
    return parsed.ec == std::errc() && parsed.ptr == last && std::isfinite(*value);
}

} // namespace

// --- Choosing files. ---

int32_t CPX3UIManager::ChooseFile(
    uint32_t location, int32_t open, const vCString& name, vCFRef* file, std::function<void()> again)
{
    if (!m_managers.fileLocations)
        return kResultBadFormat;
    // The choice starts in the location's folder, which a first export or import has yet to make; one
    // that cannot be made is the chooser's failure to report.
    vCFolderRef folder;
    (void)ResolveContentFolder(location, &folder, 1);
    // A location without a start folder of its own (images to import or export) starts in the exports
    // folder until the painter has chosen in it.
    vCFolderRef start;
    if (!m_managers.fileLocations->GetRememberedFolder(location)
        && (GetDefaultLocationFolder(location, &start) != kResultOK || !start.IsValid())) {
        vCFolderRef exports;
        if (ResolveContentFolder(kLocationExports, &exports, 1) == kResultOK) {
            if (vCFRef* inside = exports.NewFileRefForName(vCString(u"file"))) {
                (void)m_managers.fileLocations->RememberLocationFolder(location, inside); // else the choice fails, told
                PXDelete(inside);
            }
        }
    }
    return m_managers.fileLocations->ChooseContentFile(location, open, file, name, 0, std::move(again));
}

int32_t CPX3UIManager::TellFailure(uint32_t text, int32_t code) const
{
    // A cancelled choice stays silent.
    if (code != kResultOK && code != kResultNotFound)
        ReportFailure(code, AppText(text));
    return kResultOK;
}

int32_t CPX3UIManager::ConfineGivenFile(const vCFRef& given, vCFRef* confined) const
{
    // A file named by a script, a recording or a document may only lie in the program's own folders:
    // its content, the paintings and the exports.
    vCFolderRef content;
    vCFolderRef paintings;
    vCFolderRef exports;
    vCArray<vCFolderRef*> allowed;
    if (GetAppCachesFolder(&content) == kResultOK)
        (void)allowed.Add(&content); // a folder that cannot be listed allows nothing
    if (ResolveContentFolder(kLocationPaintings, &paintings, 0) == kResultOK)
        (void)allowed.Add(&paintings); // as above
    if (ResolveContentFolder(kLocationExports, &exports, 0) == kResultOK)
        (void)allowed.Add(&exports); // as above
    if (confined->SetFromPathWithin(FullPathOf(given), allowed) != kResultOK) {
        ReportFailure(kResultBadArgument, AppText(ResourceIds::kTextPathRefused));
        return kResultBadArgument;
    }
    return kResultOK;
}

int32_t CPX3UIManager::LoadSpecificFile(const vCFRef* file)
{
    if (!file)
        return OpenPaintingFile(nullptr, 0);
    vCFRef confined;
    if (ConfineGivenFile(*file, &confined) != kResultOK)
        return kResultOK; // refused and told
    return OpenPaintingFile(&confined, 0);
}

// --- Saving and opening. ---

int32_t CPX3UIManager::SavePainting(
    int32_t saveAs, const vCFRef* file, std::function<void()> afterChoice, DocumentWork work)
{
    const PXMsgWord self = Word(this);
    CProjectInfo* current = nullptr;
    const int32_t described = QueryBackbone(ResourceIds::kMsgDocumentInfo, self, Word(&current), 0);
    if (described != kResultOK && described != kResultNotFound)
        return TellFailure(ResourceIds::kTextSavedNothing, described);
    if (!current)
        return kResultBadArgument;
    CProjectInfo request = *current;
    request.pCanvasSettings = nullptr;
    if (file) {
        TakeFile(request, *file);
    } else if (!saveAs && !current->sPath.IsEmpty()) {
        // An in-place save writes only what changed since the last save: the backbone's modified flag
        // says whether there is anything.
        int32_t modified = 0;
        if (int32_t r = QueryBackbone(ResourceIds::kMsgModifiedFlag, self, Word(&modified), 0))
            return TellFailure(ResourceIds::kTextSavedNothing, r);
        if (!modified)
            return kResultOK;
    } else {
        vCFRef chosen;
        const int32_t r = ChooseFile(kLocationPaintings, 0, current->sName, &chosen, [this, saveAs, afterChoice, work] {
            (void)SavePainting(saveAs, nullptr, {}, work); // it tells its own failures
            if (afterChoice)
                afterChoice();
        });
        if (r != kResultOK)
            return TellFailure(ResourceIds::kTextSavedNothing, r);
        TakeFile(request, chosen);
    }
    if (work == DocumentWork::AsJob && m_pDocumentJobs) {
        auto job = std::make_shared<CProjectInfo>(request);
        m_pDocumentJobs->RunDocumentJob([this, job] { return SendSaveRequest(*job); },
            [this](int32_t r) {
                if (r != kResultOK)
                    (void)ReportSaveFailure(r); // told; always 0
            });
        return kResultOK;
    }
    if (int32_t r = SendSaveRequest(request))
        return ReportSaveFailure(r);
    return kResultOK;
}

int32_t CPX3UIManager::SendSaveRequest(const CProjectInfo& request)
{
    const PXMsgWord self = Word(this);
    // The request is the backbone's to read only; the messages take a pointer to one they may keep
    // for the length of the call.
    CProjectInfo copy = request;
    int32_t r = NotifyBackbone(ResourceIds::kMsgBackUp, self, Word(&copy), 0);
    if (r == kResultOK || r == kResultNotFound)
        r = NotifyBackbone(ResourceIds::kMsgSave, self, Word(&copy), 0);
    return r == kResultNotFound ? kResultOK : r;
}

int32_t CPX3UIManager::ReportSaveFailure(int32_t code)
{
    ReportFailure(code, AppText(ResourceIds::kTextSavedNothing));
    return kResultOK;
}

int32_t CPX3UIManager::IsPaintingModified(int32_t* modified)
{
    *modified = 0;
    return QueryBackbone(ResourceIds::kMsgModifiedFlag, Word(this), Word(modified), 0);
}

int32_t CPX3UIManager::AskToSaveFirst(PXMsgWord after)
{
    CPX3YesNoDialogSetup setup;
    setup.m_sText1 = AppText(ResourceIds::kTextSaveBeforeOpening);
    setup.m_sYes = AppText(ResourceIds::kTextSaveAnswer);
    setup.m_sNo = AppText(ResourceIds::kTextDontSaveAnswer);
    setup.m_nYesMessage = ResourceIds::kMsgSavePromptSave;
    setup.m_nNoMessage = ResourceIds::kMsgSavePromptDiscard;
    setup.m_nAnswerData = static_cast<int64_t>(after);
    // Nobody to ask: the remembered file waits, the painting stays as it is, and the painter is told.
    if (!m_prompts.host)
        return TellFailure(ResourceIds::kTextSavePromptFailed, kResultBadFormat);
    if (int32_t r = m_prompts.host->ShowYesNo(setup))
        return TellFailure(ResourceIds::kTextSavePromptFailed, r);
    return kResultOK;
}

int32_t CPX3UIManager::FileReplacingPainting(
    const vCFRef* file, int32_t force, PXMsgWord afterSave, uint32_t location, vCFRef* chosen)
{
    *chosen = vCFRef();
    int32_t modified = 0;
    if (int32_t r = IsPaintingModified(&modified))
        return r;
    if (modified && !force) {
        m_lastImportRef = file ? *file : vCFRef();
        return AskToSaveFirst(afterSave);
    }
    if (file) {
        *chosen = *file;
    } else if (m_lastImportRef.IsValid()) {
        *chosen = m_lastImportRef;
        m_lastImportRef = vCFRef();
    } else {
        vCFRef picked;
        // A later choice comes after any question about the modified painting was settled.
        const int32_t r = ChooseFile(location, 1, vCString(), &picked, [this, afterSave] {
            (void)(afterSave == kAfterSaveOpen ? OpenPaintingFile(nullptr, 1) : ImportFile(1, nullptr)); // told there
        });
        if (r != kResultOK)
            return TellFailure(ResourceIds::kTextFileNotChosen, r);
        *chosen = picked;
    }
    return kResultOK;
}

int32_t CPX3UIManager::OpenPaintingFile(const vCFRef* file, int32_t force)
{
    vCFRef chosen;
    if (const int32_t r = FileReplacingPainting(file, force, kAfterSaveOpen, kLocationPaintings, &chosen);
        !chosen.IsValid())
        return r;
    OpenChosenPainting(chosen, {});
    return kResultOK;
}

bool CPX3UIManager::IsDocumentJobRunning() const
{
    return m_pDocumentJobs && m_pDocumentJobs->RunningJobs() > 0;
}

void CPX3UIManager::OpenChosenPainting(const vCFRef& chosen, std::function<void(bool opened)> opened)
{
    auto request = std::make_shared<CProjectInfo>();
    request->sPath = FullPathOf(chosen);
    chosen.GetBaseName(request->sName);
    CHCRApp* app = App();
    if (app)
        app->HideCursor();
    // On the job's thread the backbone has the main thread's idle call run the open and answers here.
    auto work = [this, request] { return NotifyBackbone(ResourceIds::kMsgOpen, Word(this), Word(request.get()), 0); };
    auto completion = [this, app, opened = std::move(opened)](int32_t result) {
        if (app)
            app->ShowCursor();
        const bool done = TellOpenOutcome(result);
        if (opened)
            opened(done);
    };
    if (!m_pDocumentJobs) {
        completion(work());
        return;
    }
    m_pDocumentJobs->RunDocumentJob(std::move(work), std::move(completion));
}

bool CPX3UIManager::TellOpenOutcome(int32_t result)
{
    switch (result) {
    case kResultOK:
        if (m_pBackdrop)
            (void)m_pBackdrop->InvalidateFrame(1); // a failed redraw leaves a stale area the next draw repaints
        return true;
    case kResultNotFound:
        return false;
    case kResultNotOpen:
        ReportFailure(result, AppText(ResourceIds::kTextNotAPainting));
        return false;
    case kResultBadArgument:
        ReportFailure(kResultEndOfData, AppText(ResourceIds::kTextFileNotRead));
        return false;
    default:
        ReportFailure(result, AppText(ResourceIds::kTextFileNotRead));
        return false;
    }
}

int32_t CPX3UIManager::OnSavePromptAnswer(uint32_t id, PXMsgWord answer)
{
    if (id == ResourceIds::kMsgSavePromptWriteSettingsAgain) {
        m_settings.written = 0;
        return kResultOK;
    }
    const bool save = id == ResourceIds::kMsgSavePromptSave;
    if (answer == kAfterSaveOpen || answer == kAfterSaveImport) {
        if (save) {
            // A painting without a file is saved where the painter chooses; once chosen (and saved),
            // the answer is taken again and opens.
            if (int32_t r = SavePainting(0, nullptr, [this, id, answer] { (void)OnSavePromptAnswer(id, answer); }))
                return r;
            // A save that failed (told already), was cancelled or waits for a file leaves the painting
            // modified: nothing is opened over it.
            int32_t modified = 0;
            if (int32_t r = IsPaintingModified(&modified))
                return r;
            if (modified) {
                m_lastImportRef = vCFRef();
                return kResultOK;
            }
        }
        return answer == kAfterSaveOpen ? OpenPaintingFile(nullptr, 1) : ImportFile(1, nullptr);
    }
    return OnQuitPromptAnswer(save, answer);
}

// --- Import and export of the painting. ---

int32_t CPX3UIManager::ImportFile(int32_t force, const vCFRef* file)
{
    if (m_recording.GetRecorder()) {
        const CScriptRecordHost::State state = m_recording.GetRecorder()->GetState();
        if (state == CScriptRecordHost::State::Recording || state == CScriptRecordHost::State::Paused) {
            vCString text;
            GetCommandText(ResourceIds::kCmdFileImport, text);
            return ShowUnavailableNotice(text);
        }
    }
    vCFRef chosen;
    if (const int32_t r = FileReplacingPainting(file, force, kAfterSaveImport, kLocationImages, &chosen);
        !chosen.IsValid())
        return r;
    if (IsPaintingFile(chosen)) {
        // An imported painting counts as changed once it is open.
        OpenChosenPainting(chosen, [this](bool opened) {
            if (opened)
                (void)NotifyBackbone(ResourceIds::kMsgPaintingChanged, Word(this), 0, 0); // a notice: always 0
        });
        return kResultOK;
    }
    vCFile stream;
    if (int32_t r = stream.Open(&chosen, vCFile::kModeRead))
        return TellFailure(ResourceIds::kTextFileNotRead, r);
    CImage image;
    if (int32_t r = ReadImageFromStream(&stream, &image))
        return TellFailure(ResourceIds::kTextFileNotRead, r == kResultNotFound ? kResultEndOfData : r);
    (void)stream.Close(); // read only: nothing to lose
    return NewPaintingFromSettings(&image, FileNameOf(chosen), kImportResolution);
}

int32_t CPX3UIManager::NewPaintingFromSettings(CImage* image, const vCString& name, float resolution)
{
    if (!image)
        return kResultBadArgument;
    const PXMsgWord self = Word(this);
    CCanvasPresetInfo paper;
    constexpr PXMsgWord kCanvas = static_cast<PXMsgWord>(-1);
    (void)QueryBackbone(ResourceIds::kMsgPaperSettings, Word(&paper), kCanvas, kCanvas); // defaults stay
    paper.nOpacity = 0;
    CProjectInfo request;
    request.sName = name;
    request.nWidth = std::max(kSmallestSide, image->Width());
    request.nHeight = std::max(kSmallestSide, image->Height());
    request.fResolution = resolution;
    request.pCanvasSettings = &paper;
    (void)OnMessage(ResourceIds::kMsgCreatingDocument, self, 0, 0, 1); // the manager always answers 0
    int32_t r = NotifyBackbone(ResourceIds::kMsgNewPainting, self, Word(&request), 0);
    if (r == kResultOK)
        r = NotifyBackbone(ResourceIds::kMsgPlaceImage, self, Word(image), 0);
    if (r == kResultOK)
        r = NotifyBackbone(ResourceIds::kMsgLayerStackChanged, self, 1, 0);
    if (r == kResultOK && m_pBackdrop)
        (void)m_pBackdrop->InvalidateFrame(1); // a failed redraw leaves a stale area the next draw repaints
    return r;
}

int32_t CPX3UIManager::ExportImageFile()
{
    const PXMsgWord self = Word(this);
    CProjectInfo* current = nullptr;
    (void)QueryBackbone(ResourceIds::kMsgDocumentInfo, self, Word(&current), 0); // no name then
    vCFRef chosen;
    const int32_t chose = ChooseFile(kLocationImages, 0, current ? current->sName : vCString(), &chosen,
        [this] { (void)ExportImageFile(); }); // it tells its own failures
    if (chose != kResultOK)
        return TellFailure(ResourceIds::kTextExportFailed, chose);
    int32_t r = kResultOK;
    if (IsPaintingFile(chosen))
        r = SavePainting(0, &chosen);
    else
        r = NotifyBackbone(ResourceIds::kMsgExport, self, Word(&chosen), 0);
    if (r != kResultOK)
        return TellFailure(ResourceIds::kTextExportFailed, r);
    RecordExport(-1, chosen, 0);
    return kResultOK;
}

void CPX3UIManager::RecordExport(int32_t layer, const vCFRef& file, int32_t channels)
{
    if (CScriptRecordHost* recorder = m_recording.GetRecordingScript()) {
        vCString path;
        file.GetFullPath(path);
        recorder->RecordLayerExport(layer, path, channels);
    }
}

// --- Layer export. ---

int32_t CPX3UIManager::ExportLayerImage(int32_t layer, const vCFRef* file, int32_t toChannels)
{
    vCFRef target;
    if (file) {
        target = *file;
    } else {
        vCString name;
        LayerValueRecord record;
        record.nIndex = layer;
        record.value.p = &name;
        (void)QueryBackbone(ResourceIds::kMsgLayerName, Word(this), Word(&record), 0); // no name then
        const int32_t r = ChooseFile(kLocationImages, 0, name, &target, [this, layer, toChannels] {
            if (int32_t failed = ExportLayerImage(layer, nullptr, toChannels))
                ReportFailure(failed, AppText(ResourceIds::kTextExportFailed));
        });
        if (r == kResultNotFound)
            return kResultOK;
        if (r != kResultOK)
            return r == kResultBadFormat ? r : kResultEndOfData;
    }
    if (IsPaintingFile(target))
        return kResultBadArgument;
    int32_t quality = kJpegQuality;
    if (!toChannels)
        return ExportLayerColour(layer, target, &quality);
    return ExportLayerChannels(layer, target, &quality);
}

int32_t CPX3UIManager::WriteImageFile(CImageBase* image, const vCFRef& target, const int32_t* quality)
{
    vCFileTypeInfo type;
    if (int32_t r = GetFileTypeInfo(target.GetRegisteredTypeID1(), type))
        return r;
    // The file is written to a temporary one that replaces the target only when every byte was
    // written: a failure leaves nothing half written.
    vCFile stream;
    if (int32_t r = stream.Open(&target, vCFile::kModeWrite))
        return r;
    if (int32_t r = EncodeImageToStream(&stream, image, &type, quality)) {
        (void)stream.Abandon(); // the target keeps what it held
        return r;
    }
    return stream.Close();
}

int32_t CPX3UIManager::ExportLayerColour(int32_t layer, const vCFRef& target, const int32_t* quality)
{
    CCanvasLayerRenderRequest request;
    request.nLayerIndex = layer;
    if (int32_t r = NotifyBackbone(ResourceIds::kMsgRenderLayer, Word(this), Word(&request), 0))
        return r;
    std::unique_ptr<CImage, void (*)(CImage*)> image(request.pImage, [](CImage* p) { PXDelete(p); });
    if (!image || !image->HasBuffer()) {
        ReportFailure(kResultCreateFailure, AppText(ResourceIds::kTextLayerNoImage));
        return kResultOK;
    }
    if (int32_t r = WriteImageFile(image.get(), target, quality))
        return r;
    RecordExport(layer, target, 0);
    return kResultOK;
}

int32_t CPX3UIManager::ExportLayerChannels(int32_t layer, const vCFRef& target, const int32_t* quality)
{
    CImage colour;
    CImage8 bump;
    CImage8 shine;
    CImage8 reflect;
    CImageBase* images[4] = { &colour, &bump, &shine, &reflect };
    // The layer's own planes, unlit (the paper is not put behind them).
    LayerChannelImages planes { &colour, &bump, &shine, &reflect };
    LayerChannelRender record { layer, &planes, 0 };
    if (NotifyBackbone(ResourceIds::kMsgCanvasImage, Word(this), Word(&record), 0) != kResultOK)
        return kResultOK;
    for (CImageBase* image : images) {
        // The stack gave no channel images: nothing is written and the painter is told why.
        if (!image->HasBuffer()) {
            ReportFailure(kResultBadFormat, AppText(ResourceIds::kTextLayerNoImage));
            return kResultOK;
        }
    }
    vCString folder;
    vCString base;
    vCString extension;
    target.GetFolderPath(folder);
    target.GetBaseName(base);
    target.GetExtension(extension);
    vCFRef written[4];
    for (int32_t k = 0; k < 4; ++k) {
        vCString path = folder;
        path += base;
        (void)path.AppendChars(kLayerChannelSuffixes[k]);
        path += extension;
        int32_t r = written[k].SetFullPath(path);
        if (r == kResultOK)
            r = WriteImageFile(images[k], written[k], quality);
        if (r != kResultOK) {
            // The export is whole or absent: the files this export wrote go again.
            for (int32_t j = 0; j < k; ++j)
                (void)written[j].Delete();
            return r;
        }
    }
    RecordExport(layer, target, 1);
    return kResultOK;
}

// --- The layer prompts' answers. ---

int32_t CPX3UIManager::OnLayerPromptDone(uint32_t code, int32_t layer, const vCString& text)
{
    if (text.IsEmpty())
        return kResultOK;
    const PXMsgWord self = Word(this);
    if (code == kPromptLayerName) {
        vCString name = text;
        LayerValueRecord record;
        record.nIndex = layer;
        record.value.p = &name;
        return NotifyBackbone(ResourceIds::kMsgLayerName, self, Word(&record), 0);
    }
    if (code != kPromptLayerOpacity)
        return kResultOK;
    LayerValueRecord record;
    record.nIndex = layer;
    record.value.f = 0.0f;
    (void)QueryBackbone(ResourceIds::kMsgLayerOpacity, self, Word(&record), 0); // 0 when unanswered
    double entered = 0.0;
    if (!ParseDecimal(text, &entered))
        return kResultOK;
    const float opacity = static_cast<float>(std::clamp(entered / 100.0, 0.0, 1.0));
    if (opacity != record.value.f) {
        record.value.f = opacity;
        if (int32_t r = NotifyBackbone(ResourceIds::kMsgLayerOpacity, self, Word(&record), 0))
            return r;
    }
    if (m_pBackdrop)
        (void)m_pBackdrop->InvalidateFrame(1); // a failed redraw leaves a stale area the next draw repaints
    m_recording.RecordCommandLayerProp(
        ResourceIds::kParamSetSpecificLayerOpacity, static_cast<uint32_t>(layer), opacity);
    return kResultOK;
}

// --- Streams. ---

int32_t CPX3UIManager::LoadCustomPicker(vCStream* stream)
{
    if (stream)
        return OnMessage(ResourceIds::kMsgCustomPickerStream, Word(this), Word(stream), 0, 1);
    vCFRef chosen;
    const int32_t r = ChooseFile(kLocationPickers, 1, vCString(), &chosen, [this] {
        (void)LoadCustomPicker(nullptr); // it tells its own failures
    });
    if (r != kResultOK)
        return TellFailure(ResourceIds::kTextFileNotChosen, r);
    vCFile file;
    if (int32_t opened = file.Open(&chosen, vCFile::kModeRead))
        return TellFailure(ResourceIds::kTextFileNotRead, opened);
    if (!IsImageStream(&file))
        return TellFailure(ResourceIds::kTextFileNotRead, kResultCreateFailure);
    (void)ExecuteCommand(ResourceIds::kCmdLoadCustomPickerFromStream, Word(&file), 0, this, 0); // reported there
    return kResultOK;
}

int32_t CPX3UIManager::LoadTraceImageFromStream(vCStream* stream)
{
    const PXMsgWord self = Word(this);
    if (int32_t r = NotifyBackbone(ResourceIds::kMsgLoadTracing, self, Word(stream), 0))
        return r;
    const int32_t r = NotifyBackbone(ResourceIds::kMsgTracingVisible, self, 1, 0);
    CScriptRecordHost* recorder = m_recording.GetRecordingScript();
    if (r == kResultOK && stream && recorder) {
        // The recording carries the image itself: a playback has no access to the painter's file.
        if (int32_t recorded = recorder->RecordTraceImage(stream))
            ReportFailure(recorded, AppText(ResourceIds::kTextFileNotRead));
    }
    return r;
}

int32_t CPX3UIManager::LoadGrainFromStream(vCStream* stream)
{
    CPX3CanvasPresetManager* presets = GetCanvasPresets();
    if (!presets)
        return kResultOK;
    // Without a stream the canvas preset manager asks for a picture and runs the command again with it;
    // a stream that holds no picture is told there.
    if (!stream || !IsImageStream(stream))
        return presets->LoadGrainFromStream(stream);
    // The picture becomes the painting's own paper grain, in grey; the other paper values stay.
    CImage8 grain;
    if (ReadImage8FromStream(stream, &grain) != kResultOK || grain.Width() <= 0 || grain.Height() <= 0) {
        ReportFailure(kResultEndOfData, AppText(ResourceIds::kTextFileNotRead));
        return kResultOK;
    }
    CCanvasPresetInfo paper;
    constexpr PXMsgWord kCanvas = static_cast<PXMsgWord>(-1);
    if (int32_t r = QueryBackbone(ResourceIds::kMsgPaperSettings, Word(&paper), kCanvas, kCanvas))
        return r;
    paper.pGrain = &grain; // the canvas keeps a copy
    return NotifyBackbone(ResourceIds::kMsgPaperSettings, Word(&paper), kCanvas, kCanvas);
}

int32_t CPX3UIManager::ImportLayerFromStream(vCStream* stream)
{
    if (!stream)
        return kResultOK;
    auto* image = PXNew<CImage>();
    if (!image)
        return kResultOutOfMemory;
    if (ReadImageFromStream(stream, image) != kResultOK) {
        PXDelete(image);
        ReportFailure(kResultEndOfData, AppText(ResourceIds::kTextFileNotRead));
        return kResultOK;
    }
    // The layer the image goes above, as the recording names it.
    const int32_t below = m_recording.GetRecordingScript() ? CurrentLayer() : -1;
    // The backbone takes the image over when it accepts it.
    if (int32_t r = NotifyBackbone(ResourceIds::kMsgImportImage, Word(this), Word(image), 0)) {
        PXDelete(image);
        return r;
    }
    if (CScriptRecordHost* recorder = m_recording.GetRecordingScript()) {
        // The recording carries the image file's bytes, so a playback imports the same layer.
        if (int32_t recorded = recorder->RecordLayerImport(std::max(below, 0), stream, vCString()))
            ReportFailure(recorded, AppText(ResourceIds::kTextFileNotRead));
    }
    return OnMessage(ResourceIds::kMsgLayerStackChanged, Word(this), 1, 0, 1);
}

int32_t CPX3UIManager::ExecuteStreamCommand(uint32_t command, vCStream* stream, PXMsgWord b)
{
    switch (command) {
    case ResourceIds::kCmdCreateReferenceFromStream:
        return NotifyBackbone(ResourceIds::kMsgReferenceFromStream, Word(this), Word(stream), b);
    case ResourceIds::kCmdCanvasLoadGrainFromStream:
        return LoadGrainFromStream(stream);
    case ResourceIds::kCmdLoadCustomPickerFromStream:
        return LoadCustomPicker(stream);
    case ResourceIds::kCmdLoadTraceImageFromStream:
        return LoadTraceImageFromStream(stream);
    case ResourceIds::kCmdLayerImportFromStream:
        return ImportLayerFromStream(stream);
    case ResourceIds::kCmdFileImportFromStream:
        // An image stream without a file: decoded into a new painting.
        return stream ? ImportStreamAsPainting(stream) : kResultOK;
    case ResourceIds::kCmdLoadStencilFromStream:
    default:
        return kResultOK;
    }
}

int32_t CPX3UIManager::ImportStreamAsPainting(vCStream* stream)
{
    int32_t modified = 0;
    if (int32_t r = IsPaintingModified(&modified))
        return r;
    // A stream cannot wait for the save question's answer: a modified painting is not replaced.
    if (modified)
        return TellFailure(ResourceIds::kTextSaveBeforeOpening, kResultBadFormat);
    CImage image;
    if (int32_t r = ReadImageFromStream(stream, &image))
        return TellFailure(ResourceIds::kTextFileNotRead, r);
    return NewPaintingFromSettings(&image, AppText(ResourceIds::kTextUntitledPainting), kImportResolution);
}

int32_t CPX3UIManager::ExecuteStreamCommandByName(const vCString& name, vCStream* stream)
{
    const CommandTableEntry* row = CommandTable::FindByName(name);
    if (!row || row->m_nCommandID < CommandTable::kFirstStreamCommand || row->m_nCommandID > CommandTable::kLastCommand)
        return kResultOK;
    return ExecuteStreamCommand(row->m_nCommandID, stream, 0);
}

int32_t CPX3UIManager::ShowUnavailableNotice(const vCString& text)
{
    CPX3YesNoDialogSetup setup;
    setup.m_sText1 = text;
    setup.m_nG = 1;
    if (!m_prompts.host) {
        ReportFailure(kResultBadFormat, text);
        return kResultOK;
    }
    return m_prompts.host->ShowYesNo(setup);
}
