#pragma once

#include <filesystem>

// A private working directory for one fuzz input: the files the engine
// writes there (uploads, memory dumps) go with it. The directory itself is
// made once and kept for all inputs.
class CScratchDirectory {
public:
    CScratchDirectory();
    CScratchDirectory(const CScratchDirectory&) = delete;
    CScratchDirectory& operator=(const CScratchDirectory&) = delete;
    // Removes what the input wrote and returns to the previous working directory.
    ~CScratchDirectory();

private:
    std::filesystem::path m_previous;
};
