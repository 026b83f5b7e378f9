#include "xdriver.h"

#include "app/program.h"
#include "board/form1.h"
#include "kit/controls.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "support/game.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

// The game's windows as a desktop sees them in a real X server: the icon, the window class
// that ties them to the desktop entry, and Qt's own words in Italian.
class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyWindowCarriesTheIconAndTheEntrysClass();
    void iconFromTheThemeWhenInstalled_data();
    void iconFromTheThemeWhenInstalled();
    void qtsOwnWordsAreItalian();
};

namespace {

const QString packagingDir = QStringLiteral(ZUMPAROLA_SOURCE_DIR "/packaging");

/** The value of `key` in the desktop entry `file`, or an empty string. */
QString desktopEntryValue(const QString &file, const QString &key)
{
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString prefix = key + QLatin1Char('=');
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

/** The pixels of `a` and `b` that differ by more than anti-aliasing noise; all of them when the sizes differ. */
int differingPixels(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            count += qAbs(qRed(p) - qRed(q)) > 2 || qAbs(qGreen(p) - qGreen(q)) > 2 || qAbs(qBlue(p) - qBlue(q)) > 2
                     || qAbs(qAlpha(p) - qAlpha(q)) > 2;
        }
    }
    return count;
}

/** `icon` drawn at `size`. */
QImage drawn(const QIcon &icon, int size) { return icon.pixmap(QSize(size, size), 1.0).toImage(); }

}  // namespace

void TestDesktop::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    prepareTestApplication();
}

void TestDesktop::everyWindowCarriesTheIconAndTheEntrysClass()
{
    // The desktop file name names the real entry, and the entry names the windows' class.
    const QString entry = packagingDir + QLatin1Char('/') + QGuiApplication::desktopFileName() + QStringLiteral(".desktop");
    QVERIFY2(QFile::exists(entry), qPrintable(entry));
    QCOMPARE(desktopEntryValue(entry, QStringLiteral("Icon")), QGuiApplication::desktopFileName());
    const QString entryClass = desktopEntryValue(entry, QStringLiteral("StartupWMClass"));
    QVERIFY(!entryClass.isEmpty());

    Game game;
    Program &program = *game.program;
    program.start();
    Form2 *menu = program.loaded<Form2>();
    program.form3()->Show();
    program.form1()->Show();
    program.form4()->Show(menu);
    QCOMPARE(program.loadedForms().size(), 4);
    for (Form *form : program.loadedForms()) {
        const QByteArray name = form->objectName().toLatin1();
        QVERIFY2(QTest::qWaitForWindowExposed(form), name);
        QCOMPARE(XDriver::windowClass(form->winId()), entryClass);
        const QList<QImage> icons = XDriver::icons(form->winId());
        QVERIFY2(!icons.isEmpty(), name + " has no _NET_WM_ICON");
        // The window manager shows the game's picture, not just any icon.
        const QImage &largest = *std::max_element(icons.begin(), icons.end(), [](const QImage &a, const QImage &b) {
            return a.width() < b.width();
        });
        QCOMPARE(differingPixels(largest, drawn(Program::icon(), largest.width())), 0);
    }
}

void TestDesktop::iconFromTheThemeWhenInstalled_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("installed in the icon theme") << true;
    QTest::newRow("not installed: built in") << false;
}

void TestDesktop::iconFromTheThemeWhenInstalled()
{
    QFETCH(bool, installed);
    // A private icon theme folder; an installed icon there is a plain blue square, so that
    // it cannot be mistaken for the built-in picture.
    QTemporaryDir themes;
    QVERIFY(themes.isValid());
    const QString hicolor = themes.filePath(QStringLiteral("hicolor"));
    QVERIFY(QDir().mkpath(hicolor + QStringLiteral("/scalable/apps")));
    QFile index(hicolor + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
                "[scalable/apps]\nSize=128\nMinSize=8\nMaxSize=512\nType=Scalable\n");
    index.close();
    if (installed) {
        QFile icon(hicolor + QStringLiteral("/scalable/apps/%1.svg").arg(QGuiApplication::desktopFileName()));
        QVERIFY(icon.open(QIODevice::WriteOnly));
        icon.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16">)"
                   R"(<rect width="16" height="16" fill="#0000ff"/></svg>)");
    }
    const QStringList systemPaths = QIcon::themeSearchPaths();
    const QString systemTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({themes.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QImage icon = drawn(Program::icon(), 48);
    QIcon::setThemeSearchPaths(systemPaths);
    QIcon::setThemeName(systemTheme);

    QVERIFY(!icon.isNull());
    const QImage builtIn = drawn(QIcon(QStringLiteral(":/icon/%1.svg").arg(QGuiApplication::desktopFileName())), 48);
    QCOMPARE(differingPixels(icon, builtIn) == 0, !installed);
    QCOMPARE(icon.pixelColor(24, 24) == QColor(Qt::blue), installed);
}

void TestDesktop::qtsOwnWordsAreItalian()
{
    // An answer box's context menu is written by Qt.
    Game game;
    TextBox *box = game.program->form1()->risposta[1];
    std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
    QStringList words;
    for (const QAction *action : menu->actions())
        words << action->text().section(QLatin1Char('\t'), 0, 0);
    QVERIFY2(words.contains(QStringLiteral("&Incolla")), qPrintable(words.join(QLatin1Char(' '))));
    QVERIFY2(!words.contains(QStringLiteral("&Paste")), qPrintable(words.join(QLatin1Char(' '))));
}

QTEST_MAIN(TestDesktop)
#include "e2e_desktop.moc"
