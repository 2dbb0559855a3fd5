#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A text file written in pieces, as a log is: each line ends as the system's
// own text files end them (CR LF on Windows), and every failure is told in
// the system's words, ready to follow "cannot write FILE: ". Nothing is held
// back in the program: what Write took has reached the system.
class CTextFile {
public:
    enum class EOpen { Replace, Append };

    CTextFile() = default;
    CTextFile(const CTextFile&) = delete;
    CTextFile& operator=(const CTextFile&) = delete;
    ~CTextFile();

    // Each call returns nothing when it succeeded, else why it did not; a
    // file that cannot be written is closed.
    std::optional<std::string> Open(const std::filesystem::path& file, EOpen eOpen);
    // Text with lines ending in '\n'.
    std::optional<std::string> Write(std::string_view text);
    std::optional<std::string> Close();

    bool IsOpen() const;

private:
#if defined(_WIN32)
    void* m_hFile = nullptr;
#else
    int m_fd = -1;
#endif
};
