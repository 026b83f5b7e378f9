#include "xdriver.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

bool XDriver::run(const QStringList &args, QByteArray *out)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForStarted(5000)) {
        qWarning("xdotool did not start: %s", qPrintable(tool.errorString()));
        return false;
    }
    // The program under test lives in this process: its event loop must keep running
    // while the tool talks to the X server.
    if (!QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; }, 10000)) {
        tool.kill();
        tool.waitForFinished();
        qWarning("xdotool %s did not finish", qPrintable(args.join(QLatin1Char(' '))));
        return false;
    }
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

bool XDriver::available() { return run({QStringLiteral("getmouselocation")}); }

bool XDriver::moveTo(QPoint global)
{
    return run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y())});
}

bool XDriver::clickAt(QPoint global, int button)
{
    return run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y()), QStringLiteral("click"), QString::number(button)});
}

bool XDriver::click(const QWidget *widget, QPoint local)
{
    if (local == QPoint(-1, -1))
        local = widget->rect().center();
    return clickAt(widget->mapToGlobal(local));
}

bool XDriver::keys(const QStringList &keys)
{
    return run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

bool XDriver::titleShown(const QString &title)
{
    QByteArray out;
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('$');
    // xdotool exits with 1 when no window matches.
    run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern}, &out);
    return !out.trimmed().isEmpty();
}

qulonglong XDriver::focusWindow()
{
    QByteArray out;
    run({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, &out);
    return out.trimmed().toULongLong();
}

QImage XDriver::screenshot()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

QRect globalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }
