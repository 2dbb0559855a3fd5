#pragma once

#include <filesystem>

// A private working directory for one fuzz input: the files the engine
// writes there (uploads, memory dumps) go with it.
class CScratchDirectory {
public:
    CScratchDirectory();
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;
    // Returns to the previous working directory and removes this one.
    ~CScratchDirectory();

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
