// The tracing image on a real canvas: where each mode places the picture (read back through the colour
// pick), the scale clamp, the colour pick with auto trace on and off, the messages and their notices,
// and the placement through the transform overlay, which only modes 3 and 4 offer.

#include "TracingTestSupport.h"

#include <canvas/TracingPlacement.h>

#include <cmath>
#include <limits>

using namespace tracingtest;

namespace {

// A 20 x 10 picture whose red is 10 x its column and green 10 x its row, so that a bilinear sample at
// image position (u, v) reads red 10u and green 10v.
CImage* GradientPicture()
{
    return MakePicture(20, 10, [](int32_t x, int32_t y) {
        return CPixel::Pack(255, static_cast<uint32_t>(10 * x), static_cast<uint32_t>(10 * y), 0x40);
    });
}

class TracingPlacementTest : public TracingFixture { };

// Each mode read back through the colour under canvas points: the image position the sample stands for
// (red / 10, green / 10), or none. The painting is 80 x 60, the picture 20 x 10.
TEST_F(TracingPlacementTest, EachModePlacesThePictureAsItsFormulaSays)
{
    struct Case {
        const char* name;
        int32_t mode;
        float scale;
        vCPoint offset;
        float x, y; // canvas position
        bool hit;
        double u, v; // image position
    };
    const Case cases[] = {
        // Fit stretches the picture onto the painting whatever its proportions: the centre lands on the
        // picture's centre and the last canvas pixel on its last cells.
        { "fit, centre", 0, 0.5f, { 0, 0 }, 40, 30, true, 10, 5 },
        { "fit, corner", 0, 0.5f, { 0, 0 }, 0, 0, true, 0, 0 },
        { "fit, far corner", 0, 0.5f, { 0, 0 }, 75, 53, true, 18.75, 8.83 },
        // Inside fit letterboxes: a step of 0.25 on both axes, the picture's 10 rows on canvas rows
        // 10 .. 50, nothing above or below.
        { "inside fit, first row", 1, 0.5f, { 0, 0 }, 40, 10, true, 10, 0 },
        { "inside fit, band above", 1, 0.5f, { 0, 0 }, 40, 5, false, 0, 0 },
        { "inside fit, band below", 1, 0.5f, { 0, 0 }, 40, 55, false, 0, 0 },
        // Outside fit crops: a step of 1/6 on both axes, 3.33 columns cut on the left.
        { "outside fit, left edge", 2, 0.5f, { 0, 0 }, 0, 30, true, 3.333, 5 },
        { "outside fit, top edge", 2, 0.5f, { 0, 0 }, 40, 0, true, 10, 0 },
        // No scale at 0.5: the picture shows at half its size centred, canvas 35 .. 45 and 27.5 .. 32.5;
        // its last column cannot be sampled and past it there is nothing.
        { "no scale, centre", 3, 0.5f, { 0, 0 }, 40, 30, true, 10, 5 },
        { "no scale, first pixel", 3, 0.5f, { 0, 0 }, 35, 28, true, 0, 1 },
        { "no scale, last column", 3, 0.5f, { 0, 0 }, 44.5f, 30, false, 0, 0 },
        { "no scale, left of it", 3, 0.5f, { 0, 0 }, 30, 30, false, 0, 0 },
        // Tile mode: the same positions wrap around the picture.
        { "tile, past the last column", 4, 0.5f, { 0, 0 }, 45, 30, true, 0, 5 },
        { "tile, left of it", 4, 0.5f, { 0, 0 }, 30, 30, true, 10, 5 },
        { "tile, above it", 4, 0.5f, { 0, 0 }, 40, 25, true, 10, 5 },
        // The offset moves the picture's centre from the painting's: at scale 1 the picture's left edge
        // lies at 40 - 10 + 5.
        { "no scale, offset", 3, 1.0f, { 5, -3 }, 40, 30, true, 5, 8 },
        // The scale is held to 0.1 .. 10: 20 places as 10 (a tenth of an image pixel per canvas pixel),
        // 0.01 as 0.1 (ten image pixels per canvas pixel, so one canvas pixel right of the centre wraps
        // to the picture's first column; unclamped it would land on column 10).
        { "scale 20 as 10", 3, 20.0f, { 0, 0 }, 45, 30, true, 10.5, 5 },
        { "scale 10", 3, 10.0f, { 0, 0 }, 45, 30, true, 10.5, 5 },
        { "scale 0.01 as 0.1", 4, 0.01f, { 0, 0 }, 41, 30, true, 0, 5 },
        { "scale NaN as 0.1", 4, std::numeric_limits<float>::quiet_NaN(), { 0, 0 }, 41, 30, true, 0, 5 },
        // An unknown mode places nothing.
        { "mode 5", 5, 0.5f, { 0, 0 }, 40, 30, false, 0, 0 },
        { "mode -1", -1, 0.5f, { 0, 0 }, 40, 30, false, 0, 0 },
    };
    Install(GradientPicture());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, c.mode), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingScale, c.scale), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingOffset, c.offset), kResultOK);
        const uint32_t colour = Tracing().SampleAtCanvas(c.x, c.y);
        if (!c.hit) {
            EXPECT_EQ(colour, 0u);
            continue;
        }
        EXPECT_EQ(CPixel::A(colour), 255u);
        EXPECT_NEAR(CPixel::R(colour), 10.0 * c.u, 1.0);
        EXPECT_NEAR(CPixel::G(colour), 10.0 * c.v, 1.0);
    }
}

// The placement itself for sizes and values no message should be able to break.
TEST(TracingPlacement, RefusesWhatPlacesNothingAndStaysInsideSixtyFourBits)
{
    TracingPlacement p;
    EXPECT_FALSE(PlaceTracingImage(0, 1.0f, { 0, 0 }, 0, 10, 10, 10, &p));
    EXPECT_FALSE(PlaceTracingImage(0, 1.0f, { 0, 0 }, 10, 10, 10, 0, &p));
    EXPECT_FALSE(PlaceTracingImage(7, 1.0f, { 0, 0 }, 10, 10, 10, 10, &p));
    // The largest picture on a one-pixel painting, and the largest offsets.
    ASSERT_TRUE(PlaceTracingImage(1, 1.0f, { 0, 0 }, 1, 1, 16384, 16384, &p));
    EXPECT_EQ(p.sx, int64_t { 16384 } << 16);
    ASSERT_TRUE(PlaceTracingImage(3, 0.1f, { INT32_MAX, INT32_MIN }, 32000, 32000, 16384, 16384, &p));
    EXPECT_EQ(p.sx, 655360);
    EXPECT_LT(p.ox, 0);
    EXPECT_GT(p.oy, 0);
}

class TracingPickTest : public TracingFixture { };

// The pick where a stroke starts, through the view: the colour under the point becomes the current
// colour without its alpha; nothing with auto trace off, over a clear pixel, off the picture or with no
// picture at all.
TEST_F(TracingPickTest, PicksTheColourUnderThePointOnlyWithAutoTraceOn)
{
    struct Case {
        const char* name;
        bool picture;
        int32_t autoTrace;
        int32_t x, y; // canvas pixel under the view point
        bool picked;
        float r, g, b;
    };
    const Case cases[] = {
        { "opaque pixel", true, 1, 10, 10, true, 255.0f / 255, 0.0f, 64.0f / 255 },
        { "half clear pixel keeps only its colour", true, 1, 50, 10, true, 0.0f, 128.0f / 255, 1.0f },
        { "clear pixel", true, 1, 10, 50, false, 0, 0, 0 },
        { "auto trace off", true, 0, 10, 10, false, 0, 0, 0 },
        { "no picture", false, 1, 10, 10, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracing().Reset();
        m_chain.colours.clear();
        if (c.picture) {
            // Fit mode on a picture of the painting's size: canvas pixel = picture pixel. Left half red,
            // right half a half-clear blue-green, the bottom half clear.
            Install(MakePicture(kWidth, kHeight, [](int32_t x, int32_t y) -> uint32_t {
                if (y >= kHeight / 2)
                    return 0x00FFFFFFu;
                return x < kWidth / 2 ? 0xFFFF0040u : 0x800080FFu;
            }));
            ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, 0), kResultOK);
        }
        ASSERT_EQ(Set(ResourceIds::kMsgTracingAuto, c.autoTrace), kResultOK);
        const vCPoint point { kLeft + c.x, kTop + c.y };
        EXPECT_EQ(Tracing().PickColourAt(&point), kResultOK);
        ASSERT_EQ(m_chain.colours.size(), c.picked ? 1u : 0u);
        if (c.picked) {
            EXPECT_FLOAT_EQ(m_chain.colours[0][0], c.r);
            EXPECT_FLOAT_EQ(m_chain.colours[0][1], c.g);
            EXPECT_FLOAT_EQ(m_chain.colours[0][2], c.b);
        }
    }
}

class TracingMessageTest : public TracingFixture { };

// Every stored value comes back through its query; the values a painting keeps announce the change
// (0xFF00000D) before they are stored; the whole record travels in one message.
TEST_F(TracingMessageTest, ValuesRoundTripAndAnnounceTheChange)
{
    struct Case {
        uint32_t id;
        bool announces;
    };
    const Case cases[] = {
        { ResourceIds::kMsgTracingMode, true },
        { ResourceIds::kMsgTracingOpacity, true },
        { ResourceIds::kMsgTracingScale, true },
        { ResourceIds::kMsgTracingThird, true },
        { ResourceIds::kMsgTracingOffset, true },
        { ResourceIds::kMsgTracingAuto, false },
    };
    for (const Case& c : cases) {
        m_chain.sent.clear();
        if (c.id == ResourceIds::kMsgTracingOffset) {
            ASSERT_EQ(Set(c.id, vCPoint { -7, 12 }), kResultOK);
            vCPoint back { 0, 0 };
            ASSERT_EQ(Send(c.id, reinterpret_cast<PXMsgWord>(&back), 0), kResultOK);
            EXPECT_EQ(back.x, -7);
            EXPECT_EQ(back.y, 12);
        } else if (c.id == ResourceIds::kMsgTracingMode || c.id == ResourceIds::kMsgTracingAuto) {
            ASSERT_EQ(Set(c.id, int32_t { c.id == ResourceIds::kMsgTracingMode ? 4 : 0 }), kResultOK);
            int32_t back = -1;
            ASSERT_EQ(Send(c.id, reinterpret_cast<PXMsgWord>(&back), 0), kResultOK);
            EXPECT_EQ(back, c.id == ResourceIds::kMsgTracingMode ? 4 : 0);
        } else {
            ASSERT_EQ(Set(c.id, 0.75f), kResultOK);
            float back = 0;
            ASSERT_EQ(Send(c.id, reinterpret_cast<PXMsgWord>(&back), 0), kResultOK);
            EXPECT_EQ(back, 0.75f);
        }
        EXPECT_EQ(m_chain.Count(ResourceIds::kMsgPaintingChanged), c.announces ? 1 : 0) << std::hex << c.id;
    }
    CTracingImageDef record;
    ASSERT_EQ(Send(ResourceIds::kMsgTracingRecord, reinterpret_cast<PXMsgWord>(&record), 0), kResultOK);
    EXPECT_EQ(record.m_nScaleMode, 4);
    EXPECT_EQ(record.m_fAutoTrace, 0);
    EXPECT_EQ(record.m_rOpacity, 0.75f);
    EXPECT_EQ(record.m_rScale, 0.75f);
    EXPECT_EQ(record.m_rExtra, 0.75f);
    EXPECT_EQ(record.m_ptOffset.x, -7);
}

// Visibility: 1 shows, 0 hides, 2 toggles round the backbone, anything else (or an extra word) does
// nothing; the picture's presence answers as a word; clearing by message keeps the name, clearing
// the image itself empties it.
TEST_F(TracingMessageTest, VisibilityTogglesAndTheTwoClearsDifferInTheName)
{
    auto visible = [this] {
        int32_t v = -1;
        EXPECT_EQ(Send(ResourceIds::kMsgTracingVisible, reinterpret_cast<PXMsgWord>(&v), 0), kResultOK);
        return v;
    };
    EXPECT_EQ(visible(), 0) << "hidden until shown";
    const struct {
        PXMsgWord value;
        PXMsgWord extra;
        int32_t after;
    } steps[] = { { 1, 0, 1 }, { 2, 0, 0 }, { 2, 0, 1 }, { 0, 5, 1 }, { 7, 0, 1 }, { 0, 0, 0 } };
    for (const auto& s : steps) {
        EXPECT_EQ(Send(ResourceIds::kMsgTracingVisible, s.value, 1, s.extra), kResultOK);
        EXPECT_EQ(visible(), s.after) << s.value << " " << s.extra;
    }

    Install(GradientPicture());
    int32_t exists = 0;
    EXPECT_EQ(Send(ResourceIds::kMsgTracingExists, reinterpret_cast<PXMsgWord>(&exists), 0), kResultOK);
    EXPECT_EQ(exists, 1);
    ASSERT_EQ(Set(ResourceIds::kMsgTracingName, vCString(u"photo")), kResultOK);
    EXPECT_EQ(Send(ResourceIds::kMsgNoTracing, 0), kResultOK);
    EXPECT_EQ(Tracing().HasImage(), 0);
    EXPECT_TRUE(Tracing().GetName() == vCString(u"photo"));
    Install(GradientPicture());
    Tracing().ClearTracingImage(1);
    EXPECT_EQ(Tracing().HasImage(), 0);
    EXPECT_TRUE(Tracing().GetName().IsEmpty());
    EXPECT_EQ(Send(ResourceIds::kMsgTracingExists, reinterpret_cast<PXMsgWord>(&exists), 0), kResultOK);
    EXPECT_EQ(exists, 0);
    // A picture without pixels is not taken: it stays the sender's.
    CImage empty;
    EXPECT_EQ(Send(ResourceIds::kMsgTracingImage, reinterpret_cast<PXMsgWord>(&empty)), 0);
    EXPECT_EQ(Tracing().HasImage(), 0);
}

class TracingPlacementOverlayTest : public TracingFixture { };

// The overlay is offered only in modes 3 and 4 with a picture shown at an opacity above 0; its record
// holds the picture's rectangle about the origin, the scale and the centre plus the offset.
TEST_F(TracingPlacementOverlayTest, OnlyModesThreeAndFourWithAShownPictureStartTheOverlay)
{
    struct Case {
        const char* name;
        int32_t mode;
        bool picture;
        int32_t visible;
        float opacity;
        bool starts;
    };
    const Case cases[] = {
        { "fit", 0, true, 1, 0.5f, false },
        { "inside fit", 1, true, 1, 0.5f, false },
        { "outside fit", 2, true, 1, 0.5f, false },
        { "no scale", 3, true, 1, 0.5f, true },
        { "tile", 4, true, 1, 0.5f, true },
        { "no picture", 3, false, 1, 0.5f, false },
        { "hidden", 3, true, 0, 0.5f, false },
        { "opacity 0", 4, true, 1, 0.0f, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tracing().Reset();
        m_host.starts = 0;
        if (c.picture)
            Install(GradientPicture());
        ASSERT_EQ(Send(ResourceIds::kMsgTracingVisible, static_cast<PXMsgWord>(c.visible)), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingOpacity, c.opacity), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, c.mode), kResultOK);
        ASSERT_EQ(Set(ResourceIds::kMsgTracingOffset, vCPoint { 3, -2 }), kResultOK);
        // The mode commands announce the change, which offers the placement.
        EXPECT_EQ(Send(ResourceIds::kMsgTracingModeChanged, 0), kResultOK);
        EXPECT_EQ(m_host.starts, c.starts ? 1 : 0);
        EXPECT_EQ(Tracing().StartTransform(), c.starts ? kResultOK : kResultBadFormat);
    }
    const CXFormInfo& r = m_host.started;
    EXPECT_EQ(r.nFlags, CTracingManager::kOverlayFlags);
    EXPECT_EQ(r.rBounds.left, -10.0f);
    EXPECT_EQ(r.rBounds.top, -5.0f);
    EXPECT_EQ(r.rBounds.right, 10.0f);
    EXPECT_EQ(r.rBounds.bottom, 5.0f);
    EXPECT_EQ(r.ptScale.x, 0.5f);
    EXPECT_EQ(r.ptScale.y, 0.5f);
    EXPECT_EQ(r.fRotation, 0.0f);
    EXPECT_EQ(r.ptPosition.x, 43.0f);
    EXPECT_EQ(r.ptPosition.y, 28.0f);
    EXPECT_EQ(m_host.target, &Tracing());

    // A script being played does not start it.
    m_host.scriptState = CCanvasScriptHost::kScriptPlaying;
    m_host.starts = 0;
    EXPECT_EQ(Send(ResourceIds::kMsgTracingModeChanged, 0), kResultOK);
    EXPECT_EQ(m_host.starts, 0);
}

// The overlay's changes come back as offset and scale only; the end of a change is recorded while
// recording; a cancel brings the start record back; a record that says nothing sound changes nothing;
// the overlay is let go when the picture or the manager goes.
TEST_F(TracingPlacementOverlayTest, TheOverlaysRecordBecomesOffsetAndScale)
{
    Install(GradientPicture());
    ASSERT_EQ(Send(ResourceIds::kMsgTracingVisible, 1), kResultOK);
    ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, 3), kResultOK);
    ASSERT_EQ(Tracing().StartTransform(), kResultOK);
    ASSERT_NE(m_host.callback, nullptr);
    const CXFormInfo start = m_host.started;
    m_host.scriptState = CCanvasScriptHost::kScriptRecording;

    CXFormInfo moved = start;
    moved.ptPosition = { 52.4f, 20.6f };
    moved.ptScale = { 1.5f, 1.5f };
    moved.fRotation = 0.25f; // the picture does not turn: the rotation is not taken
    EXPECT_EQ(m_host.callback(m_host.target, 0, 0, &moved, 3), kResultOK);
    // (52.4 - 40, 20.6 - 30) rounded half up.
    EXPECT_EQ(Tracing().GetOffset().x, 12);
    EXPECT_EQ(Tracing().GetOffset().y, -9);
    EXPECT_EQ(Tracing().GetScale(), 1.5f);
    EXPECT_TRUE(m_host.recordedOffsets.empty()) << "only the end of a change is recorded";
    EXPECT_EQ(m_host.callback(m_host.target, 0, 0, &moved, 11), kResultOK);
    ASSERT_EQ(m_host.recordedOffsets.size(), 1u);
    EXPECT_EQ(m_host.recordedOffsets[0].x, 12);
    EXPECT_EQ(m_host.recordedScales[0], 1.5f);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e9f }) {
        CXFormInfo broken = moved;
        broken.ptPosition.x = bad;
        EXPECT_EQ(m_host.callback(m_host.target, 0, 0, &broken, 3), kResultOK);
        broken = moved;
        broken.ptScale.x = bad == 3e9f ? -1.0f : bad;
        EXPECT_EQ(m_host.callback(m_host.target, 0, 0, &broken, 3), kResultOK);
        EXPECT_EQ(Tracing().GetOffset().x, 12);
        EXPECT_EQ(Tracing().GetScale(), 1.5f);
    }

    CXFormInfo cancelled = start;
    EXPECT_EQ(m_host.callback(m_host.target, 0, 0, &cancelled, 10), kResultOK);
    EXPECT_EQ(Tracing().GetOffset().x, 0);
    EXPECT_EQ(Tracing().GetOffset().y, 0);
    EXPECT_EQ(Tracing().GetScale(), 0.5f);

    EXPECT_TRUE(m_host.dropped.empty());
    ASSERT_EQ(Send(ResourceIds::kMsgNoTracing, 0), kResultOK);
    ASSERT_EQ(m_host.dropped.size(), 1u);
    EXPECT_EQ(m_host.dropped[0], &Tracing());
}

// Applying the overlay without moving it keeps the placement, on a canvas of odd sides and with offsets
// left of and above the centre too (the centre lies on a half pixel there).
TEST_F(TracingPlacementOverlayTest, AnUnmovedPlacementKeepsItsOffset)
{
    for (const vCPoint size : { vCPoint { 80, 60 }, vCPoint { 81, 61 } }) {
        ASSERT_EQ(m_canvas.SetCanvasSize(size.x, size.y), kResultOK);
        for (const vCPoint offset : { vCPoint { 3, -2 }, vCPoint { -5, 7 }, vCPoint { 0, 0 } }) {
            SCOPED_TRACE(testing::Message() << size.x << " " << offset.x << "," << offset.y);
            Tracing().Reset();
            Install(GradientPicture());
            ASSERT_EQ(Send(ResourceIds::kMsgTracingVisible, 1), kResultOK);
            ASSERT_EQ(Set(ResourceIds::kMsgTracingMode, 4), kResultOK);
            ASSERT_EQ(Set(ResourceIds::kMsgTracingOffset, offset), kResultOK);
            ASSERT_EQ(Tracing().StartTransform(), kResultOK);
            CXFormInfo same = m_host.started;
            EXPECT_EQ(m_host.callback(m_host.target, 0, 0, &same, 11), kResultOK);
            EXPECT_EQ(Tracing().GetOffset().x, offset.x);
            EXPECT_EQ(Tracing().GetOffset().y, offset.y);
        }
    }
}

} // namespace
