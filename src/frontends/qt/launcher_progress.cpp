/*
 * Broadcasts progress as a D-Bus signal that carries the application's URI, a fraction and a
 * visibility flag.
 */
#include "frontends/qt/launcher_progress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace {

constexpr const char* kPath = "/com/zvk/updater/launcher";
constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";

}  // namespace

CLauncherProgress::CLauncherProgress(const QString& strDesktopEntry)
    : m_strAppUri(QStringLiteral("application://") + strDesktopEntry)
{
}

void CLauncherProgress::SetProgressState(EState eState)
{
    // Normal sends nothing by itself: the bar appears with the next SetProgressValue. Any other
    // state hides it at once.
    m_bVisible = eState == EState::Normal;
    if (!m_bVisible)
        Send(0.0, false);
}

void CLauncherProgress::SetProgressValue(std::uint64_t nCompleted, std::uint64_t nTotal)
{
    // A total of zero counts as no progress instead of dividing by zero, and the fraction is
    // capped: 150 of 100 gives 1.0.
    const double dProgress = nTotal == 0 ? 0.0 : std::min(1.0, static_cast<double>(nCompleted) / nTotal);
    Send(dProgress, m_bVisible);
}

void CLauncherProgress::Send(double dProgress, bool bVisible) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), dProgress},
                                 {QStringLiteral("progress-visible"), bVisible}};
    signal << m_strAppUri << properties;
    bus.send(signal);
}
