/*
 * Turns one tagged chunk of a stream into a widget effect and attaches it to a widget.
 * CreateEffectFromData has NewEffect make the object for the tag, then ReadFields picks the reader
 * for the same tag, which pulls the fields in stored order and hands them to the effect's setters.
 * The chunk has no length or field markers, so one read added, dropped or moved shifts everything
 * after it. Position and overlay are not effect properties; they travel back in a Placement for
 * the attach step. The first non-zero result ends the work, and the half-filled effect is deleted.
 */
#include <widgets/WidgetEffectData.h>

#include <foundation/ErrorHooks.h>
#include <foundation/ResultCode.h>
#include <foundation/vCMemory.h>
#include <foundation/vCStream.h>
#include <foundation/vCString.h>
#include <widgets/CWidget.h>
#include <widgets/CWidgetEffectBorder.h>
#include <widgets/CWidgetEffectCutout.h>
#include <widgets/CWidgetEffectGlow.h>
#include <widgets/CWidgetEffectGradient.h>
#include <widgets/CWidgetEffectShadow.h>
#include <widgets/CWidgetEffectTexture.h>

namespace {

// Reads one field; a failure logs its message with the read's code. The failing result, or 0.
class FieldReader {
public:
    // The stream is borrowed: the reader advances it but never deletes it, and it must outlive the
    // reader.
    explicit FieldReader(vCStream* stream)
        : m_stream(stream)
    {
    }
    int32_t Int(int32_t& value, const char16_t* message) { return Check(m_stream->ReadLong(&value), message); }
    int32_t Real(float& value, const char16_t* message) { return Check(m_stream->ReadFloat(&value), message); }
    // An attach position: 0..3, else 6 with the field's message.
    int32_t Position(int32_t& value, const char16_t* message)
    {
        // Int has already logged a failed read, so the code is returned as it is and the message
        // is not logged twice.
        if (int32_t r = Int(value, message))
            return r;
        // The refused number is already in value at this point, so a caller must not use it after
        // a failure.
        if (value < 0 || value > 3)
            return Check(kResultBadArgument, message);
        return kResultOK;
    }
    vCStream* Stream() const { return m_stream; }

private:
    // Returns the result it was given, so that a read, its log line and the early return fit in
    // one expression.
    static int32_t Check(int32_t result, const char16_t* message)
    {
        if (result)
            LogError(result, vCString(message));
        return result;
    }
    vCStream* m_stream;
};

// What every chunk yields besides its own fields.
struct Placement {
    // These defaults decide the attachment when there is no stream or the chunk has no fields:
    // position 0 of the under group.
    int32_t position { 0 };
    int32_t overlay { 0 };
};

// The log lines that differ between the two chunks sharing ReadShadow; the layout they describe is
// the same.
struct ShadowMessages {
    const char16_t* layer;
    const char16_t* colour;
    const char16_t* radius;
    const char16_t* xOff;
    const char16_t* yOff;
    const char16_t* opacity;
    const char16_t* clip;
    const char16_t* overlay;
};

// The strings are matched to the members by position, so a change of order in ShadowMessages must
// be repeated in both tables.
constexpr ShadowMessages kShadowMessages { u"Shadow layer.", u"Shadow colour.", u"Shadow Radius.", u"Shadow XOff.",
    u"Shadow YOff.", u"Shadow Opacity.", u"Shadow Clip to Widget.", u"Shadow Overlay." };
constexpr ShadowMessages kGlowMessages { u"Glow layer.", u"Glow colour.", u"Glow Radius.", u"Glow XOff.", u"Glow YOff.",
    u"Glow Opacity.", u"Glow Clip to Widget.", u"Glow Overlay." };

// 'shad' and 'glow': position, colour (red, green, blue replace the effect's; its alpha stays), radius,
// x and y offset, opacity, clip to widget (0 none, 1 inside, 2 outside, else unchanged), overlay.
int32_t ReadShadow(FieldReader& in, CWidgetEffectShadow* effect, const ShadowMessages& text, Placement& place)
{
    int32_t colour = 0;
    float radius = 0;
    vCPoint offset;
    int32_t opacity = 0;
    int32_t clip = 0;
    if (int32_t r = in.Position(place.position, text.layer))
        return r;
    if (int32_t r = in.Int(colour, text.colour))
        return r;
    // The top byte comes from the effect and the rest from the file: with a current colour of
    // 0x80000000 and a stored 0xFF102030, the effect gets 0x80102030.
    if (int32_t r
        = effect->SetColour((effect->GetColour() & 0xFF000000u) | (static_cast<uint32_t>(colour) & 0x00FFFFFFu), 0))
        return r;
    if (int32_t r = in.Real(radius, text.radius))
        return r;
    if (int32_t r = effect->SetRadius(radius, 0))
        return r;
    if (int32_t r = in.Int(offset.x, text.xOff))
        return r;
    if (int32_t r = in.Int(offset.y, text.yOff))
        return r;
    // The offset is applied once both halves are read, so a failed read of y does not leave the
    // effect with only x changed.
    if (int32_t r = effect->SetOffset(offset, 0))
        return r;
    if (int32_t r = in.Int(opacity, text.opacity))
        return r;
    if (int32_t r = effect->SetOpacity(static_cast<uint32_t>(opacity), 0))
        return r;
    if (int32_t r = in.Int(clip, text.clip))
        return r;
    if (int32_t r = effect->SetClip(clip, 0))
        return r;
    // The overlay is not range-checked, because each value selects a group when the effect is
    // attached.
    return in.Int(place.overlay, text.overlay);
}

// The same sequence as ReadShadow but without the clip field: opacity is followed directly by
// overlay. Sending this chunk through ReadShadow would take the overlay for the clip and read past
// the chunk.
int32_t ReadCutout(FieldReader& in, CWidgetEffectCutout* effect, Placement& place)
{
    int32_t colour = 0;
    float radius = 0;
    vCPoint offset;
    int32_t opacity = 0;
    if (int32_t r = in.Position(place.position, u"Cutout layer."))
        return r;
    if (int32_t r = in.Int(colour, u"Cutout colour."))
        return r;
    // As for a shadow, the stored top byte is masked off and the effect keeps its own.
    if (int32_t r
        = effect->SetColour((effect->GetColour() & 0xFF000000u) | (static_cast<uint32_t>(colour) & 0x00FFFFFFu), 0))
        return r;
    if (int32_t r = in.Real(radius, u"Cutout Radius."))
        return r;
    if (int32_t r = effect->SetRadius(radius, 0))
        return r;
    if (int32_t r = in.Int(offset.x, u"Cutout XOff."))
        return r;
    if (int32_t r = in.Int(offset.y, u"Cutout YOff."))
        return r;
    if (int32_t r = effect->SetOffset(offset, 0))
        return r;
    if (int32_t r = in.Int(opacity, u"Cutout Opacity."))
        return r;
    if (int32_t r = effect->SetOpacity(static_cast<uint32_t>(opacity), 0))
        return r;
    return in.Int(place.overlay, u"Cutout Overlay.");
}

// Each point record is an i32 colour and an f32 location.
constexpr int64_t kPointRecordBytes = 8;

// The one chunk of variable size: the point records sit between the count and the opacity, so
// opacity and overlay are found only after exactly count records have been consumed.
int32_t ReadGradient(FieldReader& in, CWidgetEffectGradient* effect, Placement& place)
{
    float angle = 0;
    int32_t blend = 0;
    int32_t type = 0;
    float centreX = 0;
    float centreY = 0;
    int32_t count = 0;
    int32_t opacity = 0;
    if (int32_t r = in.Position(place.position, u"Gradient layer."))
        return r;
    if (int32_t r = in.Real(angle, u"Gradient Effect angle."))
        return r;
    if (int32_t r = effect->SetAngle(angle, 0))
        return r;
    if (int32_t r = in.Int(blend, u"Gradient Effect blend."))
        return r;
    // A mode without a blend procedure is refused rather than kept for drawing to stumble on.
    if (effect->SetBlendMode(static_cast<uint32_t>(blend), 0)) {
        // FieldReader logs failed reads only, so this refusal is logged here. The setter's own
        // code is replaced by kResultBadArgument.
        LogError(kResultBadArgument, vCString(u"Gradient Effect blend."));
        return kResultBadArgument;
    }
    if (int32_t r = in.Int(type, u"Gradient Effect type."))
        return r;
    if (int32_t r = effect->SetGradientType(type, 0))
        return r;
    if (int32_t r = in.Real(centreX, u"Gradient Effect centre x."))
        return r;
    if (int32_t r = in.Real(centreY, u"Gradient Effect centre y."))
        return r;
    // Both coordinates go in with one call, after both reads have succeeded.
    if (int32_t r = effect->SetCentre(centreX, centreY, 0))
        return r;
    if (int32_t r = in.Int(count, u"Gradient Effect Num Points."))
        return r;
    // The count comes from the file: it must fit in what the data still holds.
    const int64_t left = in.Stream()->GetSize() - in.Stream()->Tell();
    // Three points need 24 bytes, so with 20 left the count is refused before any point is read.
    // Widening before the multiplication matters: 0x20000000 records times 8 would overflow 32
    // bits. A zero or negative count passes, and the loop below does not run.
    if (count > 0 && static_cast<int64_t>(count) * kPointRecordBytes > left) {
        LogError(kResultEndOfData, vCString(u"Gradient Effect Num Points."));
        return kResultEndOfData;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t colour = 0;
        float location = 0;
        // Both halves of a record are read before SetPoint, so a point it refuses still leaves the
        // stream at the next record. The colour is passed with all 32 bits, unlike a shadow's.
        if (int32_t r = in.Int(colour, u"Gradient Effect Point colour."))
            return r;
        if (int32_t r = in.Real(location, u"Gradient Effect Point loc."))
            return r;
        // A location the gradient cannot place (beyond every point) is passed over, as the gradient does.
        (void)effect->GetGradient().SetPoint(static_cast<uint32_t>(colour), location);
    }
    if (int32_t r = in.Int(opacity, u"Gradient Opacity."))
        return r;
    if (int32_t r = effect->SetOpacity(static_cast<uint32_t>(opacity), 0))
        return r;
    return in.Int(place.overlay, u"Gradient Overlay.");
}

// The dash pattern of an edge style; any unknown style is solid.
uint32_t EdgePattern(int32_t style)
{
    constexpr uint32_t kPatterns[] = { 0xFFFFFFFFu, 0x55555555u, 0xCCCCCCCCu, 0xF0F0F0F0u, 0xFCCCFCCCu };
    // Style 3 gives 0xF0F0F0F0, while -1 and 5 fall back to solid. The bound of 5 is the table's
    // length and must change with it.
    return style >= 0 && style < 5 ? kPatterns[style] : 0xFFFFFFFFu;
}

// The chunk stores four colours first and four active flags after them, not pairs, which is why
// kEdges is walked twice. Its order is the file's order and must not be rearranged.
int32_t ReadBorder(FieldReader& in, CWidgetEffectBorder* effect, Placement& place)
{
    struct Edge {
        uint32_t mask;
        const char16_t* colourMessage;
        const char16_t* activeMessage;
    };
    // In chunk order: top, left, right, bottom.
    constexpr Edge kEdges[4] = {
        { CWidgetEffectBorder::kTop, u"Border top colour.", u"Border top edge active." },
        { CWidgetEffectBorder::kLeft, u"Border left colour.", u"Border left edge active." },
        { CWidgetEffectBorder::kRight, u"Border right colour.", u"Border right edge active." },
        { CWidgetEffectBorder::kBottom, u"Border bottom colour.", u"Border bottom edge active." },
    };
    if (int32_t r = in.Position(place.position, u"Border layer."))
        return r;
    for (const Edge& edge : kEdges) {
        int32_t colour = 0;
        if (int32_t r = in.Int(colour, edge.colourMessage))
            return r;
        // A colour is set for an inactive edge too; the active flags are not known yet.
        if (int32_t r = effect->SetEdgeColour(edge.mask, static_cast<uint32_t>(colour), 0))
            return r;
    }
    // The flags are gathered into one mask because the style that goes with them comes later.
    // Flags of 1, 0, 0, 1 give kTop | kBottom.
    uint32_t activeMask = 0;
    for (const Edge& edge : kEdges) {
        int32_t active = 0;
        if (int32_t r = in.Int(active, edge.activeMessage))
            return r;
        // Only a stored 1 activates an edge; other non-zero values leave it out.
        if (active == 1)
            activeMask |= edge.mask;
    }
    int32_t style = 0;
    float width = 0;
    int32_t opacity = 0;
    if (int32_t r = in.Int(style, u"Border edge style."))
        return r;
    // One pattern serves all the active edges together; the inactive ones are simply missing from
    // the mask.
    if (int32_t r = effect->SetEdgePattern(activeMask, EdgePattern(style), 0))
        return r;
    if (int32_t r = in.Real(width, u"Border Width."))
        return r;
    if (int32_t r = effect->SetWidth(width, 0))
        return r;
    if (int32_t r = in.Int(opacity, u"Border Opacity."))
        return r;
    if (int32_t r = effect->SetOpacity(static_cast<uint32_t>(opacity), 0))
        return r;
    return in.Int(place.overlay, u"Border Overlay.");
}

// Makes an empty effect for the tag, or logs and returns null. The caller owns the result.
CWidgetEffectBase* NewEffect(uint32_t tag)
{
    struct Kind {
        uint32_t tag;
        CWidgetEffectBase* (*make)();
        const char16_t* failure;
    };
    // Each lambda captures nothing, so it converts to the plain function pointer in make. A new
    // kind needs a row here and, if it has fields, a case in ReadFields.
    static constexpr Kind kKinds[] = {
        { 'shad', [] { return static_cast<CWidgetEffectBase*>(PXNew<CWidgetEffectShadow>()); },
            u"Widget shadow effect." },
        { 'glow', [] { return static_cast<CWidgetEffectBase*>(PXNew<CWidgetEffectGlow>()); }, u"Widget Glow effect." },
        { 'ctot', [] { return static_cast<CWidgetEffectBase*>(PXNew<CWidgetEffectCutout>()); },
            u"Widget cutout effect." },
        { 'grdf', [] { return static_cast<CWidgetEffectBase*>(PXNew<CWidgetEffectGradient>()); },
            u"Widget gradient effect." },
        { 'brde', [] { return static_cast<CWidgetEffectBase*>(PXNew<CWidgetEffectBorder>()); },
            u"Widget border effect." },
        { 'txtr', [] { return static_cast<CWidgetEffectBase*>(PXNew<CWidgetEffectTexture>()); },
            u"Widget texture effect." },
    };
    for (const Kind& kind : kKinds) {
        if (kind.tag != tag)
            continue;
        CWidgetEffectBase* effect = kind.make();
        if (!effect)
            LogError(kResultCreateFailure, vCString(kind.failure));
        return effect;
    }
    LogError(kResultCreateFailure, vCString(u"Unrecognised type in widget constructor."));
    return nullptr;
}

// The casts rely on the tag alone, so effect must be the object NewEffect made for this same tag.
int32_t ReadFields(uint32_t tag, CWidgetEffectBase* effect, vCStream* stream, Placement& place)
{
    FieldReader in(stream);
    switch (tag) {
    case 'shad':
        return ReadShadow(in, static_cast<CWidgetEffectShadow*>(effect), kShadowMessages, place);
    // The glow is filled through the shadow's interface, which requires CWidgetEffectGlow to
    // derive from CWidgetEffectShadow. Only the log messages differ.
    case 'glow':
        return ReadShadow(in, static_cast<CWidgetEffectShadow*>(effect), kGlowMessages, place);
    case 'ctot':
        return ReadCutout(in, static_cast<CWidgetEffectCutout*>(effect), place);
    case 'grdf':
        return ReadGradient(in, static_cast<CWidgetEffectGradient*>(effect), place);
    case 'brde':
        return ReadBorder(in, static_cast<CWidgetEffectBorder*>(effect), place);
    default:
        // 'txtr' carries no fields.
        return kResultOK;
    }
}

} // namespace

CWidgetEffectBase* CreateEffectFromData(uint32_t tag, CWidget* owner, vCStream* stream)
{
    CWidgetEffectBase* effect = NewEffect(tag);
    if (!effect)
        return nullptr;
    Placement place;
    // Without a stream the effect keeps the state its constructor gave it.
    if (stream) {
        if (ReadFields(tag, effect, stream, place)) {
            // The owner has not seen the effect yet, so it can be deleted directly. The failure
            // code is dropped; callers learn of it only through null.
            PXDelete(effect);
            return nullptr;
        }
    }
    // Without an owner the position and overlay just read are discarded, and the caller receives
    // the effect unattached.
    if (!owner)
        return effect;
    int32_t result = 0;
    // An overlay of 0 goes under and 1 on top; 2, -1 or any other number goes to the over group.
    if (place.overlay == 0)
        result = owner->AttachUnderEffect(effect, place.position, 0);
    else if (place.overlay == 1)
        result = owner->AttachTopEffect(effect, place.position, 0);
    else
        result = owner->AttachOverEffect(effect, place.position, 0);
    if (result) {
        // This line is logged for every kind of effect, not just shadows.
        LogError(result, vCString(u"Shadow add to parent failed."));
        // An effect that made it into its slot belongs to the owner now and leaves through the owner,
        // so that the slot does not keep a deleted effect; a refused one is deleted here.
        if (owner->Effects().GetUnderEffect(place.position) == effect)
            owner->Effects().DeleteUnderEffect(place.position);
        else if (owner->Effects().GetOverEffect(place.position) == effect)
            owner->Effects().DeleteOverEffect(place.position);
        else if (owner->Effects().GetTopEffect(place.position) == effect)
            owner->Effects().DeleteTopEffect(place.position);
        else
            PXDelete(effect);
        return nullptr;
    }
    return effect;
}
