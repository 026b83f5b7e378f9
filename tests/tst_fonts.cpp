// The texts set in bold: drawn with bold stems, laid out on the widths of Tahoma's bold twin.
#include "board/form1.h"
#include "kit/fonts.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "support/game.h"

#include <QAbstractButton>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <vector>

namespace {

/** The typical width of a stem crossed by a row of pixels: the median of the ink runs,
    each weighed by its coverage (0 … 1 per pixel, from `coverage`). */
template <class Coverage>
double stemWidth(const QImage &image, Coverage coverage)
{
    std::vector<double> runs;
    for (int y = 0; y < image.height(); ++y) {
        double run = 0;
        for (int x = 0; x <= image.width(); ++x) {
            const double ink = x < image.width() ? coverage(image.pixel(x, y)) : 0;
            if (ink > 0.02) {
                run += ink;
            } else if (run > 0) {
                runs.push_back(run);
                run = 0;
            }
        }
    }
    if (runs.empty())
        return 0;
    std::ranges::nth_element(runs, runs.begin() + qsizetype(runs.size() / 2));
    return runs[runs.size() / 2];
}

/** The stem width of `text` drawn in `font`, white on black. */
double stemWidth(const QFont &font, const QString &text)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(4, 2 + metrics.ascent(), text);
    painter.end();
    return stemWidth(image, [](QRgb pixel) { return qGray(pixel) / 255.0; });
}

/** The stem width of a transparent label as it draws itself: its text's coverage is the alpha. */
double stemWidth(QLabel *label)
{
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return stemWidth(image, [](QRgb pixel) { return qAlpha(pixel) / 255.0; });
}

/** The text a control shows. */
QString textOf(QWidget *control)
{
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        return button->text();
    return QStringLiteral("56");
}

}  // namespace

class TestFonts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void boldTexts_data();
    void boldTexts();
    void damagedFontIsReadSafely();

private:
    QString twinFamily;
};

void TestFonts::initTestCase()
{
    prepareTestApplication();
    // Tahoma's bold twin as the package ships it, the reference for the line widths.
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
    QVERIFY2(id >= 0, "fonts-wine's Tahoma bold twin is missing");
    twinFamily = QFontDatabase::applicationFontFamilies(id).value(0);
}

void TestFonts::boldTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("bold");

    QTest::newRow("instructions heading") << "Form3" << "Label1" << true;
    QTest::newRow("instruction line") << "Form3" << "Label3" << true;
    QTest::newRow("instruction on two lines") << "Form3" << "Label8" << true;
    QTest::newRow("instructions button") << "Form3" << "Command2" << true;
    QTest::newRow("menu notice") << "Form2" << "Label2" << true;
    QTest::newRow("menu info button") << "Form2" << "Command1" << true;
    QTest::newRow("information OK") << "Form4" << "Label1" << true;
    QTest::newRow("information web line") << "Form4" << "Label2" << true;
    QTest::newRow("information heading") << "Form4" << "Label3" << true;
    QTest::newRow("information contact line") << "Form4" << "Label5" << true;
    QTest::newRow("information request, regular") << "Form4" << "Label6" << false;
    QTest::newRow("answer box") << "Form1" << "Text1" << true;
}

void TestFonts::boldTexts()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(bool, bold);
    Game game;
    Form *form = window == QLatin1String("Form1")   ? static_cast<Form *>(game.program->form1())
                 : window == QLatin1String("Form2") ? static_cast<Form *>(game.program->form2())
                 : window == QLatin1String("Form3") ? static_cast<Form *>(game.program->form3())
                                                    : static_cast<Form *>(game.program->form4());
    QWidget *widget = form->findChild<QWidget *>(control);
    QVERIFY(widget);
    const QString text = textOf(widget);
    const QFont font = widget->font();
    QCOMPARE(font.bold(), bold);

    // Tahoma's bold twin as shipped draws stems as thin as its regular face: bold texts
    // must be clearly heavier than it, regular ones as light as the regular face.
    QFont twin(twinFamily);
    twin.setPixelSize(font.pixelSize());
    twin.setBold(true);
    QFont regular(QStringLiteral("Tahoma"));
    regular.setPixelSize(font.pixelSize());
    const double stems = stemWidth(font, text);
    const QString measured = QStringLiteral("%1 px; twin's bold %2 px, regular %3 px")
                                 .arg(stems)
                                 .arg(stemWidth(twin, text))
                                 .arg(stemWidth(regular, text));
    if (bold) {
        QVERIFY2(stems >= 1.25 * stemWidth(twin, text), qPrintable(measured));
        // From 12 points on a bold stem is at least 1.8 pixels wide.
        if (font.pixelSize() >= 16)
            QVERIFY2(stems >= 1.8, qPrintable(measured));
        // A label draws what its font promises.
        if (auto *label = qobject_cast<QLabel *>(widget))
            QVERIFY2(stemWidth(label) >= 1.25 * stemWidth(twin, text), qPrintable(measured));
        // Bold texts keep the widths of the bold twin, so they wrap where they always did.
        QCOMPARE(QFontMetricsF(font).horizontalAdvance(text), QFontMetricsF(twin).horizontalAdvance(text));
    } else {
        QVERIFY2(stems < 1.1 * stemWidth(regular, text), qPrintable(measured));
    }
}

void TestFonts::damagedFontIsReadSafely()
{
    // The relabelling follows offsets read from the file: cut or scrambled files must not
    // lead it outside the data.
    QFile file(QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    QCOMPARE(Fonts::asRegularFace(whole).size(), whole.size());
    for (qsizetype length : {0, 3, 11, 12, 40, 200, 1000, 5000})
        QCOMPARE(Fonts::asRegularFace(whole.left(length)).size(), length);
    QByteArray scrambled = whole.left(4096);
    for (qsizetype at = 12; at < 12 + 16 * 20 && at < scrambled.size(); at += 16)
        scrambled[at + 8] = char(0xff);  // every table's offset points far past the end
    QCOMPARE(Fonts::asRegularFace(scrambled).size(), scrambled.size());
}

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
