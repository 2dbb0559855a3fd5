#include "platform/qt/qt_settings.h"

namespace {

QString Text(std::string_view strText)
{
    return QString::fromUtf8(strText.data(), static_cast<qsizetype>(strText.size()));
}

}  // namespace

CQtSettings::CQtSettings()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("ZVK700 updater"),
                 QStringLiteral("zvk-updater"))
{
}

CQtSettings::CQtSettings(const std::filesystem::path& file)
    : m_settings(QString::fromStdString(file.string()), QSettings::NativeFormat)
{
}

std::optional<std::string> CQtSettings::Read(std::string_view strKey) const
{
    // Another program may have written the file since: read it again.
    m_settings.sync();
    const QVariant value = m_settings.value(Text(strKey));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toStdString();
}

bool CQtSettings::Write(std::string_view strKey, std::string_view strValue)
{
    m_settings.setValue(Text(strKey), Text(strValue));
    // On disk at once: the program may be ended before it would save on its own.
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

void CQtSettings::Remove(std::string_view strKey)
{
    m_settings.remove(Text(strKey));
    m_settings.sync();
}
