#pragma once

#include "app/taskbar_surface.h"

#include <windows.h>
#include <shobjidl.h>
#include <wrl/client.h>

// The progress on the program's taskbar button, through ITaskbarList3 once
// the button exists: the shell announces it to the window with the
// registered message "TaskbarButtonCreated", again after Explorer restarted,
// and the progress shown last is put back on the new button. Before that, or
// where the interface cannot be had, progress is simply not shown.
class CTaskbarButton final : public CTaskbarSurface {
public:
    // Joins this thread to a COM apartment for as long as the object lives.
    CTaskbarButton();
    CTaskbarButton(const CTaskbarButton&) = delete;
    CTaskbarButton& operator=(const CTaskbarButton&) = delete;
    ~CTaskbarButton() override;

    // The number of the shell's announcement.
    UINT CreatedMessage() const { return m_nCreatedMessage; }
    // The shell made the button of hWnd.
    void OnButtonCreated(HWND hWnd);

    void SetProgressState(EState eState) override;
    void SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal) override;

private:
    void Apply();

    const bool m_bComJoined;
    const UINT m_nCreatedMessage;
    HWND m_hWnd = nullptr;
    Microsoft::WRL::ComPtr<ITaskbarList3> m_pList;
    EState m_eState = EState::NoProgress;
    std::uint64_t m_nCompleted = 0;
    std::uint64_t m_nTotal = 0;
};
