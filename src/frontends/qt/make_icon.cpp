// Writes the program's icon for the desktop and for Windows: make_icon DIR.
// DIR gets PNG files at the icon theme's sizes and zvk-updater.ico, whose
// copy in resources/ the Windows programs carry (they are built without Qt).

#include "frontends/qt/app_icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void AppendLe(QByteArray& out, std::uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        out.append(static_cast<char>((nValue >> (8 * i)) & 0xFF));
}

// An icon file of PNG images, one per size: Windows shows each size as drawn
// instead of scaling one down.
QByteArray IcoFile(const std::vector<int>& anSizes)
{
    std::vector<QByteArray> aPngs;
    for (const int nSize : anSizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        DrawAppIcon(nSize).save(&buffer, "PNG");
        aPngs.push_back(png);
    }
    QByteArray ico;
    AppendLe(ico, 0, 2);
    AppendLe(ico, 1, 2);  // an icon, not a cursor
    AppendLe(ico, static_cast<std::uint32_t>(anSizes.size()), 2);
    std::uint32_t nOffset = 6 + 16 * static_cast<std::uint32_t>(anSizes.size());
    for (std::size_t i = 0; i < anSizes.size(); ++i) {
        const std::uint32_t nSide = anSizes[i] >= 256 ? 0 : static_cast<std::uint32_t>(anSizes[i]);
        AppendLe(ico, nSide, 1);
        AppendLe(ico, nSide, 1);
        AppendLe(ico, 0, 2);   // no palette, reserved
        AppendLe(ico, 1, 2);   // planes
        AppendLe(ico, 32, 2);  // bits per pixel
        AppendLe(ico, static_cast<std::uint32_t>(aPngs[i].size()), 4);
        AppendLe(ico, nOffset, 4);
        nOffset += static_cast<std::uint32_t>(aPngs[i].size());
    }
    for (const QByteArray& png : aPngs)
        ico.append(png);
    return ico;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zvk_make_icon OUTPUT_DIR\n");
        return 2;
    }
    const QString strDir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(strDir);
    for (const int nSize : {48, 128, 256}) {
        const QString strFile = QStringLiteral("%1/zvk-updater-%2.png").arg(strDir).arg(nSize);
        if (!DrawAppIcon(nSize).save(strFile)) {
            std::fprintf(stderr, "zvk_make_icon: cannot write %s\n", qPrintable(strFile));
            return 1;
        }
    }
    QFile ico(strDir + QStringLiteral("/zvk-updater.ico"));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(IcoFile({16, 24, 32, 48, 256})) < 0) {
        std::fprintf(stderr, "zvk_make_icon: cannot write %s\n", qPrintable(ico.fileName()));
        return 1;
    }
    return 0;
}
