#pragma once

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <memory>
#include <span>
#include <utility>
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

/** Looks the program's pictures up by name from the resources built in under ":/pictures". */
namespace Pictures {

/** Makes `pictures` the table of the pictures built into the program; call it before any other function here. */
void install(std::span<const PictureInfo> pictures);
/** Every picture of the program with its size in logical pixels. */
std::span<const PictureInfo> table();
/** The table entry of `name`, or nullptr when there is none. */
const PictureInfo *info(const char *name);
/** The device pixel ratios for which the vector pictures also come drawn, as PNG files. */
inline constexpr int prerenderedRatios[] = {1, 2};
/** The file name of `name` drawn for `devicePixelRatio`, e.g. "truck@2x.png". */
QString prerenderedName(const char *name, int devicePixelRatio);
/** `name` drawn from its source (SVG, or PNG: the @2x one where more pixels than the table size are wanted)
    at `size` logical pixels (its table size when empty) × `devicePixelRatio`. Thread-safe. */
QImage drawFromSource(const char *name, qreal devicePixelRatio, QSize size = {});
/** `name` at its table size for `devicePixelRatio`: the prerendered PNG where there is one and it loads,
    else drawFromSource(). Thread-safe. */
QImage prerenderedOrDrawn(const char *name, qreal devicePixelRatio);
/** Starts rendering `names` for the screens in the background, each at `size` logical pixels (its table size
    when empty), so that their first use waits less. */
void prefetch(const std::vector<std::pair<const char *, QSize>> &names);
/** A new picture object of its own showing `name` at its table size for the screens' device pixel ratio. */
Picture load(const char *name);
/** `pixmap`, a picture loaded by load(), drawn anew at `size` logical pixels (its table size when empty) for
    `devicePixelRatio` (device pixels per logical pixel), unless it is that already; at a size other than the
    table's it is drawn from its source. Other pixmaps come back as they are. */
QPixmap redrawn(const QPixmap &pixmap, qreal devicePixelRatio, QSize size = {});
/** A mouse pointer made from picture `name` with its hot spot, `scale` times its table size. */
QCursor cursor(const char *name, qreal scale = 1);
/** `pointer`, made by cursor(), drawn anew at `scale` times its table size; other pointers come back as they are. */
QCursor scaledCursor(const QCursor &pointer, qreal scale);

}  // namespace Pictures
