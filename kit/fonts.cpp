#include "kit/fonts.h"

#include "kit/units.h"

#include <QFontDatabase>
#include <QStringList>

namespace Fonts {

void install()
{
    // Debian's wine fonts carry a metric twin of Tahoma outside fontconfig's path.
    static const char *const tahomaTwins[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                              "/usr/share/wine/fonts/tahomabd.ttf"};
    for (const char *file : tahomaTwins)
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});
    // MS Sans Serif has no scalable twin; Tahoma was drawn as its successor and keeps its widths.
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

QFont make(const FontDesign &wanted)
{
    QFont font(QString::fromLatin1(wanted.family));
    font.setPixelSize(Units::fontPixels(wanted.points));
    font.setBold(wanted.bold);
    return font;
}

}  // namespace Fonts
