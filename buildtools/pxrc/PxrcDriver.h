#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The command line of the resource compiler: compile a source into a resource or string file, dump a
// compiled file back to source text, or write the C++ id header. Files are written atomically (a
// temporary file beside the target, then a rename) so an interrupted build never leaves half a file.
// Exit codes: 0 success, 1 failure (reported as "file: message (result N)" on err), 2 usage error.
// Threads: one thread. Owned by main (or a test).
class CPxrcDriver {
public:
    [[nodiscard]] int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

private:
    // images: the folder of the rasterised drawings that 'icon' statements read (empty: none).
    [[nodiscard]] int Compile(const std::string& source, const std::string& output,
        const std::vector<std::string>& idFiles, const std::string& images, std::ostream& err);
    [[nodiscard]] int Dump(
        const std::string& file, const std::vector<std::string>& idFiles, std::ostream& out, std::ostream& err);
    [[nodiscard]] int Header(const std::string& output, const std::vector<std::string>& idFiles, std::ostream& err);
};

// Reads a whole file through the engine's file stream; 0 or its result code. Only a regular file is
// read (14 for a folder, device or pipe), and one beyond the load budget is refused (10).
[[nodiscard]] int ReadFileBytes(const std::string& path, std::string& bytes);
// Writes bytes to path through the shared atomic write (host::WriteFileAtomically), creating missing
// folders; 0, 16 when the disk is full, else 14.
[[nodiscard]] int WriteFileAtomically(const std::string& path, const std::string& bytes);
