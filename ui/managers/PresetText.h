#pragma once

#include <foundation/InterfaceText.h>
#include <foundation/vCString.h>

#include <cstdint>

class vCStream;

// Text pieces shared by the preset, canvas preset and gradient formats: UTF-16 text, little-endian,
// ended by CR LF and never by a NUL, read back without trusting any size.

// The UTF-16 units, then CR LF.
[[nodiscard]] int32_t WriteTextLine(vCStream* stream, const vCString& text);
// A record {u32 tag, u64 size = 2 x (length + 2), units, CR LF}.
[[nodiscard]] int32_t WriteTextRecord(vCStream* stream, uint32_t tag, const vCString& text);
// A name record {u32 tag, u64 size = 2 x (length + 3), units, CR, LF, a NUL unit}; an empty name is
// the record with size 0 and no payload (the gradient and texture fill formats).
[[nodiscard]] int32_t WriteNameChunk(vCStream* stream, uint32_t tag, const vCString& name);
// One line from the stream's position: units up to LF (or the end), at most kMaxLineUnits of them,
// trimmed of tab, space, CR and LF. 16 for a line too long or an odd byte at the end.
[[nodiscard]] int32_t ReadHeaderLine(vCStream* stream, vCString& line);
// A text payload of size bytes (at most kMaxTextBytes): the units up to the first CR, LF or NUL,
// trimmed of tab, space, CR and LF. 16 when the payload is too big or cannot be read whole.
[[nodiscard]] int32_t ReadTextPayload(vCStream* stream, int64_t size, vCString& text);

constexpr int32_t kMaxLineUnits = 1024;
constexpr int64_t kMaxTextBytes = 64 * 1024;

// The one way a name a person typed or a file carried becomes a file or folder name: tab, space, CR
// and LF trimmed at both ends; path separators ('/' and '\'), ':', '*', '?', '<', '>', '"', '|' and
// control characters removed wherever they stand; leading dots and spaces removed (no hidden files,
// no "." or ".."); at most kMaxFileNameUnits units. Empty when nothing is left.
vCString SanitiseFileName(const vCString& name);
constexpr int32_t kMaxFileNameUnits = 120;
