#include "app/program.h"

#include "app/pictures_table.h"
#include "board/form1.h"
#include "kit/fonts.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

namespace {

// The desktop entry's name without ".desktop": the icon's name, the Wayland app id.
const QString appId = QStringLiteral(ZUMPAROLA_APP_ID);

}  // namespace

Program::Program(SoundBackend &sound, const QString &midiFolder)
    : soundBackend(sound), midiFolder(midiFolder)
{
    GamePictures::install();
}

void Program::choosePlatform()
{
    // Only X lets a program keep its windows' size, centre them and keep a dialog over its owner;
    // where a Wayland desktop also offers X (XWayland), Qt would pick Wayland. Wayland stays the
    // fallback for an X server that does not answer.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("XDG_SESSION_TYPE") != "wayland")
        return;
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

void Program::prepare(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setQuitOnLastWindowClosed(false);
    Fonts::install();
    translateQt(app);
    // The X window class ("zumparola", the desktop entry's StartupWMClass) and the Wayland app
    // id tie the windows to the desktop entry, so that docks show them with its launcher.
    QCoreApplication::setApplicationName(QStringLiteral("zumparola"));
    QGuiApplication::setDesktopFileName(appId);
    QApplication::setWindowIcon(icon());
}

void Program::translateQt(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_it"), folder)) {
        qWarning("zumparola: no Italian translation of Qt in %s", qPrintable(folder));
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

QIcon Program::icon()
{
    return QIcon::fromTheme(appId, QIcon(QStringLiteral(":/icon/%1.svg").arg(appId)));
}

void Program::start() { form2()->Show(); }

template <class F>
F *Program::reference()
{
    QPointer<F> &slot = std::get<QPointer<F>>(windows);
    if (!slot) {
        slot = new F(*this);
        load(slot);
    }
    return slot;
}

Form1 *Program::form1() { return reference<Form1>(); }
Form2 *Program::form2() { return reference<Form2>(); }
Form3 *Program::form3() { return reference<Form3>(); }
Form4 *Program::form4() { return reference<Form4>(); }

void Program::forget(Form *form)
{
    std::apply([form](auto &...slot) { ((slot == form ? slot.clear() : void()), ...); }, windows);
}

QList<Form *> Program::loadedForms() const
{
    QList<Form *> forms;
    std::apply([&forms](const auto &...slot) { ((slot ? forms.append(slot.data()) : void()), ...); }, windows);
    return forms;
}

QString Program::midiFile(const QString &fileName) const
{
    return QDir(midiFolder).filePath(fileName);
}
