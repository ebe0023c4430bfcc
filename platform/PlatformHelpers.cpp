#include <platform/PlatformHelpers.h>

#include <app/CHCRApp.h>
#include <app/VantorMainViewBase.h>
#include <app/VantorView.h>
#include <foundation/FileSystemOps.h>
#include <foundation/GeometryHelpers.h>
#include <foundation/vCAppServices.h>
#include <foundation/vCFolderRef.h>
#include <foundation/vCMemory.h>
#include <imaging/CImNav.h>
#include <imaging/CImage.h>
#include <imaging/Resample.h>

#include <utility>

namespace {

bool FolderPath(int32_t (*find)(vCBasePath&), vCString& out)
{
    vCFolderRef folder;
    find(folder);
    if (!folder.IsValid())
        return false;
    vCString path;
    folder.GetPath(path);
    if (path.IsEmpty())
        return false;
    out = path;
    return true;
}

// Where display pixel (x, y) of a W x H picture comes from in the stored picture scaled to its own
// fitted size (W x H, or H x W when quarter-turned), for each orientation tag.
std::pair<int32_t, int32_t> StoredPixelFor(int32_t orientation, int32_t x, int32_t y, int32_t w, int32_t h)
{
    switch (orientation) {
    case 1: // half a turn
        return { w - 1 - x, h - 1 - y };
    case 2: // stored picture turned a quarter anticlockwise for display
        return { h - 1 - y, x };
    case 3: // a quarter clockwise
        return { y, w - 1 - x };
    case 4: // mirrored left to right
        return { w - 1 - x, y };
    case 5: // mirrored, then half a turn: mirrored top to bottom
        return { x, h - 1 - y };
    case 6: // mirrored, then a quarter anticlockwise: the transpose
        return { y, x };
    case 7: // mirrored, then a quarter clockwise
        return { h - 1 - y, w - 1 - x };
    default:
        return { x, y };
    }
}

// Straight alpha from premultiplied: for alpha 1..254 each colour c := c x 255 / a (integer division);
// alpha 0 and 255 stay.
void Unpremultiply(CImage* image)
{
    CImNav nav(image);
    for (int32_t y = 0; y < image->Height(); ++y) {
        uint32_t* row = nav.PixelRow(y);
        if (!row)
            return;
        for (int32_t x = 0; x < image->Width(); ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 0 || a == 255)
                continue;
            const uint32_t r = ((p >> 16) & 0xFF) * 255 / a;
            const uint32_t g = ((p >> 8) & 0xFF) * 255 / a;
            const uint32_t b = (p & 0xFF) * 255 / a;
            row[x] = (a << 24) | ((r > 255 ? 255 : r) << 16) | ((g > 255 ? 255 : g) << 8) | (b > 255 ? 255 : b);
        }
    }
}

vCRect Fit(int32_t w, int32_t h, int32_t maxWidth, int32_t maxHeight)
{
    vCRect fitted;
    FitRectCentred(fitted, { 0, 0, w, h }, { 0, 0, maxWidth, maxHeight });
    return fitted;
}

// Scales the stored picture to the fitted size and turns it upright into destination (W x H).
void DrawTurned(const PlatformImage& image, CImage* destination)
{
    const int32_t w = destination->Width(), h = destination->Height();
    const bool quarter = IsQuarterTurned(image.orientation);
    CImage scaled;
    if (scaled.Create(quarter ? h : w, quarter ? w : h) != 0)
        return;
    if (ScaleImage32(&scaled, const_cast<CImage*>(image.bitmap)) != 0)
        return;
    CImNav from(&scaled);
    CImNav to(destination);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = to.PixelRow(y);
        if (!row)
            return;
        for (int32_t x = 0; x < w; ++x) {
            const auto [sx, sy] = StoredPixelFor(image.orientation, x, y, w, h);
            row[x] = from.PixelRow(sy)[sx];
        }
    }
}

} // namespace

bool IsQuarterTurned(int32_t orientation)
{
    return orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
}

void GetMainViewBoundsInPixels(vCRRect* out)
{
    VantorMainViewBase* controller = GetMainViewController();
    if (!controller || !out)
        return;
    const float s = GetGlobalApp() ? GetGlobalApp()->GetScreenScale() : 1.0f;
    VantorView* view = controller->GetView();
    if (!view) {
        *out = {};
        return;
    }
    const host::Rect bounds = view->Bounds();
    out->left = bounds.x * s;
    out->top = bounds.y * s;
    out->right = (bounds.x + bounds.width) * s;
    out->bottom = (bounds.y + bounds.height) * s;
}

int32_t GetInterfaceOrientation()
{
    // The tablet's screen does not turn on this platform: the main view is always upright.
    return 1;
}

bool CopyDocumentsFolderPath(vCString& out)
{
    return FolderPath(&GetDocumentsFolderPath, out);
}

bool CopyApplicationSupportFolderPath(vCString& out)
{
    return FolderPath(&GetAppSupportFolderPath, out);
}

bool CopyCachesFolderPath(vCString& out)
{
    return FolderPath(&GetCachesFolderPath, out);
}

int32_t ConvertUIImageToImage(const PlatformImage* image, CImage* destination, int32_t maxWidth, int32_t maxHeight)
{
    if (!image || !image->bitmap || !destination)
        return 0;
    const bool quarter = IsQuarterTurned(image->orientation);
    int32_t w = image->bitmap->Width(), h = image->bitmap->Height();
    if (quarter) {
        std::swap(w, h);
        std::swap(maxWidth, maxHeight);
    }
    const vCRect fitted = Fit(w, h, maxWidth, maxHeight);
    // A failed resize leaves the image without pixels, which the check below answers.
    (void)destination->SetSize(fitted.right - fitted.left, fitted.bottom - fitted.top);
    if (!destination->IsValid() || destination->Width() < 1 || destination->Height() < 1)
        return 1;
    DrawTurned(*image, destination);
    Unpremultiply(destination);
    return 1;
}

void ConvertPickedImage(
    const PlatformImage* image, void* handler, PickedImageCallback callback, int32_t reason, int32_t orientation)
{
    if (!callback)
        return;
    CImage* result = nullptr;
    if (image && image->bitmap) {
        PlatformImage turned { image->bitmap, orientation };
        const int32_t side = GetLargerScreenSideValue();
        result = PXNew<CImage>();
        if (result && ConvertUIImageToImage(&turned, result, side, side) && !result->IsValid()) {
            PXDelete(result);
            result = nullptr;
        }
    }
    callback(handler, reason, result);
}
