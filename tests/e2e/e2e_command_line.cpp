/*
 * Runs the built program as a child process with no display to reach and only LANG set among the
 * locale variables, then checks its exit code and where its text goes. Each data row gives the
 * arguments, the locale, the expected exit status and the start of the expected error message,
 * empty for the help. The test function compares the usage against Italian words that must appear
 * and English words that must not.
 */
#include <QProcess>
#include <QTest>

// The real program's command line where no display is reachable: the help and a wrong option
// answer in Italian, Qt's words included, whatever the locale, and never abort.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void answersWithoutDisplay_data();
    void answersWithoutDisplay();
};

void TestCommandLine::answersWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    // Each locale gets both a help row and an unknown-option row, so the Italian answer is checked
    // under the C and English locales too.
    for (const char *locale : {"C", "C.UTF-8", "en_US.UTF-8", "it_IT.UTF-8"}) {
        const QString lang = QString::fromLatin1(locale);
        QTest::addRow("--help, LANG=%s", locale) << QStringList{"--help"} << lang << 0 << QString();
        QTest::addRow("unknown option, LANG=%s", locale)
            << QStringList{"--no-such-option"} << lang << 2 << QStringLiteral("Opzione sconosciuta 'no-such-option'.");
    }
    QTest::newRow("-h") << QStringList{"-h"} << QStringLiteral("C") << 0 << QString();
    QTest::newRow("help wins over a game option") << QStringList{"--fullscreen", "--help"} << QStringLiteral("C") << 0
                                                  << QString();
    QTest::newRow("Qt's help with its options is not offered")
        << QStringList{"--help-all"} << QStringLiteral("C") << 2 << QStringLiteral("Opzione sconosciuta 'help-all'.");
    QTest::newRow("Qt's own option is not taken")
        << QStringList{"-platform", "xcb"} << QStringLiteral("C") << 2 << QStringLiteral("Opzioni sconosciute:");
    QTest::newRow("unexpected argument")
        << QStringList{"--fullscreen", "lavagna"} << QStringLiteral("C") << 2
        << QStringLiteral("Argomento non previsto: 'lavagna'.");
}

void TestCommandLine::answersWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, locale);
    QFETCH(int, status);
    QFETCH(QString, error);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL, LC_MESSAGES and LANGUAGE would take precedence over LANG, so they are removed;
    // without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM no display can be reached.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LANG"), locale);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZUMPAROLA_PROGRAM), arguments);
    // A program that hangs fails here after 30 seconds instead of blocking the run.
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    // An abort or crash gives CrashExit, whatever the exit code.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);

    // The usage goes where the answer goes: to the output for the help, with the error otherwise.
    const QString usage = status == 0 ? out : err;
    for (const char *word : {"Utilizzo:", "[opzioni]", "Opzioni:", "--fullscreen", "-h, --help",
                             "Mostra queste informazioni ed esce.", "Modalità classe"})
        QVERIFY2(usage.contains(QString::fromUtf8(word)), qPrintable(word + QStringLiteral(" missing in:\n") + usage));
    // These English words would show Qt's own untranslated help text.
    for (const char *word : {"Usage", "Options", "Displays", "--help-all"})
        QVERIFY2(!usage.contains(QLatin1String(word)), qPrintable(word + QStringLiteral(" found in:\n") + usage));
    if (status == 0) {
        QCOMPARE(err, QString());
    } else {
        // Errors begin with the program's name and a colon; only that prefix is compared, so the
        // usage that follows the message is not part of the match.
        QVERIFY2(err.startsWith(QStringLiteral("zumparola: ") + error), qPrintable(err));
        QCOMPARE(out, QString());
    }
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "e2e_command_line.moc"
