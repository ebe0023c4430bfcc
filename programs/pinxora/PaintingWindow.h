#pragma once

#include <string>

// Runs the painting application in a desktop window until it is closed (or SIGTERM/SIGINT ends it),
// saving the restart painting when the window loses the focus and when it ends. A painting path, when
// not empty, is handed over as a file another program opened with us. 0; 1, with the reason on the
// standard error, when there is no display to open the window on.
[[nodiscard]] int RunPaintingWindow(const std::string& painting);
