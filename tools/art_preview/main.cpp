// Draws each SVG given on the command line at 1x and 4x, on a light and on a
// brown field-like backdrop, one row per picture, and saves the sheet as PNG.
// Usage: art_preview <sheet.png> <picture.svg>...

#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

namespace {

constexpr int Gap = 12;
constexpr int BigScale = 4;

/** Paints a backdrop: a light checkerboard (shows transparency) or the field's brown. */
void paintBackdrop(QPainter &painter, const QRect &area, bool brown)
{
    if (brown) {
        painter.fillRect(area, QColor(0x8a, 0x5a, 0x32));
        return;
    }
    const int cell = 8;
    for (int y = area.top(); y <= area.bottom(); y += cell) {
        for (int x = area.left(); x <= area.right(); x += cell) {
            const bool dark = ((x - area.left()) / cell + (y - area.top()) / cell) % 2;
            painter.fillRect(QRect(x, y, cell, cell).intersected(area),
                             dark ? QColor(0xdd, 0xdd, 0xdd) : QColor(0xf8, 0xf8, 0xf8));
        }
    }
}

/** Renders `renderer` at `scale` into a transparent image of its exact size. */
QImage renderAt(QSvgRenderer &renderer, const QSize &size, int scale)
{
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc < 3) {
        err << "usage: art_preview <sheet.png> <picture.svg>...\n";
        return 2;
    }

    struct Row {
        QString name;
        QSize size;
        QImage small;
        QImage big;
    };
    QList<Row> rows;
    for (int i = 2; i < argc; ++i) {
        QSvgRenderer renderer(QString::fromLocal8Bit(argv[i]));
        if (!renderer.isValid()) {
            err << "cannot load " << argv[i] << "\n";
            return 1;
        }
        const QSize size = renderer.defaultSize();
        rows.append({QFileInfo(argv[i]).baseName(), size, renderAt(renderer, size, 1),
                     renderAt(renderer, size, BigScale)});
        err << argv[i] << ": " << size.width() << "x" << size.height()
            << " viewBox " << renderer.viewBoxF().width() << "x" << renderer.viewBoxF().height() << "\n";
    }

    int width = 0;
    int height = Gap;
    for (const Row &row : rows) {
        width = qMax(width, Gap + 2 * (row.size.width() + Gap) + 2 * (row.big.width() + Gap));
        height += row.big.height() + Gap;
    }
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int y = Gap;
    for (const Row &row : rows) {
        int x = Gap;
        for (bool brown : {false, true}) {
            for (const QImage *image : {&row.small, &row.big}) {
                const QRect area(QPoint(x, y), image->size());
                paintBackdrop(painter, area, brown);
                painter.drawImage(area.topLeft(), *image);
                x += image->width() + Gap;
            }
        }
        y += row.big.height() + Gap;
    }
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        err << "cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
