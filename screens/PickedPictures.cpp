/*
 * Takes a painter's picture from the photo list to pixels. ShowPictureList puts the paths up as a
 * sheet and hands the chosen one to the caller's callback, which can pass it to LoadPickedPicture
 * to be decoded and fitted into a square. Both report failures through TellScreenProblem before
 * returning, so the caller need not tell the painter again.
 */
#include <screens/PickedPictures.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/Verify.h>
#include <foundation/vCFRef.h>
#include <foundation/vCMemory.h>
#include <host/HostFileSystem.h>
#include <imaging/CImage.h>
#include <imaging/ImageCodec.h>
#include <platform/PlatformHelpers.h>
#include <ui/views/CModalView.h>

namespace {

vCString Utf8(const std::string& text)
{
    vCString out;
    (void)out.SetFromUTF8(text); // short of memory the text is empty
    return out;
}

} // namespace

void TellScreenProblem(int32_t code, const std::string& text)
{
    ReportFailure(code, Utf8(text));
}

int32_t LoadPickedPicture(const std::string& path, int32_t side, CImage& out)
{
    // A device, a pipe or a folder is never opened: reading one could block or never end.
    if (!host::IsRegularFile(path)) {
        TellScreenProblem(kResultBadArgument, path + " is not a picture file.");
        return kResultBadArgument;
    }
    vCFRef file(Utf8(path));
    CImage picture;
    const int32_t result = ReadImageFromFileRef(&file, &picture);
    // A decode that reports success but leaves no buffer also counts as a failure, so 0 is never
    // returned without pixels.
    if (result != kResultOK || !picture.HasBuffer()) {
        const int32_t code = result != kResultOK ? result : kResultEndOfData;
        TellScreenProblem(
            code, path + " could not be read as a PNG or JPEG picture (result " + std::to_string(code) + ").");
        return code;
    }
    PlatformImage photo { &picture, 0 };
    // Here 0 means failure, unlike the result codes around it.
    if (ConvertUIImageToImage(&photo, &out, side, side) == 0 || !out.HasBuffer()) {
        TellScreenProblem(kResultOutOfMemory, "There is not enough memory for the picture " + path + ".");
        return kResultOutOfMemory;
    }
    return kResultOK;
}

void ShowPictureList(CViewWindow& window, const std::vector<std::string>& pictures, const vCString& title,
    const vCString& cancel, const vCRect& anchor, std::weak_ptr<int> alive,
    std::function<void(const std::string&)> chosen)
{
    if (pictures.empty()) {
        TellScreenProblem(kResultNotFound,
            "There are no pictures to choose from: put PNG or JPEG files in your Pictures folder, or drop one "
            "on the window.");
        return;
    }
    auto* sheet = PXNew<CModalView>(ModalKind::Sheet);
    VERIFY(sheet && "out of memory making the photo list");
    sheet->SetTitle(title);
    for (const std::string& path : pictures) {
        const size_t slash = path.rfind('/');
        (void)sheet->AddButton(Utf8(slash == std::string::npos ? path : path.substr(slash + 1)));
    }
    sheet->SetCancelButtonIndex(sheet->AddButton(cancel));
    // Picture buttons are added first and in list order, so a button's index is also its path's
    // index. With three pictures, 0 to 2 choose one and cancel, added fourth, fails the range
    // check. The paths are captured by value because the caller's list may be gone when the sheet
    // is dismissed.
    sheet->SetDismissHandler([alive = std::move(alive), pictures, chosen = std::move(chosen)](int32_t index) {
        if (!alive.expired() && chosen && index >= 0 && index < static_cast<int32_t>(pictures.size()))
            chosen(pictures[static_cast<size_t>(index)]);
    });
    sheet->Show(window, anchor);
}
