/*
 * QRgb constants fixed at compile time, which the windows' layout tables name for window
 * backgrounds, control backgrounds and text colours.
 */
#pragma once

#include <QRgb>

/** The colours the windows' layout tables name. */
namespace Palette {

inline constexpr QRgb black = qRgb(0, 0, 0);
inline constexpr QRgb white = qRgb(255, 255, 255);
inline constexpr QRgb silver = qRgb(192, 192, 192);
inline constexpr QRgb lightGrey = qRgb(224, 224, 224);
// Both screens use peach as their window colour, and the instructions screen also uses it for its
// text.
inline constexpr QRgb peach = qRgb(255, 224, 192);
inline constexpr QRgb orange = qRgb(255, 128, 0);
inline constexpr QRgb yellow = qRgb(255, 255, 0);
inline constexpr QRgb lightYellow = qRgb(255, 255, 128);
inline constexpr QRgb green = qRgb(0, 255, 0);
inline constexpr QRgb red = qRgb(255, 0, 0);
inline constexpr QRgb blue = qRgb(0, 0, 255);

}  // namespace Palette
