#include "kit/pictures.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString picturesDir = QStringLiteral(ZUMPAROLA_SOURCE_DIR "/resources/pictures/");

/** Adds one row named after each picture of the table. */
void addPictureRows()
{
    QTest::addColumn<QByteArray>("name");
    for (const PictureInfo &info : Pictures::table())
        QTest::newRow(info.name) << QByteArray(info.name);
}

QString failure(const QByteArray &name, const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(what));
}

}  // namespace

/** The built-in pictures: present, at their table size, with the right background, and reproducible. */
class PicturesTest : public QObject
{
    Q_OBJECT

private slots:
    void rendersAtTableSize_data();
    void rendersAtTableSize();
    void backgroundMatchesTable_data();
    void backgroundMatchesTable();
    void cursorsHaveTheirHotSpots_data();
    void cursorsHaveTheirHotSpots();
    void generatorsReproducePictures_data();
    void generatorsReproducePictures();
    void prerenderedMatchDrawings_data();
    void prerenderedMatchDrawings();
    void photoComesPaintedPerRatio_data();
    void photoComesPaintedPerRatio();
};

void PicturesTest::rendersAtTableSize_data()
{
    addPictureRows();
}

void PicturesTest::rendersAtTableSize()
{
    QFETCH(QByteArray, name);
    const PictureInfo *info = Pictures::info(name.constData());
    QVERIFY(info);
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = Pictures::render(name.constData(), ratio);
        QVERIFY2(!pixmap.isNull(), qPrintable(failure(name, "does not load")));
        QCOMPARE(pixmap.size(), QSize(info->width, info->height) * ratio);
        QCOMPARE(pixmap.devicePixelRatio(), ratio);
    }
}

void PicturesTest::backgroundMatchesTable_data()
{
    addPictureRows();
}

void PicturesTest::backgroundMatchesTable()
{
    QFETCH(QByteArray, name);
    const PictureInfo *info = Pictures::info(name.constData());
    const QImage image = Pictures::render(name.constData(), 1.0).toImage();
    QVERIFY2(!image.isNull(), qPrintable(failure(name, "does not load")));
    const int expectedAlpha = info->transparent ? 0 : 255;
    const QPoint corners[] = {{0, 0}, {image.width() - 1, 0}, {0, image.height() - 1},
                              {image.width() - 1, image.height() - 1}};
    for (const QPoint &corner : corners) {
        QVERIFY2(qAlpha(image.pixel(corner)) == expectedAlpha,
                 qPrintable(QStringLiteral("%1: corner (%2, %3) has alpha %4, expected %5")
                                    .arg(QLatin1String(name)).arg(corner.x()).arg(corner.y())
                                    .arg(qAlpha(image.pixel(corner))).arg(expectedAlpha)));
    }
    // A transparent picture still shows something: a good part of it is drawn.
    qsizetype drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 0;
    }
    QVERIFY2(drawn * 10 >= qsizetype(image.width()) * image.height(),
             qPrintable(failure(name, "is mostly empty")));
}

void PicturesTest::cursorsHaveTheirHotSpots_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QPoint>("hotSpot");
    QTest::newRow("pointer_hand") << QByteArray("pointer_hand") << QPoint(12, 1);
    QTest::newRow("pointer_trowel") << QByteArray("pointer_trowel") << QPoint(3, 3);
    QTest::newRow("pointer_pen") << QByteArray("pointer_pen") << QPoint(4, 28);
}

void PicturesTest::cursorsHaveTheirHotSpots()
{
    QFETCH(QByteArray, name);
    QFETCH(QPoint, hotSpot);
    const QCursor cursor = Pictures::cursor(name.constData());
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QVERIFY(!cursor.pixmap().isNull());
    QCOMPARE(cursor.hotSpot(), hotSpot);
    // The tip of the drawing lies on the hot spot.
    const QImage image = Pictures::render(name.constData(), 1.0).toImage();
    QVERIFY2(qAlpha(image.pixel(hotSpot)) > 128, qPrintable(failure(name, "has no tip at its hot spot")));
}

void PicturesTest::generatorsReproducePictures_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("toFolder");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("field_art") << QStringLiteral(FIELD_ART_PATH) << true
                               << QStringList{"field_photo.png", "field_photo@2x.png"};
    QTest::newRow("wordart") << QStringLiteral(WORDART_PATH) << true
                             << QStringList{"title_art.svg", "subtitle_art.svg", "credit_art.svg"};
}

void PicturesTest::generatorsReproducePictures()
{
    QFETCH(QString, program);
    QFETCH(bool, toFolder);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, {toFolder ? dir.path() : dir.filePath(files.first())});
    QVERIFY2(process.waitForFinished(120000), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    for (const QString &file : files) {
        if (file.endsWith(QLatin1String(".png"))) {
            // Pixels decide, not how the encoder packed them.
            const QImage made(dir.filePath(file));
            const QImage committed(picturesDir + file);
            QVERIFY2(!made.isNull() && !committed.isNull(), qPrintable(file));
            QVERIFY2(made.convertToFormat(QImage::Format_ARGB32) == committed.convertToFormat(QImage::Format_ARGB32),
                     qPrintable(file + QStringLiteral(" differs from the generator's output")));
            continue;
        }
        QFile made(dir.filePath(file));
        QFile committed(picturesDir + file);
        QVERIFY2(made.open(QIODevice::ReadOnly), qPrintable(made.errorString()));
        QVERIFY2(committed.open(QIODevice::ReadOnly), qPrintable(committed.errorString()));
        QVERIFY2(made.readAll() == committed.readAll(),
                 qPrintable(file + QStringLiteral(" differs from the generator's output")));
    }
}

void PicturesTest::prerenderedMatchDrawings_data()
{
    addPictureRows();
}

void PicturesTest::prerenderedMatchDrawings()
{
    QFETCH(QByteArray, name);
    if (!QFile::exists(QStringLiteral(":/pictures/%1.svg").arg(QLatin1String(name))))
        QSKIP("a raster picture has nothing drawn in advance");
    // Every vector picture comes drawn for each common ratio, and exactly as its drawing renders
    // (run the prerender tool after changing a drawing).
    for (const int ratio : Pictures::prerenderedRatios) {
        const QImage ready(QStringLiteral(":/pictures/prerendered/")
                           + Pictures::prerenderedName(name.constData(), ratio));
        QVERIFY2(!ready.isNull(), qPrintable(failure(name, "has no drawn PNG")));
        const QImage drawn = Pictures::drawn(name.constData(), ratio);
        QVERIFY2(ready.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                     == drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 qPrintable(failure(name, "differs from its drawing")));
    }
}

void PicturesTest::photoComesPaintedPerRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QString>("file");
    QTest::newRow("1") << 1.0 << QStringLiteral("field_photo.png");
    QTest::newRow("1.5") << 1.5 << QStringLiteral("field_photo@2x.png");
    QTest::newRow("2") << 2.0 << QStringLiteral("field_photo@2x.png");
}

void PicturesTest::photoComesPaintedPerRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(QString, file);
    // High-density screens get the photograph painted at 1600 × 1200, not the small one enlarged;
    // between the two ratios it is reduced from the large one.
    const QPixmap pixmap = Pictures::render("field_photo", ratio);
    QCOMPARE(pixmap.deviceIndependentSize(), QSizeF(800, 600));
    QCOMPARE(pixmap.devicePixelRatio(), ratio);
    QImage painted(picturesDir + file);
    QVERIFY2(!painted.isNull(), qPrintable(file));
    if (painted.size() != pixmap.size())
        painted = painted.scaled(pixmap.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(pixmap.toImage().convertToFormat(QImage::Format_RGB32) == painted.convertToFormat(QImage::Format_RGB32),
             qPrintable(QStringLiteral("the photograph at ratio %1 is not made from %2").arg(ratio).arg(file)));
}

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
