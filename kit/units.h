#pragma once

#include <QRect>
#include <QtMath>

/** A rectangle in twips: Left, Top, Width, Height from the client area's top-left corner. */
struct TwipRect {
    int left;
    int top;
    int width;
    int height;
};

/** The one conversion of the game's logical units into Qt's logical pixels. */
namespace Units {

/** Twips per logical pixel (1440 twips to the inch at 96 dots per inch). */
inline constexpr double twipsPerPixel = 15.0;

/** A length in twips as logical pixels. */
inline int pixels(int twips) { return qRound(twips / twipsPerPixel); }
/** A rectangle in twips as logical pixels. */
inline QRect pixels(const TwipRect &r)
{
    return QRect(pixels(r.left), pixels(r.top), pixels(r.width), pixels(r.height));
}
/** A font size in points as pixels, so text does not follow the desktop's DPI setting. */
inline int fontPixels(double points) { return qRound(points * 96.0 / 72.0); }

}  // namespace Units
