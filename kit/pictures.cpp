#include "kit/pictures.h"

#include <QFile>
#include <QFuture>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtConcurrent>
#include <cstring>

namespace {

// The program's pictures, as installed at start.
std::span<const PictureInfo> pictureTable;

qreal screenRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QSize tableSize(const PictureInfo &entry) { return QSize(entry.width, entry.height); }

// One drawing of a picture: at a size in logical pixels for a device pixel ratio.
QString cacheKey(const char *name, QSize size, qreal devicePixelRatio)
{
    return QStringLiteral("pictures/%1@%2x%3@%4")
        .arg(QLatin1String(name))
        .arg(size.width())
        .arg(size.height())
        .arg(devicePixelRatio, 0, 'f', 4);
}

// The table size comes drawn already for the common ratios; other sizes are drawn from the source.
QImage drawing(const char *name, QSize size, qreal devicePixelRatio)
{
    const PictureInfo *entry = Pictures::info(name);
    if (entry && size == tableSize(*entry))
        return Pictures::prerenderedOrDrawn(name, devicePixelRatio);
    return Pictures::drawFromSource(name, devicePixelRatio, size);
}

// Drawings being rendered in the background, by cache key; used from the UI thread only.
QHash<QString, QFuture<QImage>> &pending()
{
    static QHash<QString, QFuture<QImage>> renders;
    return renders;
}

// The name of every picture drawn for load(), redrawn() and cursor(), by the cache key of its pixmaps.
QHash<qint64, const char *> &drawnNames()
{
    static QHash<qint64, const char *> names;
    return names;
}

// `entry` at `size` for `devicePixelRatio`, drawn once and then kept in the pixmap cache.
QPixmap cached(const PictureInfo &entry, QSize size, qreal devicePixelRatio)
{
    constexpr int cacheKilobytes = 64 * 1024;
    if (QPixmapCache::cacheLimit() < cacheKilobytes)
        QPixmapCache::setCacheLimit(cacheKilobytes);
    const QString key = cacheKey(entry.name, size, devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    const auto started = pending().constFind(key);
    if (started != pending().cend()) {
        pixmap = QPixmap::fromImage(started->result());
        pending().erase(started);
    } else {
        pixmap = QPixmap::fromImage(drawing(entry.name, size, devicePixelRatio));
    }
    QPixmapCache::insert(key, pixmap);
    drawnNames().insert(pixmap.cacheKey(), entry.name);
    return pixmap;
}

}  // namespace

namespace Pictures {

void install(std::span<const PictureInfo> pictures) { pictureTable = pictures; }

std::span<const PictureInfo> table() { return pictureTable; }

const PictureInfo *info(const char *name)
{
    for (const PictureInfo &entry : pictureTable) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

QImage drawFromSource(const char *name, qreal devicePixelRatio, QSize size)
{
    const PictureInfo *entry = info(name);
    if (!entry)
        return {};
    const QSize pixels = (size.isEmpty() ? tableSize(*entry) : size) * devicePixelRatio;
    const QString base = QStringLiteral(":/pictures/") + QLatin1String(name);
    QImage result;
    // Vector pictures are drawn for the device's own pixels, so they stay sharp
    // at any size and device pixel ratio.
    if (QFile::exists(base + QStringLiteral(".svg"))) {
        QSvgRenderer renderer(base + QStringLiteral(".svg"));
        result = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        renderer.render(&painter);
    } else {
        // A raster picture may also come painted at twice its size, which high-density
        // screens take rather than an enlargement of the small one.
        const QString large = QStringLiteral(":/pictures/") + prerenderedName(name, 2);
        const bool big = pixels.width() > entry->width || pixels.height() > entry->height;
        result = QImage(big && QFile::exists(large) ? large : base + QStringLiteral(".png"));
        if (!result.isNull() && result.size() != pixels)
            result = result.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

QString prerenderedName(const char *name, int devicePixelRatio)
{
    return QStringLiteral("%1@%2x.png").arg(QLatin1String(name)).arg(devicePixelRatio);
}

QImage prerenderedOrDrawn(const char *name, qreal devicePixelRatio)
{
    // The common ratios come drawn already, which spares the start-up the vector rendering.
    for (const int ratio : prerenderedRatios) {
        if (devicePixelRatio != ratio)
            continue;
        QImage ready(QStringLiteral(":/pictures/prerendered/") + prerenderedName(name, ratio));
        if (!ready.isNull()) {
            ready.setDevicePixelRatio(ratio);
            return ready;
        }
    }
    return drawFromSource(name, devicePixelRatio);
}

void prefetch(const std::vector<std::pair<const char *, QSize>> &names)
{
    const qreal ratio = screenRatio();
    for (const auto &[name, size] : names) {
        const PictureInfo *entry = name ? info(name) : nullptr;
        if (!entry)
            continue;
        const QSize logical = size.isEmpty() ? tableSize(*entry) : size;
        const QString key = cacheKey(entry->name, logical, ratio);
        if (pending().contains(key) || QPixmapCache::find(key, nullptr))
            continue;
        pending().insert(key, QtConcurrent::run([entry, logical, ratio] { return drawing(entry->name, logical, ratio); }));
    }
}

Picture load(const char *name)
{
    // Rendering is done once per name; each picture object still gets an identity of its own.
    const PictureInfo *entry = info(name);
    return std::make_shared<const QPixmap>(entry ? cached(*entry, tableSize(*entry), screenRatio()) : QPixmap());
}

QPixmap redrawn(const QPixmap &pixmap, qreal devicePixelRatio, QSize size)
{
    const PictureInfo *entry = pixmap.isNull() ? nullptr : info(drawnNames().value(pixmap.cacheKey(), ""));
    if (!entry)
        return pixmap;
    return cached(*entry, size.isEmpty() ? tableSize(*entry) : size, devicePixelRatio);
}

QCursor cursor(const char *name, qreal scale)
{
    const PictureInfo *entry = info(name);
    if (!entry)
        return QCursor(Qt::ArrowCursor);
    const QPixmap pixmap = cached(*entry, tableSize(*entry) * scale, screenRatio());
    if (pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(pixmap, qRound(entry->hotX * scale), qRound(entry->hotY * scale));
}

QCursor scaledCursor(const QCursor &pointer, qreal scale)
{
    if (pointer.shape() != Qt::BitmapCursor)
        return pointer;
    const char *name = drawnNames().value(pointer.pixmap().cacheKey());
    return name ? cursor(name, scale) : pointer;
}

}  // namespace Pictures
