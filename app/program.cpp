#include "app/program.h"

#include "board/form1.h"
#include "kit/fonts.h"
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
