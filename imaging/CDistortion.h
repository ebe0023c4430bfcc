#pragma once

#include <foundation/vCGeometry.h>
#include <imaging/SimdForms.h>

#include <cstdint>

// Mappings between an axis-aligned source rectangle and a destination quadrilateral, for warping a
// layer or a sticker onto four freely placed corners. P0 corresponds to the source's top-left corner,
// P1 to its top-right, P2 to its bottom-right and P3 to its bottom-left. CPerspective is projective
// (straight lines stay straight); CBilinear divides the quadrilateral's edges evenly. Drawing code
// walks destination pixels and asks MapToSource where each comes from: a point outside the
// quadrilateral answers with the far-away marker (1e20, 1e20), which every sampler treats as outside.
// MapToDest places source points (corners, outline, grid points) and extrapolates outside the source.
// Degenerate input never yields a value that is not a number: a quadrilateral whose corners are
// collinear or coincide maps nothing back (MapToSource answers the marker everywhere), and a source of
// zero width or height maps every point onto its one column or row.
// Threads: the objects are immutable after construction; any thread may map through them.
// Ownership: plain values owned by their user.
namespace CDistortion {

// The answer of MapToSource for a point outside the quadrilateral.
inline constexpr vCRPoint kFarAway { 1e20f, 1e20f };

// Inverts the 2 x 2 matrix (a, b; c, d) in place: det = a d - c b; exactly 0 gives 6 and leaves the
// matrix as it was; otherwise (d/det, -b/det, -c/det, a/det) through one reciprocal, and 0.
[[nodiscard]] int32_t Invert2x2(float* m);

class CDistortionBase {
public:
    virtual ~CDistortionBase() = default;
    virtual vCRPoint MapToSource(const vCRPoint& destination) const = 0;
    virtual vCRPoint MapToDest(const vCRPoint& source) const = 0;
};

// The projective map. Fields as computed by the constructor (single precision); quad holds the four
// corners P0..P3.
class CPerspective : public CDistortionBase {
public:
    CPerspective(const vCRPoint* quad, const vCRRect& source);
    vCRPoint MapToSource(const vCRPoint& destination) const override;
    vCRPoint MapToDest(const vCRPoint& source) const override;
    // MapToSource of the points (x0 + i, y) for i < count into out; the AVX2 form maps eight points
    // at once with the same single-precision operations in the same order.
    void MapRowToSource(SimdForms forms, int32_t x0, float y, int32_t count, vCRPoint* out) const;

    // Whether the corners left the map without meaning (collinear or coincident corners).
    bool IsDegenerate() const { return m_degenerate; }
    float CoefficientA() const { return m_a; }
    float CoefficientB() const { return m_b; }
    float CoefficientG() const { return m_g; }
    float CoefficientH() const { return m_h; }

private:
    float m_width;
    float m_height;
    float m_left;
    float m_top;
    vCRPoint m_p0;
    float m_a { 0.0f };
    float m_b { 0.0f };
    float m_aPlusOne { 1.0f };
    float m_bPlusOne { 1.0f };
    float m_inverse[4] {};
    float m_g { 0.0f };
    float m_h { 0.0f };
    float m_p { 1.0f };
    float m_r { 1.0f };
    float m_edges[4] {};
    vCRPoint m_quad[4];
    bool m_degenerate { false };
};

// The bilinear map: e1 = P1 - P0, e3 = P3 - P0, c = P0 + P2 - P1 - P3, A = cross(e1, e3) and
// B = cross(e1, c) in double precision, C = cross(e3, c) in single precision.
class CBilinear : public CDistortionBase {
public:
    CBilinear(const vCRPoint* quad, const vCRRect& source);
    vCRPoint MapToSource(const vCRPoint& destination) const override;
    vCRPoint MapToDest(const vCRPoint& source) const override;

private:
    vCRPoint m_e1;
    vCRPoint m_e3;
    vCRPoint m_c;
    double m_A;
    double m_B;
    float m_C;
    float m_width;
    float m_height;
    float m_left;
    float m_top;
    vCRPoint m_quad[4];
};

} // namespace CDistortion
