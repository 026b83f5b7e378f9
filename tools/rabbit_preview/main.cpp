// Renders SVG pictures side by side at 1x and 4x onto one PNG, over a
// ploughed-field brown and over a light tone, so artwork can be judged at a glance.
//
// Usage: rabbit_preview out.png picture.svg[@WxH] ...
// "@WxH" draws the picture stretched to that size instead of its own.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>
#include <cstdio>

namespace {

struct Entry {
    QString file;
    QSize size;
};

/** Parses "file.svg@WxH"; the size is the SVG's own when none is given. */
bool parseEntry(const QString &arg, Entry &entry)
{
    const qsizetype at = arg.lastIndexOf(u'@');
    entry.file = at < 0 ? arg : arg.left(at);
    QSvgRenderer renderer(entry.file);
    if (!renderer.isValid()) {
        QTextStream(stderr) << "cannot load " << entry.file << '\n';
        return false;
    }
    entry.size = renderer.defaultSize();
    if (at >= 0) {
        const QStringList parts = arg.mid(at + 1).split(u'x');
        if (parts.size() == 2)
            entry.size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    return true;
}

void drawAt(QPainter &painter, const QString &file, const QRect &target)
{
    QSvgRenderer renderer(file);
    renderer.render(&painter, QRectF(target));
}

}  // namespace

int main(int argc, char *argv[])
{
    // Runs without a display unless one is asked for explicitly.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fputs("usage: rabbit_preview out.png picture.svg[@WxH] ...\n", stderr);
        return 2;
    }
    QList<Entry> entries;
    for (int i = 2; i < argc; ++i) {
        Entry entry;
        if (!parseEntry(QString::fromLocal8Bit(argv[i]), entry))
            return 1;
        entries.append(entry);
    }

    const int gap = 12;
    int width = gap;
    int rowHeight = 0;
    for (const Entry &e : entries) {
        width += e.size.width() * 5 + 3 * gap;
        rowHeight = qMax(rowHeight, e.size.height() * 4);
    }
    const int height = 2 * (rowHeight + 2 * gap);
    QImage sheet(width, height, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    const QColor backgrounds[] = {QColor(0x8a, 0x5a, 0x36), QColor(0xee, 0xe8, 0xd8)};
    for (int band = 0; band < 2; ++band) {
        const int top = band * (rowHeight + 2 * gap);
        painter.fillRect(0, top, width, rowHeight + 2 * gap, backgrounds[band]);
        int x = gap;
        for (const Entry &e : entries) {
            // 1x drawn through a pixmap so the result is exactly what the game shows.
            QImage small(e.size, QImage::Format_ARGB32_Premultiplied);
            small.fill(Qt::transparent);
            {
                QPainter p(&small);
                drawAt(p, e.file, small.rect());
            }
            painter.drawImage(x, top + gap, small);
            x += e.size.width() + gap;
            drawAt(painter, e.file, QRect(x, top + gap, e.size.width() * 4, e.size.height() * 4));
            painter.setPen(QColor(255, 255, 255, 60));
            painter.drawRect(x, top + gap, e.size.width() * 4 - 1, e.size.height() * 4 - 1);
            x += e.size.width() * 4 + 2 * gap;
        }
    }
    painter.end();
    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
