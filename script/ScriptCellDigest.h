#pragma once

#include <cstdint>

class CCanvas;

// A fingerprint of a painting's paint: FNV-1a (64 bits) over the painting's size, each layer's type and
// the eight bytes of every paint cell of every paint layer, row by row (a missing tile counts as empty
// cells). Two paintings with equal digests hold the same cells; the player prints it so that a played
// recording can be checked against the session that recorded it.
// Threads: main thread, with no stroke rendering under way. Reads only.
uint64_t DigestPaintCells(CCanvas* canvas);
