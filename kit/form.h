#pragma once

#include "kit/layout.h"
#include "kit/pictures.h"

#include <QPointer>
#include <QWidget>

class FreshWindowGuard;
class WindowLife;

/** A top-level window of the game: fixed client size, centred, background picture and colour. */
class Form : public QWidget {
    Q_OBJECT
public:
    Form(WindowLife &life, const WindowDesign &design);

    /** The load handler; the program runs it once, right after creating the window. */
    virtual void Form_Load() {}
    /** Shows the window modeless without waiting; centred on the screen the first time. An `owner`
        keeps the window above it, and gets the keyboard back when the window is unloaded. */
    void Show(Form *owner = nullptr);
    /** Shows the window in a window of its own, as Show() does outside classroom mode: centred the first
        time, a dialog of its owner; for a window shown before, so it is not treated as freshly shown. */
    void showInWindow();
    /** The window this one was last shown above, or nullptr. */
    Form *owner() const { return ownerForm; }

protected:
    /** What closing from the title bar does: unloads the window. */
    virtual void titleBarClose();
    /** The control `name` built from this window's layout table. */
    template <class T>
    T *control(const char *name) const
    {
        T *found = findChild<T *>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
        Q_ASSERT_X(found, "Form::control", name);
        return found;
    }

    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    WindowLife &life;

private:
    const char *backgroundName;
    Picture background;
    QColor backColor;
    bool placed = false;
    QPointer<Form> ownerForm;
    FreshWindowGuard *freshGuard = nullptr;
};
