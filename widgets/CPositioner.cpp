#include <widgets/CPositioner.h>

#include <cmath>

namespace {

// Frames stay well inside 32-bit range so that sums such as x + w and pw - x cannot overflow.
constexpr float kLimit = 536870912.0f; // 2^29

} // namespace

bool CPositioner::HasAnyFlag() const
{
    return xRelative || yRelative || xFromRight || yFromBottom || widthRelative || heightRelative || widthFill
        || heightFill || rightAnchored || bottomAnchored || xCentred || yCentred;
}

int32_t CPositioner::Round(float v)
{
    if (std::isnan(v))
        return 0;
    if (v > kLimit)
        v = kLimit;
    else if (v < -kLimit)
        v = -kLimit;
    return v > 0 ? static_cast<int32_t>(v + 0.5f) : static_cast<int32_t>(v - 0.5f);
}

bool CPositioner::ComputeFrame(bool hasParent, int32_t pw, int32_t ph, int32_t keepInside, vCRect& out) const
{
    if (!hasParent) {
        if (HasAnyFlag())
            return false;
        pw = 0;
        ph = 0;
    }

    // Sizes. Fill only applies under a parent (a root without flags never gets here with it set).
    int32_t w;
    if (widthFill && hasParent)
        w = pw - Round(width);
    else if (widthRelative)
        w = Round(width * static_cast<float>(pw));
    else
        w = Round(width);
    int32_t h;
    if (heightFill && hasParent)
        h = ph - Round(height);
    else if (heightRelative)
        h = Round(height * static_cast<float>(ph));
    else
        h = Round(height);

    // Positions use the sizes before the negative clamp: a fill wider than the parent centres on the
    // negative width.
    int32_t left;
    if (xCentred) {
        left = Round(0.5f * static_cast<float>(pw - w));
    } else {
        left = xRelative ? Round(x * static_cast<float>(pw)) : Round(x);
        if (xFromRight)
            left = pw - left;
        if (rightAnchored)
            left -= w;
    }
    int32_t top;
    if (yCentred) {
        top = Round(0.5f * static_cast<float>(ph - h));
    } else {
        top = yRelative ? Round(y * static_cast<float>(ph)) : Round(y);
        if (yFromBottom)
            top = ph - top;
        if (bottomAnchored)
            top -= h;
    }

    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    vCRect frame { left, top, left + w, top + h };

    // Keep inside: only one edge is corrected, the left (top) one first.
    if (hasParent && keepInside) {
        int32_t dx = 0;
        if (!xCentred) {
            if (frame.left < 0)
                dx = -frame.left;
            else if (frame.right > pw)
                dx = pw - frame.right;
        }
        int32_t dy = 0;
        if (!yCentred) {
            if (frame.top < 0)
                dy = -frame.top;
            else if (frame.bottom > ph)
                dy = ph - frame.bottom;
        }
        frame.left += dx;
        frame.right += dx;
        frame.top += dy;
        frame.bottom += dy;
    }
    out = frame;
    return true;
}
