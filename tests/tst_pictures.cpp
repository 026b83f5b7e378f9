#include "app/pictures_table.h"
#include "board/form1.h"
#include "kit/controls.h"
#include "kit/pictures.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "support/game.h"

#include <QFile>
#include <QImage>
#include <QPainter>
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

/** The mean difference per colour channel and alpha between two images of one size, premultiplied. */
double meanDifference(const QImage &one, const QImage &other)
{
    const QImage a = one.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = other.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q))
                   + qAbs(qAlpha(p) - qAlpha(q));
        }
    }
    return sum / (4.0 * a.width() * a.height());
}

QString failure(const QByteArray &name, const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(name), QLatin1String(what));
}

/** The largest difference of any channel between two images (premultiplied ARGB, 0–255); 255 when
    their sizes differ. */
int largestDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto *p = reinterpret_cast<const QRgb *>(first.constScanLine(y));
        const auto *q = reinterpret_cast<const QRgb *>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                                std::abs(qBlue(p[x]) - qBlue(q[x])), std::abs(qAlpha(p[x]) - qAlpha(q[x]))});
        }
    }
    return largest;
}

/** The relative luminance of a colour, 0 for black to 1 for white. */
double luminance(QRgb colour)
{
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

/** The contrast ratio of two luminances, from 1 (alike) to 21 (black on white). */
double contrast(double one, double other)
{
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

/** The contrast of `label`'s text with the least favourable tenth of the field beneath its letters. */
double worstTenthContrast(const QImage &field, QWidget *label, QRgb colour)
{
    // The label has no background of its own: drawn alone, only its letters cover pixels.
    QImage letters(label->size(), QImage::Format_ARGB32_Premultiplied);
    letters.fill(Qt::transparent);
    label->render(&letters, QPoint(), QRegion(), QWidget::DrawChildren);
    const double text = luminance(colour);
    std::vector<double> ratios;
    for (int y = 0; y < letters.height(); ++y) {
        for (int x = 0; x < letters.width(); ++x) {
            const QPoint at = label->geometry().topLeft() + QPoint(x, y);
            if (qAlpha(letters.pixel(x, y)) > 128 && field.rect().contains(at))
                ratios.push_back(contrast(text, luminance(field.pixel(at))));
        }
    }
    if (ratios.empty())
        return 0;
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 10, ratios.end());
    return ratios[ratios.size() / 10];
}

/** A label printed on the field, and the contrast its text had with the first field photograph
    (by worstTenthContrast): a new field must not make any label harder to read than that. */
struct LabelContrast {
    const char *window;
    const char *label;
    double contrast;
};

constexpr LabelContrast firstFieldContrasts[] = {
    {"Form1", "Label1", 4.68},  {"Form1", "Label2", 5.38},  {"Form1", "Label3", 4.68},
    {"Form1", "Label4", 4.14},  {"Form1", "Label5", 5.74},  {"Form1", "Label6", 5.80},
    {"Form1", "Label7", 1.87},  {"Form1", "Label8", 4.96},  {"Form1", "Label9", 5.17},
    {"Form1", "Label10", 4.94}, {"Form2", "Label2", 5.87},  {"Form3", "Label1", 4.80},
    {"Form3", "Label2", 2.02},  {"Form3", "Label3", 2.34},  {"Form3", "Label4", 5.93},
    {"Form3", "Label5", 5.71},  {"Form3", "Label6", 6.09},  {"Form3", "Label7", 5.95},
    {"Form3", "Label8", 5.57},  {"Form3", "Label9", 5.72},  {"Form3", "Label10", 5.95},
    {"Form3", "Label11", 5.73}, {"Form3", "Label12", 5.57},
};

/** The contrast `label` of `window` had with the first field, or 0 when it had none there. */
double firstFieldContrast(const QString &window, const QString &label)
{
    for (const LabelContrast &row : firstFieldContrasts) {
        if (window == QLatin1String(row.window) && label == QLatin1String(row.label))
            return row.contrast;
    }
    return 0;
}

/** How far a drawn PNG may be from its drawing rendered now, per channel. Qt SVG versions smooth
    edges a little differently: 6.8 against 6.4 differs by up to 10 (the hand pointer at ratio 2),
    while the same drawing moved by one pixel already differs by 246 or more. */
constexpr int drawnTolerance = 16;

}  // namespace

/** The built-in pictures: present, at their table size, with the right background, and reproducible. */
class PicturesTest : public QObject
{
    Q_OBJECT
public:
    PicturesTest() { GamePictures::install(); }

private slots:
    void initTestCase();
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
    void toleranceCatchesWrongPictures_data();
    void toleranceCatchesWrongPictures();
    void photoComesPaintedPerRatio_data();
    void photoComesPaintedPerRatio();
    void textOnFieldStaysLegible_data();
    void textOnFieldStaysLegible();
    void stretchedTitleDrawnFromItsVectors_data();
    void stretchedTitleDrawnFromItsVectors();
};

void PicturesTest::initTestCase()
{
    prepareTestApplication();
}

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
        const QImage image = Pictures::prerenderedOrDrawn(name.constData(), ratio);
        QVERIFY2(!image.isNull(), qPrintable(failure(name, "does not load")));
        QCOMPARE(image.size(), QSize(info->width, info->height) * ratio);
        QCOMPARE(image.devicePixelRatio(), ratio);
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
    const QImage image = Pictures::prerenderedOrDrawn(name.constData(), 1.0);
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
    const QImage image = Pictures::prerenderedOrDrawn(name.constData(), 1.0);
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
    // The field takes the generator most of a minute on an idle machine and several on a busy one:
    // no limit of its own here, the test command's time-out ends one that hangs.
    QVERIFY2(process.waitForFinished(-1), qPrintable(process.errorString()));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    for (const QString &file : files) {
        if (file.endsWith(QLatin1String(".png"))) {
            // Pixels decide, not how the encoder packed them.
            const QImage made(dir.filePath(file));
            const QImage committed(picturesDir + file);
            QVERIFY2(!made.isNull() && !committed.isNull(), qPrintable(file));
            // Another release's maths library may round a pixel's channel the other way (seen on one
            // pixel of the 2x field with Debian 13's Qt); any change to the picture moves far more.
            const int difference = largestDifference(made, committed);
            QVERIFY2(difference <= 1, qPrintable(file + QStringLiteral(" differs from the generator's output by %1")
                                                            .arg(difference)));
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
    // Every vector picture comes drawn for each common ratio, as its drawing renders with this Qt
    // up to anti-aliasing (run the prerender tool after changing a drawing).
    for (const int ratio : Pictures::prerenderedRatios) {
        const QImage ready(QStringLiteral(":/pictures/prerendered/")
                           + Pictures::prerenderedName(name.constData(), ratio));
        QVERIFY2(!ready.isNull(), qPrintable(failure(name, "has no drawn PNG")));
        const int difference = largestDifference(ready, Pictures::drawFromSource(name.constData(), ratio));
        QVERIFY2(difference <= drawnTolerance,
                 qPrintable(QStringLiteral("%1@%2x differs from its drawing by %3 (at most %4 allowed)")
                                    .arg(QLatin1String(name)).arg(ratio).arg(difference).arg(drawnTolerance)));
    }
}

void PicturesTest::toleranceCatchesWrongPictures_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("other");
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<QColor>("stain");
    // The smallest pictures and the one with the largest plain areas, where a fault hides best.
    QTest::newRow("carrots swapped") << QByteArray("carrot_small_a") << QByteArray("carrot_small_b") << QPoint()
                                     << QColor();
    QTest::newRow("pointer moved one pixel") << QByteArray("pointer_hand") << QByteArray() << QPoint(1, 0)
                                             << QColor();
    QTest::newRow("chalkboard moved one pixel") << QByteArray("chalkboard") << QByteArray() << QPoint(0, 1)
                                                << QColor();
    QTest::newRow("chalkboard stained") << QByteArray("chalkboard") << QByteArray() << QPoint()
                                        << QColor(0x2a, 0x5a, 0x3a);
}

void PicturesTest::toleranceCatchesWrongPictures()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, other);
    QFETCH(QPoint, offset);
    QFETCH(QColor, stain);
    // A drawn PNG that is another picture, a moved one, or one with a small patch recoloured
    // is beyond the tolerance.
    const QImage ready(QStringLiteral(":/pictures/prerendered/") + Pictures::prerenderedName(name.constData(), 1));
    QVERIFY(!ready.isNull());
    QImage wrong = Pictures::drawFromSource((other.isEmpty() ? name : other).constData(), 1);
    wrong.setDevicePixelRatio(1);
    if (!offset.isNull() || stain.isValid()) {
        QImage changed(wrong.size(), QImage::Format_ARGB32_Premultiplied);
        changed.fill(Qt::transparent);
        QPainter painter(&changed);
        painter.drawImage(offset, wrong);
        if (stain.isValid())
            painter.fillRect(QRect(changed.rect().center(), QSize(4, 4)), stain);
        painter.end();
        wrong = changed;
    }
    const int difference = largestDifference(ready, wrong);
    QVERIFY2(difference > drawnTolerance, qPrintable(QStringLiteral("differs by only %1").arg(difference)));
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
    const QImage image = Pictures::prerenderedOrDrawn("field_photo", ratio);
    QCOMPARE(image.deviceIndependentSize(), QSizeF(800, 600));
    QCOMPARE(image.devicePixelRatio(), ratio);
    QImage painted(picturesDir + file);
    QVERIFY2(!painted.isNull(), qPrintable(file));
    if (painted.size() != image.size())
        painted = painted.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QVERIFY2(image.convertToFormat(QImage::Format_RGB32) == painted.convertToFormat(QImage::Format_RGB32),
             qPrintable(QStringLiteral("the photograph at ratio %1 is not made from %2").arg(ratio).arg(file)));
}

void PicturesTest::textOnFieldStaysLegible_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("board") << QStringLiteral("Form1");
    QTest::newRow("menu") << QStringLiteral("Form2");
    QTest::newRow("instructions") << QStringLiteral("Form3");
}

void PicturesTest::textOnFieldStaysLegible()
{
    QFETCH(QString, window);
    // Labels are transparent and print straight onto the photograph, in light colours; even the
    // brightest tenth of the field under their letters must leave them readable.
    constexpr double legible = 3.0;
    Game game;
    QWidget *form = window == QLatin1String("Form1")   ? static_cast<QWidget *>(game.program->form1())
                    : window == QLatin1String("Form2") ? static_cast<QWidget *>(game.program->form2())
                                                       : static_cast<QWidget *>(game.program->form3());
    // The board's coordinates are blank until a deal, then show one digit each; 8 has the most ink.
    if (window == QLatin1String("Form1")) {
        for (Label *label : form->findChildren<Label *>())
            label->setText(QStringLiteral("8"));
    }
    const QImage field = Pictures::prerenderedOrDrawn("field_photo", 1.0);
    QString worst;
    double lowest = 21;
    QStringList lessLegible;
    for (Label *label : form->findChildren<Label *>()) {
        if (label->text().isEmpty())
            continue;
        const double ratio = worstTenthContrast(field, label, label->palette().color(QPalette::WindowText).rgb());
        qInfo("%s.%s %.2f", qPrintable(window), qPrintable(label->objectName()), ratio);
        // Every label keeps at least the contrast it had on the first field (figures to 2 places).
        const double before = firstFieldContrast(window, label->objectName());
        if (ratio < before - 0.005 || before == 0) {
            lessLegible << QStringLiteral("%1.%2 %3 (first field %4)")
                                   .arg(window, label->objectName()).arg(ratio, 0, 'f', 2).arg(before);
        }
        if (ratio < lowest) {
            lowest = ratio;
            worst = label->objectName();
        }
    }
    QVERIFY(!worst.isEmpty());
    QVERIFY2(lessLegible.isEmpty(), qPrintable(QStringLiteral("less legible than on the first field: ")
                                                       + lessLegible.join(QStringLiteral(", "))));
    QVERIFY2(lowest >= legible,
             qPrintable(QStringLiteral("%1.%2: contrast %3 with the field").arg(window, worst).arg(lowest)));
}

void PicturesTest::stretchedTitleDrawnFromItsVectors_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("2") << 2.0;
}

void PicturesTest::stretchedTitleDrawnFromItsVectors()
{
    QFETCH(qreal, ratio);
    // The menu stretches its title art from 445 × 59 to 605 × 107: the menu shows it as its
    // drawing renders at that size, not as the small rendering enlarged.
    Game game;
    game.program->start();
    QWidget *title = game.program->loaded<Form2>()->findChild<QWidget *>(QStringLiteral("Image2"));
    QVERIFY(title);
    QCOMPARE(title->size(), QSize(605, 107));
    QImage shown(title->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    shown.setDevicePixelRatio(ratio);
    shown.fill(Qt::transparent);
    title->render(&shown, QPoint(), QRegion(), QWidget::RenderFlags());
    const QImage vectors = Pictures::drawFromSource("title_art", ratio, title->size());
    QCOMPARE(vectors.size(), shown.size());
    const QImage enlarged = Pictures::prerenderedOrDrawn("title_art", ratio)
                                .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The measure tells the two apart: the enlarged bitmap's outlines are soft.
    QVERIFY(meanDifference(enlarged, vectors) > 1);
    const double difference = meanDifference(shown, vectors);
    QVERIFY2(difference < 0.1, qPrintable(QStringLiteral("mean difference %1").arg(difference)));
}

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
