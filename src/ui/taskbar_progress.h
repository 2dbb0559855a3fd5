#pragma once

#include <cstdint>

// Progress shown on the program's taskbar button: (0, 0) removes it,
// (done, total) shows a normal bar.
class CTaskbarProgress {
public:
    virtual ~CTaskbarProgress() = default;
    virtual void SetTaskbarProgress(std::uint32_t nCompleted, std::uint32_t nTotal) = 0;
};
