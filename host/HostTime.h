#pragma once

#include <cstdint>

// The platform's wall clock in whole seconds since 1970-01-01 UTC, used to seed random generators at
// start-up. A replacement source can be installed so headless runs and tests get a fixed clock and can
// see whether the clock was read at all. Any thread may read the clock; installing a source is meant
// for start-up and tests (the pointer itself is atomic).
namespace host {

using WallClockSource = int64_t (*)();

// Seconds since the epoch from the installed source, or from the system clock when none is installed.
int64_t WallClockSeconds();

// Installs source (null restores the system clock) and returns the source it replaces.
WallClockSource SetWallClockSource(WallClockSource source);

} // namespace host
