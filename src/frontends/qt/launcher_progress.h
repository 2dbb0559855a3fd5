#pragma once

#include "app/taskbar_surface.h"

#include <QString>

// Progress on the program's launcher entry, as the desktop's launcher
// progress signal over the session bus (KDE's task manager and the common
// docks show it). Without a session bus it does nothing and says nothing.
class CLauncherProgress final : public CTaskbarSurface {
public:
    // The desktop entry the progress belongs to, e.g. "zvk-updater.desktop".
    explicit CLauncherProgress(const QString& strDesktopEntry);

    void SetProgressState(EState eState) override;
    void SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal) override;

private:
    void Send(double dProgress, bool bVisible) const;

    const QString m_strAppUri;
    bool m_bVisible = false;
};
