/*
 * Gives a test a randomly named folder for the object's lifetime, plus helpers that move whole
 * files between disk and memory.
 */
#include <tests/support/TempDir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

TempDir::TempDir()
{
    namespace fs = std::filesystem;
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = fs::temp_directory_path() / ("pinxora-test-" + std::to_string(device()));
        std::error_code error;
        // False without an error when the folder already exists, so a folder is taken only if this
        // call made it.
        if (fs::create_directory(candidate, error)) {
            m_path = candidate.string();
            return;
        }
    }
    std::abort();
}

TempDir::~TempDir()
{
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code error;
    std::filesystem::remove_all(m_path, error);
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

std::vector<std::string> ReadFileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out write errors of buffered bytes; a failed open also ends as false here.
    return static_cast<bool>(out.flush());
}
