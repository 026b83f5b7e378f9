#pragma once

#include <QFont>

/** A font as the layout tables give it: family, size in points, weight. */
struct FontDesign {
    const char *family = nullptr;
    double points = 0;
    bool bold = false;
};

/** Makes the game's three font families available and builds fonts from the tables. */
namespace Fonts {

/** Registers the metric twins of Tahoma, Courier New and MS Sans Serif where the system lacks the fonts (not on
    Windows, which has them); call once after the application exists. */
void install();
/** The TrueType font `data` relabelled as the regular face of a family named after its full name; its
    outlines and advances are untouched. Damaged data comes back relabelled as far as it could be read. */
QByteArray asRegularFace(QByteArray data);
/** The font of `wanted`, sized in pixels. */
QFont make(const FontDesign &wanted);

}  // namespace Fonts
