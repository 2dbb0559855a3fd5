// Writes the program's icon as PNG files for the desktop: make_icon DIR.

#include "frontends/qt/app_icon.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>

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
    return 0;
}
