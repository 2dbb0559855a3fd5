/*
 * Remembers the last progress state and value whether or not the taskbar interface exists, so
 * calls made before the button appears are not lost. OnButtonCreated obtains the interface once,
 * keeps it for later buttons, and replays the remembered progress through Apply.
 */
#include "frontends/win32/taskbar_button.h"

#include <utility>

CTaskbarButton::CTaskbarButton()
    : m_bComJoined(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))),
      m_nCreatedMessage(::RegisterWindowMessageA("TaskbarButtonCreated"))
{
}

CTaskbarButton::~CTaskbarButton()
{
    // The interface goes before the apartment it lives in.
    m_pList.Reset();
    if (m_bComJoined)
        ::CoUninitialize();
}

void CTaskbarButton::OnButtonCreated(HWND hWnd)
{
    m_hWnd = hWnd;
    if (!m_pList) {
        Microsoft::WRL::ComPtr<ITaskbarList3> pList;
        if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&pList))) ||
            FAILED(pList->HrInit()))
            return;
        m_pList = std::move(pList);
    }
    Apply();
}

void CTaskbarButton::SetProgressState(EState eState)
{
    m_eState = eState;
    if (m_pList)
        m_pList->SetProgressState(m_hWnd, eState == EState::Normal ? TBPF_NORMAL : TBPF_NOPROGRESS);
}

void CTaskbarButton::SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal)
{
    m_nCompleted = nCompleted;
    m_nTotal = nTotal;
    if (m_pList)
        m_pList->SetProgressValue(m_hWnd, nCompleted, nTotal);
}

void CTaskbarButton::Apply()
{
    SetProgressState(m_eState);
    // The value is replayed for Normal alone: the shell takes a value as normal progress, which
    // would undo the NoProgress just set.
    if (m_eState == EState::Normal)
        SetProgressValue(m_nCompleted, m_nTotal);
}
