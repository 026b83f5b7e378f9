// Writes every vector picture drawn for the common device pixel ratios, so that the game
// loads small PNG files at start-up instead of rendering the SVG drawings.
#include "app/pictures_table.h"
#include "kit/pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: prerender <folder>\n");
        return 2;
    }
    GamePictures::install();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (const PictureInfo &entry : Pictures::table()) {
        if (!QFile::exists(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(entry.name))))
            continue;
        for (const int ratio : Pictures::prerenderedRatios) {
            const QString file = folder.filePath(Pictures::prerenderedName(entry.name, ratio));
            if (!Pictures::drawFromSource(entry.name, ratio).save(file)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}
