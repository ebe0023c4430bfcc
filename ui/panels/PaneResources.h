#pragma once

#include <foundation/InterfaceText.h>
#include <foundation/vCString.h>

#include <cstdint>

class CImage;
class CResourcePool;

// What the panes and their controls read from the application: its interface texts (InterfaceText), its
// screen scale and the image pool where shared pictures live.
// Threads: main thread only.

// The application's screen scale (pixels per point); 1 without an application.
float ScreenScale();
// The application's image pool (pool 1), or null.
CResourcePool* ImagePool();
// Asks the application for an idle heartbeat within seconds: fades and timers go on without input.
void AskForHeartbeat(double seconds);
// The image resource of that id, kept in the image pool for the rest of the run (found there by id the
// next time); on a screen of scale 2 the resource named like it with "@2x" when the bundle holds one
// (the same drawing at twice the size). Null when the bundle has none. Owned by the pool.
CImage* FetchStyleImage(uint32_t id);
