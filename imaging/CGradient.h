#pragma once

#include <foundation/vCArray.h>
#include <foundation/vCResourceObject.h>

#include <cstdint>

class vCResIndex;
class vCStream;
class vCString;

// A colour ramp: an ordered list of points, each a colour (0xAARRGGBB) at a position that normally lies
// in 0..1, sampled through a table of 4096 colours in which entry i stands for position i / 4095. The
// table is rebuilt lazily: every change marks it dirty, GetColourAt rebuilds it before sampling, and
// code that reads GetTable directly calls RebuildTable first when IsDirty says so.
// With the grey flag set the table holds grey words instead of colours: the alpha in the top byte and a
// 16-bit grey value in the low 16 bits (bits 16 to 23 clear).
// Gradients load from resource files (the resource payload, ReadPointList) and travel inside other
// records in a tagged stream form of their own (Read, Write). Both readers take untrusted data: a
// truncated or malformed gradient is refused with a result code and leaves the gradient unchanged.
// Threads: no lock; one thread uses a gradient at a time. The lazy rebuild writes the table, so two
// threads must not sample the same gradient while it is dirty.
// Ownership: owned by whoever creates or embeds it (or by a resource pool once added to one).
class CGradient : public vCResourceObject {
public:
    static constexpr uint32_t kTypeCode = 'grad';
    static constexpr int32_t kTableSize = 4096;
    static constexpr uint32_t kStreamVersion = 1;

    // Interpolation modes. Other values are kept and written back but fill no table entries.
    static constexpr int32_t kModeLinear = 0;
    static constexpr int32_t kModeSpline = 1;
    static constexpr int32_t kModeSmooth = -1;

    struct Point {
        uint32_t colour;
        float position;
    };

    // Two points {from, 0.0} and {to, 1.0}, grey flag off, linear, table zeroed and dirty.
    CGradient(uint32_t fromColour, uint32_t toColour);
    ~CGradient() override;

    // Loads the gradient resource (type 'grad') of that ID (or exact name) from a stream holding a
    // resource file, through the index when it knows the resource: a null stream, or the application's
    // own resource stream, means the application's resource file and its index. The chunk's payload is
    // read with ReadPointList. 0; the locate's failure (22 when the file has no such gradient; 6 for a
    // null stream when there is no application resource file, 17 when it is not open); otherwise
    // ReadPointList's result.
    [[nodiscard]] virtual int32_t GetFromRes(uint32_t id, vCStream* stream, const vCResIndex* index);
    [[nodiscard]] virtual int32_t GetFromResByName(const vCString& name, vCStream* stream, const vCResIndex* index);

    // The tagged stream form: type code 'grad', version 1, grey flag (4-byte boolean), interpolation
    // mode, point count, then position and colour per point (little-endian).
    // Read: 6 for a wrong type code or version, the stream's code (16 at the end) for data that stops
    // early or a count beyond what remains, 5 out of memory; on any failure nothing changes. Points are
    // stored as they come, unsorted; a count below 1 gives an empty list. 0 on success.
    [[nodiscard]] virtual int32_t Read(vCStream* stream);
    // The same fields in the same order; the first failing write's code, or 0.
    [[nodiscard]] virtual int32_t Write(vCStream* stream);
    // The resource payload: a signed count, then colour and position per point, each added with
    // SetPoint (existing points are not cleared first, so points at 0 and 1 replace the end points).
    // Failures are reported to LogError with code 23; a read failure returns the stream's code, a point
    // that cannot be added 23. On any failure nothing changes. 0 on success.
    [[nodiscard]] virtual int32_t ReadPointList(vCStream* stream);

    // Sets a point; marks the table dirty and returns the index of the point set, or -1:
    // a position of exactly 0 replaces the first point; a position from 1 up to (not including) 2
    // replaces the last point; otherwise a point at the same position is replaced, or the point goes in
    // before the first point lying beyond it. A position beyond every point (or NaN) gives -1, as does
    // running out of memory. In an empty list the point becomes the only point.
    int32_t SetPoint(uint32_t colour, float position);
    // Recolours the point at index (past the end: the last point; negative: the first) and marks the
    // table dirty. Nothing happens in an empty list.
    void SetPointColour(int32_t index, uint32_t colour);

    // The sample at integer position pos of a ramp of range entries (0 <= pos < range), rebuilding the
    // table first when it is dirty. Below 2048 entries the nearest table entry below; from 2048 up a
    // mix of two neighbouring entries with an 8-bit fraction. pos is clamped into 0..range - 1; a
    // range below 1 samples entry 0.
    uint32_t GetColourAt(int32_t pos, int32_t range);
    // Recomputes the table from the points and clears the dirty flag.
    void RebuildTable();

    bool IsDirty() const { return m_dirty != 0; }
    const uint32_t* GetTable() const { return m_table; }

    int32_t GetPointCount() const { return m_points.GetCount(); }
    // The point at index, which must be below GetPointCount.
    const Point& GetPoint(int32_t index) const { return m_points[index]; }

    bool GetGreyFlag() const { return m_greyFlag; }
    void SetGreyFlag(bool grey)
    {
        m_greyFlag = grey;
        m_dirty = 1;
    }
    int32_t GetInterpolationMode() const { return m_interpolationMode; }
    void SetInterpolationMode(int32_t mode)
    {
        m_interpolationMode = mode;
        m_dirty = 1;
    }

    // A new black-to-white gradient (made with PXNew) loaded with GetFromResByName; null when loading
    // fails (the gradient is deleted) or memory runs out. The caller owns the gradient.
    static CGradient* CreateFromResByName(
        const vCString& name, vCStream* stream = nullptr, const vCResIndex* index = nullptr);

    // A colour as a grey word: alpha kept, grey floor((red + green + blue) / 3) * 257 in the low 16 bits.
    static uint32_t ToGreyWord(uint32_t colour);

private:
    // SetPoint's placement rule applied to any point list.
    static int32_t SetPointIn(vCArray<Point>& points, uint32_t colour, float position);
    // Fills count entries from first with the ramp from a to b (c the colour after b, for the spline).
    void FillSegment(int32_t first, int32_t count, uint32_t a, uint32_t b, uint32_t c);

    uint32_t m_table[kTableSize] {};
    vCArray<Point> m_points { -1 };
    int32_t m_dirty { 1 };
    bool m_greyFlag { false };
    int32_t m_interpolationMode { kModeLinear };
};
