// Writes the game's SVG icon as a Windows icon file: one PNG picture per size Windows asks for
// (window corners, taskbar, Start menu, Explorer's large views), in the ICO container.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

constexpr int sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

void append16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void append32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray png(QSvgRenderer &renderer, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_icon <icon.svg> <icon.ico>\n");
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    constexpr int count = int(std::size(sizes));
    constexpr int headerSize = 6, entrySize = 16;
    QByteArray header, pictures;
    append16(header, 0);      // reserved
    append16(header, 1);      // an icon, not a cursor
    append16(header, count);
    for (const int size : sizes) {
        const QByteArray picture = png(renderer, size);
        // 256 is written as 0 in the byte-sized width and height.
        header.append(char(size % 256)).append(char(size % 256)).append('\0').append('\0');
        append16(header, 1);   // colour planes
        append16(header, 32);  // bits per pixel
        append32(header, quint32(picture.size()));
        append32(header, quint32(headerSize + entrySize * count + pictures.size()));
        pictures += picture;
    }
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(header + pictures) != header.size() + pictures.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
