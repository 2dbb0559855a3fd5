#pragma once

#include <windows.h>

// A hidden window whose messages go to an object of the program's: the
// owner's OnMessage(hWnd, nMessage, wParam, lParam) handles them. Messages
// arrive before CreateWindowExA returns, so the handle comes with each.
template <typename TOwner>
LRESULT CALLBACK OwnedWindowProc(HWND hWnd, UINT nMessage, WPARAM wParam, LPARAM lParam)
{
    if (nMessage == WM_NCCREATE) {
        const auto* pCreate = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        ::SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pCreate->lpCreateParams));
    }
    auto* pOwner = reinterpret_cast<TOwner*>(::GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (!pOwner)
        return ::DefWindowProcA(hWnd, nMessage, wParam, lParam);
    return pOwner->OnMessage(hWnd, nMessage, wParam, lParam);
}

// Registers the class (once per name) and makes the window; nullptr when the
// system refuses. hParent HWND_MESSAGE makes a message-only window.
template <typename TOwner>
HWND CreateOwnedWindow(TOwner& owner, const char* szClass, DWORD nStyle, HWND hParent)
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &OwnedWindowProc<TOwner>;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = szClass;
    ::RegisterClassA(&windowClass);
    return ::CreateWindowExA(0, szClass, "", nStyle, 0, 0, 0, 0, hParent, nullptr, windowClass.hInstance, &owner);
}
