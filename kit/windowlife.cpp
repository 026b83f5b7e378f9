#include "kit/windowlife.h"

#include "kit/form.h"

#include <QCoreApplication>
#include <QEvent>

WindowLife::~WindowLife()
{
    // Windows own the media players, whose devices belong to the sound backend:
    // they go before the program does, also those still waiting for deferred deletion.
    classroomMode.clear();
    for (const QPointer<Form> &form : std::as_const(created))
        delete form.data();
    if (endedFlag)
        qApp->removeEventFilter(this);
}

void WindowLife::load(Form *form)
{
    created.removeIf([](const QPointer<Form> &gone) { return gone.isNull(); });
    created.append(form);
    form->Form_Load();
}

void WindowLife::unload(Form *form)
{
    forget(form);
    form->hide();
    // The owner takes the keyboard back, as if the window had never covered it.
    if (Form *owner = form->owner(); owner && owner->isVisible())
        owner->activateWindow();
    // The handler that unloads a window may still be running inside it.
    form->deleteLater();
    if (loadedForms().isEmpty())
        end();
}

void WindowLife::end()
{
    if (endedFlag)
        return;
    endedFlag = true;
    // From now on no handler of any window runs: their signals are blocked and
    // their events dropped until the windows are gone.
    qApp->installEventFilter(this);
    for (Form *form : loadedForms()) {
        forget(form);
        form->blockSignals(true);
        for (QObject *object : form->findChildren<QObject *>())
            object->blockSignals(true);
        form->hide();
        form->deleteLater();
    }
    classroomMode.clear();
    emit ended();
}

bool WindowLife::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::DeferredDelete)
        return false;
    for (QObject *object = watched; object; object = object->parent()) {
        if (qobject_cast<Form *>(object))
            return true;
    }
    return false;
}
