#pragma once

// Opens the painting window on the desktop and runs it until it is closed: 0; 1, with the reason on
// the standard error, when there is no display to open it on or the main window cannot be made.
int RunPaintingWindow();
