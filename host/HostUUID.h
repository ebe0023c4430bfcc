#pragma once

#include <cstddef>

// The system's source of random bytes, for UUIDs and anything else that must not repeat between
// runs. Safe to call from any thread.
namespace host {

// Fills size bytes at out from the kernel's random source (getrandom, falling back to /dev/urandom).
// Returns false when neither gives the bytes.
bool RandomBytes(void* out, size_t size);

} // namespace host
