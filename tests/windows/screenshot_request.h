#pragma once

// Asks the script around the test (run_on_display.sh) for a screenshot of a
// window, by the window's place on the screen, and waits until it is there.
// Without the script there is none.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

inline void TakeScreenshot(HWND hWnd, const std::string& strName)
{
    const char* szDirectory = std::getenv("ZVK_SCREENSHOT_DIR");
    if (!szDirectory)
        return;
    const std::filesystem::path directory(szDirectory);
    const auto shot = directory / (strName + ".png");
    // An older one must not pass for the new one.
    std::error_code error;
    std::filesystem::remove(shot, error);
    RECT rect{};
    ::GetWindowRect(hWnd, &rect);
    // Written aside and renamed into place: the script polls the folder and
    // must never read a request half written.
    const auto request = directory / (strName + ".request");
    const auto part = directory / (strName + ".request-part");
    std::ofstream(part) << rect.left << ' ' << rect.top << ' ' << rect.right - rect.left << ' '
                        << rect.bottom - rect.top << '\n';
    std::filesystem::rename(part, request);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(shot) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(shot)) << shot.string();
}
