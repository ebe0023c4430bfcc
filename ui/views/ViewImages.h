#pragma once

#include <ui/views/ViewTypes.h>

#include <cstdint>
#include <string>

// The bundle's images by the names the screens give them ("PXIP_Undo", "Broken Painting"): the PNG file
// of that name in the bundle's Images folder drawn for the screen's scale (name@2x.png at scale 2,
// name.png at scale 1), or the other scale's file when that one is missing. Decoded by the hardened
// decoders within the load budget. Null when the name is no plain file name (empty, with a '/' or a
// control character, or starting with '.'), or when no file of it is there or decodes.
// Threads: any (each call reads its own file). Ownership: the caller's handle.
ViewImage ViewImageNamed(const std::string& name, int32_t scale);
// At the main screen's scale (1 without an application).
ViewImage ViewImageNamed(const std::string& name);
