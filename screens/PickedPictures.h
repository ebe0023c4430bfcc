#pragma once

#include <foundation/vCGeometry.h>
#include <foundation/vCString.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImage;
class CViewWindow;

// The pictures a painter picks for a new layer or a tracing image: files of the photo list (the Pictures
// and paintings folders and files dropped on the window). They are outside data: only a regular file is
// opened, it is decoded by the hardened codecs within the load budget, and it is drawn upright into a
// new image no larger than a given square, never enlarged. A picture that fails is told to the painter
// (stderr and an alert) and nothing is made.
// Threads: main thread only.

// Reads the picture at path into out (an image the caller made, as its receiver needs it made), fitted
// into side x side. 0; else the failure's result (6 not a regular file, the decoder's, 5 short of
// memory), told, and out left without pixels.
[[nodiscard]] int32_t LoadPickedPicture(const std::string& path, int32_t side, CImage& out);

// Shows the photo list as a sheet titled title by anchor (window space): one button per picture (its
// file name), then cancel. Choosing a picture calls chosen with its path, unless alive has expired by
// then (the screen that asked has gone). An empty list shows nothing and tells the painter where
// pictures come from.
void ShowPictureList(CViewWindow& window, const std::vector<std::string>& pictures, const vCString& title,
    const vCString& cancel, const vCRect& anchor, std::weak_ptr<int> alive,
    std::function<void(const std::string&)> chosen);

// Tells the painter of a screen's failure: stderr and an alert, with the result code.
void TellScreenProblem(int32_t code, const std::string& text);
