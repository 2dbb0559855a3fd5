#pragma once

#include <string>

// The main window as the application and the frame see it. The form inside
// it has a surface of its own.
class CWindowSurface {
public:
    virtual ~CWindowSurface() = default;

    virtual void SetTitle(const std::string& strTitle) = 0;
    virtual void Show() = 0;
    // The window is gone; the program ends once the loop has quit.
    virtual void Destroy() = 0;
};
