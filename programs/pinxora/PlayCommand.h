#pragma once

// "pinxora play": a script or a recording played on a painting without a window; "pinxora extract": the
// recording a painting document carries, written out as text. Each returns the program's exit code:
// 0 done, 1 a failure (a script error, a file that cannot be read or written), 2 a usage error.
int RunPlay(int argc, char** argv);
int RunExtract(int argc, char** argv);
