#pragma once

#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>

class CImage;

// Small platform services other subsystems call: the main view's bounds in pixels and its interface
// orientation, the user's standard folders, and the conversion of a picked photo into an engine image.
// Threads: main thread. No state of their own; they read the registered main view controller.

// A photo as the platform hands it over: its stored pixels (0xAARRGGBB with premultiplied alpha, as a
// camera or a photo library delivers them) and the orientation tag that says how the stored pixels are
// turned for display: 0 up, 1 down (half a turn), 2 left (a quarter turn anticlockwise), 3 right (a
// quarter turn clockwise), 4 to 7 the same four mirrored left to right before turning.
struct PlatformImage {
    const CImage* bitmap { nullptr };
    int32_t orientation { 0 };
};

// The receiver of a picked photo: (handler, reason, the image or null). The image belongs to it.
using PickedImageCallback = void (*)(void* handler, int32_t reason, CImage* image);

// Whether an orientation tag turns the picture a quarter (its width and height swap on display).
bool IsQuarterTurned(int32_t orientation);

// The main view's bounds in pixels (all zero when the controller has no view); out is left alone
// without a main view controller.
void GetMainViewBoundsInPixels(vCRRect* out);
// The main view controller's orientation; 1 (portrait) without one.
int32_t GetInterfaceOrientation();
// The user's documents, application-support and caches folders; false (out unchanged) when the folder
// cannot be had.
bool CopyDocumentsFolderPath(vCString& out);
bool CopyApplicationSupportFolderPath(vCString& out);
bool CopyCachesFolderPath(vCString& out);

// Draws the photo upright into destination, fitted into maxWidth x maxHeight (the limits exchanged for
// a quarter-turned photo) and never enlarged, with straight alpha. 0 when a pointer is null, else 1
// (a destination without pixels is left sized but unpainted).
int32_t ConvertUIImageToImage(const PlatformImage* image, CImage* destination, int32_t maxWidth, int32_t maxHeight);
// The same into a new image fitted into S x S, S the larger screen side; the callback gets it (or null
// when it could not be made). Nothing without a callback.
void ConvertPickedImage(
    const PlatformImage* image, void* handler, PickedImageCallback callback, int32_t reason, int32_t orientation);
