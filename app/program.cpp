#include "app/program.h"

#include "app/fonts.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"

#include <QApplication>
#include <QDir>
#include <QStyleFactory>

Program::Program(SoundBackend &sound, const QString &midiFolder)
    : soundBackend(sound), midiFolder(midiFolder)
{
}

Program::~Program()
{
    // Windows own the media players, whose devices belong to the sound backend:
    // they go before the program does, also those still waiting for deferred deletion.
    for (const QPointer<Form> &form : std::as_const(created))
        delete form.data();
    if (endedFlag)
        qApp->removeEventFilter(this);
}

void Program::prepare(QApplication &app)
{
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setQuitOnLastWindowClosed(false);
    Fonts::install();
}

void Program::start() { form2()->Show(); }

template <class F>
F *Program::reference()
{
    QPointer<F> &slot = std::get<QPointer<F>>(windows);
    if (!slot) {
        slot = new F(*this);
        created.append(slot.data());
        slot->Form_Load();
    }
    return slot;
}

Form1 *Program::form1() { return reference<Form1>(); }
Form2 *Program::form2() { return reference<Form2>(); }
Form3 *Program::form3() { return reference<Form3>(); }
Form4 *Program::form4() { return reference<Form4>(); }

bool Program::anyLoaded() const
{
    return std::apply([](const auto &...slot) { return (!slot.isNull() || ...); }, windows);
}

void Program::unload(Form *form)
{
    std::apply([form](auto &...slot) { ((slot == form ? slot.clear() : void()), ...); }, windows);
    form->hide();
    // The handler that unloads a window may still be running inside it.
    form->deleteLater();
    if (!anyLoaded())
        end();
}

namespace {

void silence(Form *form)
{
    form->blockSignals(true);
    for (QObject *object : form->findChildren<QObject *>())
        object->blockSignals(true);
    form->hide();
    form->deleteLater();
}

}  // namespace

void Program::end()
{
    if (endedFlag)
        return;
    endedFlag = true;
    // From now on no handler of any window runs: their signals are blocked and
    // their events dropped until the windows are gone.
    qApp->installEventFilter(this);
    std::apply([](auto &...slot) { ((slot ? silence(slot) : void()), ...); }, windows);
    std::apply([](auto &...slot) { (slot.clear(), ...); }, windows);
    emit ended();
}

bool Program::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DeferredDelete)
        return false;
    for (QObject *object = watched; object; object = object->parent()) {
        if (qobject_cast<Form *>(object))
            return true;
    }
    return false;
}

QString Program::midiFile(const QString &fileName) const
{
    return QDir(midiFolder).filePath(fileName);
}
