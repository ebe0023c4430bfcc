#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

// The arithmetic of the canvas's view, kept apart from the canvas so that it can be checked without a
// widget tree: the clamps of zoom and rotation, the zoom ladder, the two mappings between the view
// widget's pixels and canvas pixels, the view rectangle after a zoom and after clamping into the
// widget, the drop shadow's rectangle and profiles, and the strips and boxes that a rotated painting
// invalidates.
// The view rectangle {L, T, R, B} (widget-local pixels) is where the unrotated painting lies at the
// current zoom; the painting is drawn rotated about its centre c = ((L + R) >> 1, (T + B) >> 1) and
// mirrored inside it. Rotations are in turns (2 pi radians each), kept in [0, 1).
// Threads: stateless; any thread (the display's band jobs map pixels while the main thread waits).

// The zooms any entry point accepts: the ladder's lowest step up to the script player's highest
// value. Every zoom that reaches the canvas is limited into this range, so the mappings never divide
// by zero, by a negative number or by NaN.
constexpr float kViewZoomMin = 0.05f;
constexpr float kViewZoomMax = 10.0f;
// The script player's one-step view change limits its zoom more narrowly.
constexpr float kScriptZoomMin = 0.1f;

// The view state that the mappings read; a plain copy of the canvas's fields.
struct CanvasViewState {
    vCRect view;
    float zoom { 1.0f };
    float rotation { 0.0f };
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t flipH { 0 };
    int32_t flipV { 0 };
};

// zoom limited to [kViewZoomMin, kViewZoomMax]; NaN gives fallback, itself limited (NaN there gives
// 1.0).
float ClampViewZoom(float zoom, float fallback);
// The rotation kept in [0, 1): fmod(turns, 1), plus 1 when negative; NaN and infinities give 0.
float NormaliseViewTurns(float turns);

// The zoom ladder 0.05, 0.1, 0.25, 0.5, 0.75, 1, 2, 3, 4, 5, 6, 7, 8. zoomIn: the first step strictly
// above zoom; otherwise the first strictly below, searching from the top. false when there is none.
bool NextZoomStep(float zoom, int32_t zoomIn, float& out);

// A point in the view widget's root backdrop pixels to canvas pixels; widgetOrigin is the widget's
// top-left corner in backdrop pixels ((0, 0) without a widget).
vCRPoint MapViewToCanvas(const CanvasViewState& state, vCPoint widgetOrigin, vCRPoint p);
// A point in canvas pixels to the view widget's local pixels.
vCRPoint MapCanvasToView(const CanvasViewState& state, vCRPoint p);

// The view rectangle after the zoom became zoom: the new size is the painting's size times the zoom,
// rounded. With pivot inside the old rectangle (and the rectangle not empty) the painting point under
// the pivot stays under it; otherwise the old centre is kept.
vCRect ZoomedViewRect(const vCRect& view, int32_t width, int32_t height, float zoom, const vCPoint* pivot);

// The view rectangle moved so that its rotated bounding box keeps at least half of a widget of
// widgetWidth x widgetHeight covered, or the whole painting inside it when it is small.
vCRect ClampViewRectToWidget(const vCRect& view, float rotation, int32_t widgetWidth, int32_t widgetHeight);

// The margin of the soft shadow around the painting: shadow width x 2.4, truncated.
int32_t ShadowMargin(float shadowWidth);
// The view rectangle moved by the shadow offset turned against the rotation and grown by the margin.
vCRect ShadowRectFor(const vCRect& view, float rotation, vCPoint offset, float shadowWidth);
// One shadow profile of count entries: Gaussian ends of k = min(round(width x 3.5), ceil(count / 2))
// entries falling outward, full in between. Entry values are round(e^(-(s i)^2 / 2) x full) with
// s = 3.5 / max(0.5, width x 3.5).
void BuildShadowProfile(uint32_t* out, int32_t count, float shadowWidth, uint32_t full);

// The area that rectangle r covers once turned by rotation about its centre, as up to ten horizontal
// strips clipped to rows 0..widgetHeight: outer strips cover every pixel the turned rectangle touches,
// inner ones only pixels wholly inside it. Rotation 0 gives r itself. Returns the number of strips.
int32_t ViewRectStrips(const vCRect& r, float rotation, int32_t widgetHeight, int32_t outer, vCRect out[10]);

// The box a rectangle of the view invalidates when the painting is turned by rotation about the
// view rectangle's centre: the turned corners' bounds grown by half a pixel before and one after,
// limited to the widget and rounded.
vCRect RotatedInvalidBox(
    const vCRect& r, const vCRect& view, float rotation, int32_t widgetWidth, int32_t widgetHeight);
