#pragma once

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <memory>
#include <span>
#include <vector>

/** A picture object: shared by assignment, told apart by identity (pointer), never by its pixels. */
using Picture = std::shared_ptr<const QPixmap>;

/** One entry of the table of pictures built into the program. */
struct PictureInfo {
    const char *name;
    int width;
    int height;
    bool transparent;  // transparent background, else opaque
    int hotX = 0;      // hot spot, for mouse pointers
    int hotY = 0;
};

/** Looks the game's pictures up by name from the built-in resources. */
namespace Pictures {

/** Every picture of the game with its size in logical pixels. */
std::span<const PictureInfo> table();
/** The table entry of `name`, or nullptr when there is none. */
const PictureInfo *info(const char *name);
/** The device pixel ratios for which the vector pictures also come drawn, as PNG files. */
inline constexpr int prerenderedRatios[] = {1, 2};
/** The file name of `name` drawn for `devicePixelRatio`, e.g. "truck@2x.png". */
QString prerenderedName(const char *name, int devicePixelRatio);
/** `name` drawn from its source (SVG, or PNG, @2x above ratio 1) at table size × `devicePixelRatio`. Thread-safe. */
QImage drawn(const char *name, qreal devicePixelRatio);
/** As drawn(), taken from the drawn PNG where there is one; null when it does not load. Thread-safe. */
QImage image(const char *name, qreal devicePixelRatio);
/** As image(), as a pixmap. */
QPixmap render(const char *name, qreal devicePixelRatio);
/** Starts rendering `names` in the background, so that their first load() waits less. */
void prefetch(const std::vector<const char *> &names);
/** A new picture object of its own showing `name` for the screens' device pixel ratio. */
Picture load(const char *name);
/** `pixmap`, a picture loaded by load(), drawn anew for `devicePixelRatio` (device pixels per logical pixel)
    when it was drawn for another one; other pixmaps come back as they are. */
QPixmap sharp(const QPixmap &pixmap, qreal devicePixelRatio);
/** A mouse pointer made from picture `name` with its hot spot. */
QCursor cursor(const char *name);

}  // namespace Pictures
