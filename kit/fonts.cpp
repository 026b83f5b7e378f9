#include "kit/fonts.h"

#include "kit/units.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <QtEndian>

namespace {

#ifdef Q_OS_WIN
// Windows has Tahoma and its bold face, and MS Sans Serif's bold.
constexpr bool boldTwin = false;
#else
// Debian's wine fonts carry metric twins of Tahoma outside fontconfig's path.
constexpr const char *tahomaFile = "/usr/share/wine/fonts/tahoma.ttf";
constexpr const char *tahomaBoldFile = "/usr/share/wine/fonts/tahomabd.ttf";
constexpr bool boldTwin = true;
#endif

// The family under which the bold twin is registered as a regular face.
constexpr const char *emboldenedTahoma = "Tahoma Bold";

/** The families the tables name, and the one their bold texts are drawn in. */
struct BoldFamily {
    const char *family;
    const char *bold;
};
constexpr BoldFamily boldFamilies[] = {
    {"Tahoma", emboldenedTahoma},
    // MS Sans Serif has no scalable twin; Tahoma was drawn as its successor and keeps its widths.
    {"MS Sans Serif", emboldenedTahoma},
};

// Reads and writes outside the file (a damaged font) read 0 and write nothing.
bool within(const QByteArray &data, qsizetype at, qsizetype size) { return at >= 0 && at <= data.size() - size; }
quint16 read16(const QByteArray &data, qsizetype at)
{
    return within(data, at, 2) ? qFromBigEndian<quint16>(data.constData() + at) : 0;
}
quint32 read32(const QByteArray &data, qsizetype at)
{
    return within(data, at, 4) ? qFromBigEndian<quint32>(data.constData() + at) : 0;
}
void write16(QByteArray &data, qsizetype at, quint16 value)
{
    if (within(data, at, 2))
        qToBigEndian<quint16>(value, data.data() + at);
}

}  // namespace

namespace Fonts {

QByteArray asRegularFace(QByteArray data)
{
    constexpr quint16 regularWeight = 400;
    constexpr quint16 selectionBold = 0x20, selectionRegular = 0x40, macStyleBold = 0x01;
    constexpr quint16 familyName = 1, fullName = 4;
    const int tables = read16(data, 4);
    for (int i = 0; i < tables; ++i) {
        const qsizetype record = 12 + 16 * i;
        const QByteArray tag = data.mid(record, 4);
        const qsizetype at = read32(data, record + 8);
        if (tag == "OS/2") {
            write16(data, at + 4, regularWeight);
            write16(data, at + 62, (read16(data, at + 62) & ~selectionBold) | selectionRegular);
        } else if (tag == "head") {
            write16(data, at + 44, read16(data, at + 44) & ~macStyleBold);
        } else if (tag == "name") {
            // Each family name record takes the string of the full name in the same language.
            const int count = read16(data, at + 2);
            const auto nameRecord = [at](int r) { return at + 6 + 12 * r; };
            for (int f = 0; f < count; ++f) {
                if (read16(data, nameRecord(f) + 6) != familyName)
                    continue;
                for (int n = 0; n < count; ++n) {
                    if (read16(data, nameRecord(n) + 6) == fullName
                        && data.mid(nameRecord(n), 6) == data.mid(nameRecord(f), 6)) {
                        write16(data, nameRecord(f) + 8, read16(data, nameRecord(n) + 8));
                        write16(data, nameRecord(f) + 10, read16(data, nameRecord(n) + 10));
                        break;
                    }
                }
            }
        }
    }
    return data;
}

void install()
{
    // Windows has the fonts themselves; the substitutions below serve only where one is missing.
#ifndef Q_OS_WIN
    QFontDatabase::addApplicationFont(QString::fromLatin1(tahomaFile));
    // The bold twin's stems are as thin as the regular face's: registered as a regular face,
    // its bold is drawn with emboldened outlines on its own (bold) advances, so lines keep
    // the widths of Tahoma bold.
    QFile bold(QString::fromLatin1(tahomaBoldFile));
    if (bold.open(QIODevice::ReadOnly))
        QFontDatabase::addApplicationFontFromData(asRegularFace(bold.readAll()));
#endif
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QString::fromLatin1(emboldenedTahoma),
                               {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Courier New"),
                               {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
}

QFont make(const FontDesign &wanted)
{
    const char *family = wanted.family;
    if (wanted.bold && boldTwin) {
        for (const BoldFamily &b : boldFamilies) {
            if (qstrcmp(b.family, family) == 0)
                family = b.bold;
        }
    }
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(Units::fontPixels(wanted.points));
    font.setBold(wanted.bold);
    return font;
}

}  // namespace Fonts
