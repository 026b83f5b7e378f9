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

constexpr PictureInfo pictureTable[] = {
    {"field_photo", 800, 600, false},
    {"chalkboard", 324, 243, false},
    {"carrot_tops", 100, 100, true},
    {"carrot_hero", 100, 100, true},
    {"carrot_small_a", 53, 93, true},
    {"carrot_small_b", 53, 93, true},
    {"rabbit_standing", 77, 142, true},
    {"rabbit_looking_back", 83, 143, true},
    {"bunny_flower", 65, 116, true},
    {"rabbit_hop_left", 93, 72, true},
    {"rabbit_hop_right", 93, 72, true},
    {"rabbit_hop_large", 98, 98, true},
    {"bird_left", 62, 55, true},
    {"bird_right", 62, 55, true},
    {"bird_on_post", 70, 90, true},
    {"truck", 138, 75, true},
    {"title_art", 445, 59, true},
    {"subtitle_art", 413, 31, true},
    {"credit_art", 327, 35, true},
    {"pointer_hand", 32, 32, true, 12, 1},
    {"pointer_trowel", 32, 32, true, 3, 3},
    {"pointer_pen", 32, 32, true, 4, 28},
};

qreal screenRatio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QString cacheKey(const char *name) { return QStringLiteral("zumparola/") + QLatin1String(name); }

// Pictures being rendered in the background, by name; used from the UI thread only.
QHash<QByteArray, QFuture<QImage>> &pending()
{
    static QHash<QByteArray, QFuture<QImage>> renders;
    return renders;
}

// The name of every picture load() has handed out, by the cache key its pixmaps share.
QHash<qint64, const char *> &loadedNames()
{
    static QHash<qint64, const char *> names;
    return names;
}

}  // namespace

namespace Pictures {

std::span<const PictureInfo> table() { return pictureTable; }

const PictureInfo *info(const char *name)
{
    for (const PictureInfo &entry : pictureTable) {
        if (std::strcmp(entry.name, name) == 0)
            return &entry;
    }
    return nullptr;
}

QImage drawn(const char *name, qreal devicePixelRatio)
{
    const PictureInfo *entry = info(name);
    if (!entry)
        return {};
    const QSize pixels = QSize(entry->width, entry->height) * devicePixelRatio;
    const QString base = QStringLiteral(":/pictures/") + QLatin1String(name);
    QImage result;
    // Vector pictures are drawn for the device's own pixels, so they stay sharp
    // at any device pixel ratio.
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
        result = QImage(devicePixelRatio > 1 && QFile::exists(large) ? large : base + QStringLiteral(".png"));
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

QImage image(const char *name, qreal devicePixelRatio)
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
    return drawn(name, devicePixelRatio);
}

QPixmap render(const char *name, qreal devicePixelRatio)
{
    return QPixmap::fromImage(image(name, devicePixelRatio));
}

void prefetch(const std::vector<const char *> &names)
{
    const qreal ratio = screenRatio();
    for (const char *name : names) {
        if (!name || pending().contains(name) || QPixmapCache::find(cacheKey(name), nullptr))
            continue;
        pending().insert(name, QtConcurrent::run([name, ratio] { return image(name, ratio); }));
    }
}

Picture load(const char *name)
{
    // Rendering is done once per name; each picture object still gets an identity of its own.
    constexpr int cacheKilobytes = 64 * 1024;
    if (QPixmapCache::cacheLimit() < cacheKilobytes)
        QPixmapCache::setCacheLimit(cacheKilobytes);
    const QString key = cacheKey(name);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const auto started = pending().constFind(name);
        if (started != pending().cend()) {
            pixmap = QPixmap::fromImage(started->result());
            pending().erase(started);
        } else {
            pixmap = render(name, screenRatio());
        }
        QPixmapCache::insert(key, pixmap);
        loadedNames().insert(pixmap.cacheKey(), info(name) ? info(name)->name : nullptr);
    }
    return std::make_shared<const QPixmap>(pixmap);
}

QPixmap sharp(const QPixmap &pixmap, qreal devicePixelRatio)
{
    if (pixmap.isNull() || qFuzzyCompare(pixmap.devicePixelRatio(), devicePixelRatio))
        return pixmap;
    const char *name = loadedNames().value(pixmap.cacheKey());
    if (!name)
        return pixmap;
    const QString key = cacheKey(name) + QLatin1Char('@') + QString::number(devicePixelRatio, 'f', 4);
    QPixmap drawnForRatio;
    if (!QPixmapCache::find(key, &drawnForRatio)) {
        drawnForRatio = render(name, devicePixelRatio);
        QPixmapCache::insert(key, drawnForRatio);
    }
    return drawnForRatio;
}

QCursor cursor(const char *name)
{
    const PictureInfo *entry = info(name);
    const QPixmap pixmap = *load(name);
    if (!entry || pixmap.isNull())
        return QCursor(Qt::ArrowCursor);
    return QCursor(pixmap, entry->hotX, entry->hotY);
}

}  // namespace Pictures
