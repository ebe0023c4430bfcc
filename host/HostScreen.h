#pragma once

#include <host/HostGraphicsTypes.h>

#include <cmath>
#include <optional>

namespace host {

// The screen a display shows: its size in points (the unit of views and touches) and the number of
// pixels per point. The tablet's screen is 1024 x 768 points in landscape, at scale 1 or 2.
// A plain value; any thread.
struct Screen {
    float widthPoints { 1024 };
    float heightPoints { 768 };
    float scale { 1 };

    static Screen Tablet(float scale = 1) { return { 1024, 768, scale }; }

    Rect Bounds() const { return { 0, 0, widthPoints, heightPoints }; }
    // The size in pixels: points times scale, rounded to whole pixels.
    int PixelWidth() const { return static_cast<int>(std::lround(widthPoints * scale)); }
    int PixelHeight() const { return static_cast<int>(std::lround(heightPoints * scale)); }
    // Sides of at least 1 point, at most 16384 pixels, and a scale of 0.5 to 4.
    bool IsValid() const
    {
        return widthPoints >= 1 && heightPoints >= 1 && scale >= 0.5f && scale <= 4 && PixelWidth() <= 16384
            && PixelHeight() <= 16384;
    }
};

// The process-wide main screen: the screen whose bounds and scale the application reads (the tablet's
// main screen). A display registers its screen when it is made and withdraws it when it goes; a program
// or test without a display may register one itself. The latest registration wins; Clear only removes
// the registration made under the same owner, so a display that goes does not take away a newer one.
// Threads: main thread only.
void SetMainScreen(const Screen& screen, const void* owner);
void ClearMainScreen(const void* owner);
// The registered screen, or nothing.
std::optional<Screen> MainScreen();

} // namespace host
