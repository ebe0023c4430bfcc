/*
 * Turns the paper settings of a painting into a tagged record stream and back, and owns the two
 * images that go with them. Writing emits the header line and then one record per value, with
 * images encoded as PNG. Reading goes from LoadFromStream, which checks the header, to
 * ReadFromStream, which walks the records and hands each payload to ReadRecord. A grain may arrive
 * as an embedded image or as a name that ResolveGrainByName looks up. The info structures carry
 * plain image pointers, which GetSettings and GetColouredPaper set to the owned images just before
 * handing them out.
 */
#include <ui/managers/CPX3CanvasPreset.h>

#include <foundation/FileSystemOps.h>
#include <foundation/ResultCode.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFRef.h>
#include <foundation/vCFile.h>
#include <foundation/vCMemFile.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStringTable.h>
#include <imaging/CImage.h>
#include <imaging/CImage8.h>
#include <imaging/ImageCodec.h>
#include <resources/ResourceIds.h>
#include <ui/managers/CPX3FileLocationManager.h>
#include <ui/managers/CPX3ResourceCollection.h>
#include <ui/managers/PresetText.h>

namespace {

template<typename T> T* NewImage()
{
    return PXNew<T>();
}

// A value record's payload: exactly sizeof(T) bytes are needed, more are skipped.
template<typename T> int32_t ReadValue(vCStream* stream, int64_t size, T* value)
{
    // A payload longer than T is accepted: the first sizeof(T) bytes are used and ReadFromStream
    // seeks past the rest.
    if (size < static_cast<int64_t>(sizeof(T)))
        return kResultEndOfData;
    return stream->ReadExact(value, static_cast<int32_t>(sizeof(T)));
}

// The payload bytes into a memory stream of their own, so a decoder never reads past its record.
int32_t PayloadStream(vCStream* stream, int64_t size, vCMemFile& out)
{
    // The size comes from the file, so it is checked against the memory stream's limit before
    // anything is copied.
    if (size > vCMemFile::kMaxSize)
        return kResultEndOfData;
    int64_t at = stream->Tell();
    if (int32_t r = out.WriteFromStream(stream, at, size))
        return r == kResultOutOfMemory ? kResultCreateFailure : r;
    // A source that ends early can leave fewer bytes than the record promised; that counts as end
    // of data rather than being handed to a decoder.
    if (out.GetSize() != size)
        return kResultEndOfData;
    return out.Rewind();
}

// The header takes 12 bytes, 4 for the tag and 8 for the size, and ReadFromStream counts on
// exactly that when it bounds and skips records.
int32_t WriteRecordHeader(vCStream* stream, uint32_t tag, int64_t size)
{
    if (int32_t r = stream->WriteULong(tag))
        return r;
    return stream->WriteInt64(size);
}

// T fixes the width in the file, so callers name it explicitly and it must match what ReadRecord
// reads for the tag. A float record takes 4 + 8 + 4 = 16 bytes.
template<typename T> int32_t WriteValueRecord(vCStream* stream, uint32_t tag, T value)
{
    if (int32_t r = WriteRecordHeader(stream, tag, sizeof(T)))
        return r;
    return stream->WriteBytes(&value, sizeof(T));
}

// The image is encoded into memory first because its size has to be written ahead of its bytes.
int32_t WriteImageRecord(vCStream* stream, uint32_t tag, CImageBase* image)
{
    vCMemFile png;
    if (int32_t r = WriteImageToStream(&png, image, vCString(u"PNG"), nullptr))
        return r;
    int64_t size = png.GetSize();
    // WriteBytes is given a 32-bit count, so a larger encoding is refused before the header goes
    // out and no half record is left behind.
    if (size > INT32_MAX)
        return kResultBadArgument;
    if (int32_t r = WriteRecordHeader(stream, tag, size))
        return r;
    return stream->WriteBytes(png.Data(), static_cast<int32_t>(size));
}

} // namespace

vCString CanvasPresetHeader()
{
    return vCString(CPX3CanvasPreset::kFileHeader);
}

// A null stream, one that cannot be rewound and one whose first line cannot be read all give 0.
int32_t IsCanvasPresetStream(vCStream* stream)
{
    if (!stream || stream->Rewind())
        return 0;
    vCString line;
    int32_t ok = ReadHeaderLine(stream, line) == kResultOK;
    (void)stream->Rewind(); // the answer stands whether or not the stream can go back
    return ok && line.View() == CanvasPresetHeader().View() ? 1 : 0;
}

// Each step runs only while r is still 0, so the first failure ends the writing and is what the
// caller gets; whatever was written before it stays in the stream.
int32_t WriteCanvasPresetFile(vCStream* stream, const CCanvasPresetInfo* settings, const CColouredPaperInfo* paper)
{
    if (!stream || !settings || !paper)
        return kResultBadArgument;
    const vCString header = CanvasPresetHeader();
    if (int32_t r = stream->Rewind())
        return r;
    int32_t r = WriteTextLine(stream, header);
    if (!r)
        r = WriteValueRecord<int32_t>(stream, CPX3CanvasPreset::kTagVersion, CPX3CanvasPreset::kVersion);
    if (!r)
        r = WriteValueRecord<int32_t>(stream, CPX3CanvasPreset::kTagColour, static_cast<int32_t>(settings->nColour));
    if (!r)
        r = WriteValueRecord<int32_t>(stream, CPX3CanvasPreset::kTagOpacity, settings->nOpacity);
    if (!r)
        r = WriteValueRecord<float>(stream, CPX3CanvasPreset::kTagScale, settings->fScale);
    // The reader skips this tag, so the four zero bytes only keep the record present in the file.
    if (!r)
        r = WriteValueRecord<int32_t>(stream, CPX3CanvasPreset::kTagIgnoredFloat, 0);
    if (!r)
        r = WriteValueRecord<float>(stream, CPX3CanvasPreset::kTagDepth, settings->fDepth);
    if (!r)
        r = WriteValueRecord<float>(stream, CPX3CanvasPreset::kTagShine, settings->fShine);
    if (!r)
        r = WriteValueRecord<float>(stream, CPX3CanvasPreset::kTagReflect, settings->fReflect);
    // A missing image leaves its record out. A file written without a grain makes ReadFromStream
    // end with 24, which LoadFromStream still accepts.
    if (!r && settings->pGrain)
        r = WriteImageRecord(stream, CPX3CanvasPreset::kTagGrainImage, settings->pGrain);
    if (!r && paper->pGrain)
        r = WriteImageRecord(stream, CPX3CanvasPreset::kTagPaperImage, paper->pGrain);
    if (!r)
        r = WriteValueRecord<float>(stream, CPX3CanvasPreset::kTagPaperScale, paper->fScale);
    if (!r)
        r = WriteValueRecord<float>(stream, CPX3CanvasPreset::kTagPaperStrength, paper->fStrength);
    // The flag lives in the settings, not in the paper structure, and ReadRecord puts it back
    // there.
    if (!r)
        r = WriteValueRecord<int32_t>(stream, CPX3CanvasPreset::kTagPaperFlag, settings->nCompositorFlag);
    if (!r)
        r = WriteTextRecord(stream, CPX3CanvasPreset::kTagName, settings->sName);
    return r;
}

void CopyCanvasPresetInfo(CCanvasPresetInfo& destination, const CCanvasPresetInfo& source)
{
    destination = source;
}

void GetAllowedContentFolders(vCArray<vCFolderRef*>& folders)
{
    // Takes ownership of the folder: it ends up either in the array, whose holder deletes it, or
    // deleted here when it is invalid or cannot be added.
    auto add = [&](vCFolderRef* folder) {
        if (folder && folder->IsValid() && folders.Add(folder) == kResultOK)
            return;
        PXDelete(folder);
    };
    vCFolderRef* content = PXNew<vCFolderRef>();
    // A folder that could not be resolved is cleared so that the validity test in add turns it
    // away.
    if (content && GetAppCachesFolder(content) != kResultOK)
        content->Clear();
    add(content);
    vCFolderRef* presets = PXNew<vCFolderRef>();
    if (presets && ResolveContentFolder(FileLocation::kPresets, presets, 0) != kResultOK)
        presets->Clear();
    add(presets);
    vCFolderRef* documents = PXNew<vCFolderRef>();
    if (documents)
        (void)GetDocumentsFolderPath(*documents); // always 0: the folder's validity tells
    add(documents);
    vCFolderRef* bundle = PXNew<vCFolderRef>();
    if (bundle && GetGlobalApp())
        (void)bundle->SetPath(GetGlobalApp()->GetBaseFolder()); // an empty base leaves it invalid
    add(bundle);
}

// --- The preset. ---

CPX3CanvasPreset::CPX3CanvasPreset(CPX3ResourceCollection* grains)
    : m_pGrains(grains)
{
}

// Both images belong to the preset; the grain collection is borrowed and stays untouched.
CPX3CanvasPreset::~CPX3CanvasPreset()
{
    PXDelete(m_pGrain);
    PXDelete(m_pPaperImage);
}

// Assigning fresh settings drops their grain pointer without freeing anything; SetGrain then
// deletes the image through m_pGrain, the owning pointer.
void CPX3CanvasPreset::Reset()
{
    m_settings = CCanvasPresetInfo {};
    SetGrain(nullptr);
}

// Takes ownership of the grain and deletes the one held before, so the argument must not be the
// grain already held. Null just removes the grain.
void CPX3CanvasPreset::SetGrain(CImage8* grain)
{
    PXDelete(m_pGrain);
    m_pGrain = grain;
    m_settings.pGrain = grain;
}

// The caller gets a pointer into the preset, valid as long as the preset lives. The grain in it
// stays owned here and goes when another grain is set.
CCanvasPresetInfo* CPX3CanvasPreset::GetSettings()
{
    m_settings.pGrain = m_pGrain;
    return &m_settings;
}

// Reading a paper image changes m_pPaperImage alone, so m_paper.pGrain is brought up to date here.
CColouredPaperInfo* CPX3CanvasPreset::GetColouredPaper()
{
    m_paper.pGrain = m_pPaperImage;
    return &m_paper;
}

int32_t CPX3CanvasPreset::ReadFromStream(vCStream* stream)
{
    if (!stream)
        return kResultBadArgument;
    Reset();
    if (int32_t r = stream->Rewind())
        return r;
    vCString line;
    // A stream that ends before a header line is treated like one with a wrong header.
    if (int32_t r = ReadHeaderLine(stream, line))
        return r == kResultEndOfData ? kResultBadArgument : r;
    if (!(line.View() == CanvasPresetHeader().View()))
        return kResultBadArgument;
    const int64_t end = stream->GetSize();
    for (;;) {
        int64_t at = stream->Tell();
        // Reaching the end exactly at a record boundary is the regular finish; the result then
        // depends on whether some record produced a grain.
        if (at >= end)
            return m_pGrain ? kResultOK : kResultCreateFailure;
        uint32_t tag = 0;
        int64_t size = 0;
        if (int32_t r = stream->ReadULong(&tag))
            return r;
        if (int32_t r = stream->ReadInt64(&size))
            return r;
        // Subtracting from the end keeps a huge size from overflowing, which adding it to the
        // position could do. With a record at 60 in a stream of 100 bytes, a size up to 100 - 60 -
        // 12 = 28 passes and 29 stops the reading.
        if (size <= 0 || size > end - at - 12)
            return kResultNotOpen;
        if (int32_t r = ReadRecord(stream, tag, size))
            return r;
        // The next record's place follows from the sizes, not from how far ReadRecord read, so
        // skipped tags and overlong payloads cannot put the walk out of step.
        if (int32_t r = stream->Seek(at + 12 + size))
            return r;
    }
}

int32_t CPX3CanvasPreset::ReadRecord(vCStream* stream, uint32_t tag, int64_t size)
{
    switch (tag) {
    case kTagVersion:
        return ReadValue(stream, size, &m_version);
    case kTagGrainName: {
        vCString name;
        if (int32_t r = ReadTextPayload(stream, size, name))
            return r;
        // The lookup happens at once, so record order matters: a grain already held makes the name
        // count for nothing, while a grain image coming later replaces the named grain. A failure
        // here also ends the reading of the records that follow.
        return ResolveGrainByName(name);
    }
    case kTagColour:
        return ReadValue(stream, size, &m_settings.nColour);
    case kTagOpacity:
        return ReadValue(stream, size, &m_settings.nOpacity);
    case kTagScale:
        return ReadValue(stream, size, &m_settings.fScale);
    case kTagDepth:
        return ReadValue(stream, size, &m_settings.fDepth);
    case kTagShine:
        return ReadValue(stream, size, &m_settings.fShine);
    case kTagReflect:
        return ReadValue(stream, size, &m_settings.fReflect);
    case kTagPaperScale:
        return ReadValue(stream, size, &m_paper.fScale);
    case kTagPaperStrength:
        return ReadValue(stream, size, &m_paper.fStrength);
    case kTagPaperFlag: {
        int32_t flag = 0;
        if (int32_t r = ReadValue(stream, size, &flag))
            return r;
        // Any nonzero value becomes 1, so a stored 5 reads as 1.
        m_settings.nCompositorFlag = flag != 0 ? 1 : 0;
        return kResultOK;
    }
    case kTagName:
        return ReadTextPayload(stream, size, m_settings.sName);
    case kTagGrainImage:
    case kTagPaperImage: {
        vCMemFile payload;
        if (int32_t r = PayloadStream(stream, size, payload))
            return r;
        if (tag == kTagGrainImage) {
            // The earlier grain goes before decoding starts, so even an undecodable image record
            // removes a grain found by name.
            SetGrain(nullptr);
            CImage8* grain = NewImage<CImage8>();
            if (!grain)
                return kResultCreateFailure;
            if (ReadImage8FromStream(&payload, grain) == kResultOK)
                SetGrain(grain);
            else
                PXDelete(grain); // a payload that does not decode leaves no grain
        } else {
            PXDelete(m_pPaperImage);
            m_pPaperImage = NewImage<CImage>();
            if (!m_pPaperImage)
                return kResultCreateFailure;
            if (ReadImageFromStream(&payload, m_pPaperImage) != kResultOK) {
                PXDelete(m_pPaperImage);
                // The pointer must not outlive the deleted image, or the destructor would delete
                // it a second time. The undecodable paper is no error and reading goes on.
                m_pPaperImage = nullptr;
            }
        }
        return kResultOK;
    }
    default:
        return kResultOK; // 1, 6 and unknown tags are skipped
    }
}

int32_t CPX3CanvasPreset::LoadFromStream(vCStream* stream, const vCString& name)
{
    if (!stream)
        return kResultBadArgument;
    if (!IsCanvasPresetStream(stream))
        return kResultEndOfData;
    // Set before reading, so a stream without a version record leaves -1.
    m_version = -1;
    (void)ReadFromStream(stream); // what could be read is kept, as a preset without grain is still one
    // Applied after the reading, because a name record would otherwise overwrite the given name.
    if (!name.IsEmpty())
        m_settings.sName = name;
    return kResultOK;
}

int32_t CPX3CanvasPreset::ResolveGrainByName(const vCString& name)
{
    if (m_pGrain || name.IsEmpty())
        return kResultOK;
    if (CImage8* resource = CImage8::CreateFromResByName(name)) {
        SetGrain(resource);
        return kResultOK;
    }
    // The preset takes over the image only once it is decoded; on failure the new image is deleted
    // and the preset's grain is left alone.
    auto readFile = [&](const vCFRef& file) {
        CImage8* grain = NewImage<CImage8>();
        if (!grain)
            return kResultCreateFailure;
        vCFile in;
        if (in.Open(&file, vCFile::kModeRead) != kResultOK || ReadImage8FromStream(&in, grain) != kResultOK) {
            PXDelete(grain);
            return kResultCreateFailure;
        }
        SetGrain(grain);
        return kResultOK;
    };
    // A path only counts inside the program's own folders: a preset from elsewhere cannot make the
    // program read any file it names.
    vCArray<vCFolderRef*> allowed;
    GetAllowedContentFolders(allowed);
    vCFRef file;
    int32_t within = file.SetFromPathWithin(name, allowed);
    // The array holds bare pointers, so the folders are deleted here, before the result is looked
    // at.
    for (vCFolderRef* folder : allowed)
        PXDelete(folder);
    // A path outside the folders or a file that does not decode is not final; the collection is
    // tried next.
    if (within == kResultOK && readFile(file) == kResultOK)
        return kResultOK;
    if (!m_pGrains)
        return kResultOK;
    vCFRef byName(name);
    vCString base;
    byName.GetBaseName(base);
    vCArray<vCFRef*> found;
    (void)m_pGrains->FindItemsByName(base, found); // always 0
    // Finding no match is a success without a grain, whereas a match that cannot be read gives 24.
    // With several matches the first one is taken.
    if (found.GetCount() == 0)
        return kResultOK;
    return readFile(*found[0]);
}
