#pragma once

#include <cstdint>

// The progress indicator of the program's taskbar button (or launcher entry).
class CTaskbarSurface {
public:
    enum class EState { NoProgress, Normal };

    virtual ~CTaskbarSurface() = default;

    virtual void SetProgressState(EState eState) = 0;
    virtual void SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal) = 0;
};
