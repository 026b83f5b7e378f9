// Draws every picture of the game's table on one sheet for review: each at
// device pixel ratio 1 and 2 (shown pixel for pixel) over a checkerboard that
// shows transparency, with its name and size beneath.

#include "app/pictures_table.h"
#include "kit/pictures.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>
#include <algorithm>
#include <vector>

namespace {

// Space between pictures, between rows and at the sheet's edges.
constexpr int gap = 16;
// Room kept under each entry for its label.
constexpr int labelHeight = 22;
// Width at which rows wrap; the sheet grows wider when one entry alone exceeds it.
constexpr int sheetWidth = 1800;

/** One picture on the sheet: its two renderings and where they go. */
struct Entry {
    // Points into Pictures::table(), which must outlive the entry.
    const PictureInfo *info;
    QImage single;
    QImage twice;
    QPoint origin;

    QString label() const
    {
        return QStringLiteral("%1  %2 × %3").arg(QLatin1String(info->name)).arg(info->width).arg(info->height);
    }

    // Width is the larger of both pictures side by side and the label; height is the double-size
    // picture plus the label. A missing 2x image counts as twice the logical size, as
    // drawPicture's box does. A 32×24 picture gives 112 × 70.
    QSize size(const QFontMetrics &metrics) const
    {
        const QSize big = twice.isNull() ? QSize(info->width * 2, info->height * 2) : twice.size();
        const int pictures = info->width + gap + big.width();
        return {std::max(pictures, metrics.horizontalAdvance(label())), big.height() + labelHeight};
    }
};

// The ratio is reset to 1 so the painter draws the image pixel for pixel instead of scaling it
// back to logical size.
QImage pixelsOf(const char *name, qreal ratio)
{
    QImage image = Pictures::prerenderedOrDrawn(name, ratio);
    image.setDevicePixelRatio(1.0);
    return image;
}

void drawChecker(QPainter &painter, const QRect &area)
{
    constexpr int square = 8;
    // The clip keeps edge squares from spilling past area; save and restore undo it for later
    // drawing.
    painter.save();
    painter.setClipRect(area);
    for (int y = area.top(); y <= area.bottom(); y += square) {
        for (int x = area.left(); x <= area.right(); x += square) {
            const bool dark = ((x - area.left()) / square + (y - area.top()) / square) % 2;
            painter.fillRect(x, y, square, square, dark ? QColor(196, 196, 196) : QColor(244, 244, 244));
        }
    }
    painter.restore();
}

/** Draws `image` over a checkerboard at `topLeft`, or a red box of `size` when it is missing. */
void drawPicture(QPainter &painter, const QPoint &topLeft, const QImage &image, const QSize &size)
{
    const QRect area(topLeft, image.isNull() ? size : image.size());
    if (image.isNull()) {
        painter.fillRect(area, QColor(255, 220, 220));
        painter.setPen(Qt::red);
        painter.drawRect(area.adjusted(0, 0, -1, -1));
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("missing"));
        return;
    }
    drawChecker(painter, area);
    painter.drawImage(topLeft, image);
}

}  // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    GamePictures::install();
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: contact_sheet <out.png>\n";
        return 2;
    }

    // Lay the pictures out in rows, left to right.
    const QFontMetrics metrics{QFont()};
    std::vector<Entry> entries;
    int x = gap;
    int y = gap;
    int rowHeight = 0;
    int width = sheetWidth;
    for (const PictureInfo &info : Pictures::table()) {
        Entry entry{&info, pixelsOf(info.name, 1.0), pixelsOf(info.name, 2.0), {}};
        const QSize size = entry.size(metrics);
        // Wraps only when the entry is not first in its row, so an entry wider than the sheet sits
        // alone.
        if (x > gap && x + size.width() + gap > sheetWidth) {
            x = gap;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        entry.origin = QPoint(x, y);
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
        // Tracks the right edge including the trailing gap.
        width = std::max(width, x);
        entries.push_back(entry);
    }

    // Height reaches the bottom of the last row plus one gap.
    QImage sheet(width, y + rowHeight + gap, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(90, 90, 100));
    QPainter painter(&sheet);
    for (const Entry &entry : entries) {
        const QSize logical(entry.info->width, entry.info->height);
        drawPicture(painter, entry.origin, entry.single, logical);
        drawPicture(painter, entry.origin + QPoint(logical.width() + gap, 0), entry.twice, logical * 2);
        // Recomputes the same size used in layout to put the label at the entry's bottom.
        const QSize size = entry.size(metrics);
        const QRect label(entry.origin.x(), entry.origin.y() + size.height() - labelHeight,
                          size.width(), labelHeight);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, entry.label());
    }
    painter.end();

    if (!sheet.save(QString::fromLocal8Bit(argv[1]))) {
        err << "contact_sheet: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
