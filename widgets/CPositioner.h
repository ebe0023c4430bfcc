#pragma once

#include <foundation/vCGeometry.h>

#include <cstdint>

// The layout record every widget carries: where the widget sits inside its parent and how large it is,
// in pixels or as a fraction of the parent, measured from the left or the right, anchored by either
// edge, or centred. CWidget::Layout turns it and the parent's frame into the widget's frame; the
// widget's size and position setters write it, resource data fills it, and owners may edit it directly
// (then call CWidget::Layout). All fields start at zero: (0, 0), 0 x 0, absolute pixels. Flags are 0 or 1.
// Threads: main thread only, like the widget that holds it. Owned by value by its CWidget.
class CPositioner {
public:
    float x { 0 }; // pixels, or a fraction of the parent's width when xRelative is set
    float y { 0 };
    int32_t xRelative { 0 };
    int32_t yRelative { 0 };
    int32_t xFromRight { 0 }; // x measured leftward from the parent's right edge
    int32_t yFromBottom { 0 };
    float width { 0 }; // pixels, or a fraction of the parent's width when widthRelative is set
    float height { 0 };
    int32_t widthRelative { 0 };
    int32_t heightRelative { 0 };
    int32_t widthFill { 0 }; // width is the parent's width minus the width field
    int32_t heightFill { 0 };
    int32_t rightAnchored { 0 }; // x names the widget's right edge
    int32_t bottomAnchored { 0 };
    int32_t xCentred { 0 }; // centred horizontally; x and its flags are ignored
    int32_t yCentred { 0 };

    // Whether any of the twelve flags is set: a widget without a parent is then left where it is.
    bool HasAnyFlag() const;

    // v rounded half away from zero, in single precision. Values beyond +-2^29 (and NaN, as 0) are
    // clamped first so that frames built from untrusted resource data stay inside 32-bit arithmetic.
    static int32_t Round(float v);

    // The frame for a parent of size pw x ph (steps 2 to 5 of the layout): sizes, then positions from
    // the unclamped sizes, then negative sizes clamped to 0, then, with keepInside, one edge moved back
    // inside the parent. A root (hasParent false) with any flag set gives false and leaves out alone;
    // a root without flags is placed against a 0 x 0 parent.
    bool ComputeFrame(bool hasParent, int32_t pw, int32_t ph, int32_t keepInside, vCRect& out) const;
};

static_assert(sizeof(CPositioner) == 64, "the layout record is sixteen 32-bit words");
