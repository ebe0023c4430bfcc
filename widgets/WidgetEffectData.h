#pragma once

#include <cstdint>

class CWidget;
class CWidgetEffectBase;
class vCStream;

// Builds the effect of an effect chunk of widget data: 'shad' shadow, 'glow' glow, 'ctot' cutout,
// 'grdf' gradient, 'brde' border, 'txtr' texture. With a stream the chunk's fields (no length: tag,
// then the fields, little-endian) are read into the new effect in order; with an owner the effect is
// attached at the position the chunk names (0 without a stream) to the group its overlay value chooses
// (0 under, 1 top, any other over). Returns the effect, or null after logging why: an unknown tag, no
// memory, a failed read, a position outside 0..3 or a blend mode outside 0..27 (6), a gradient point
// count larger than the data left (16), or a failed attach. Nothing is left behind on failure.
// Threads: main thread only. Ownership: the effect belongs to the owner once attached, else to the
// caller.
CWidgetEffectBase* CreateEffectFromData(uint32_t tag, CWidget* owner, vCStream* stream);
