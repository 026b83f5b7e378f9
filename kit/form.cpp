#include "kit/form.h"

#include "kit/windowinput.h"
#include "kit/windowlife.h"

#include <QCloseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

Form::Form(WindowLife &life, const WindowDesign &design)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      life(life),
      backgroundName(design.background),
      backColor(design.backColor),
      freshGuard(new FreshWindowGuard(this))
{
    setObjectName(QString::fromLatin1(design.name));
    setWindowTitle(QString::fromUtf8(design.credit) + QString::fromUtf8(design.caption));
    setFixedSize(Units::pixels(design.widthTwips), Units::pixels(design.heightTwips));
    // The background renders while the controls are built; it is needed at the first paint.
    Pictures::prefetch({{backgroundName, QSize()}});
}

void Form::Show(Form *owner)
{
    if (!isVisible())
        freshGuard->arm();
    // The owner is kept also while the window stands on the stage, which it leaves as the owner's dialog.
    if (owner)
        ownerForm = owner;
    if (!life.classroom().show(this))
        showInWindow();
}

void Form::showInWindow()
{
    if (!placed) {
        placed = true;
        // An owned window is a dialog of its owner: the window system keeps it above the
        // owner (WM_TRANSIENT_FOR is set only for dialogs) and minimises it only with it.
        if (ownerForm)
            setWindowFlags((windowFlags() & ~Qt::WindowType_Mask & ~Qt::WindowMinimizeButtonHint) | Qt::Dialog);
        create();
        new PointerKeeper(windowHandle());
        if (const QScreen *screen = this->screen()) {
            // Centre the whole frame when the platform already knows its margins.
            QRect frame(QPoint(), size().grownBy(windowHandle()->frameMargins()));
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    if (ownerForm)
        windowHandle()->setTransientParent(ownerForm->windowHandle());
    show();
    // Without a window manager nothing else gives a new window the keyboard.
    activateWindow();
}

void Form::titleBarClose() { life.unload(this); }

void Form::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), backColor);
    if (!background)
        background = Pictures::load(backgroundName);
    if (background && !background->isNull())
        painter.drawPixmap(0, 0, Pictures::redrawn(*background, painter.deviceTransform().m11()));
}

void Form::closeEvent(QCloseEvent *event)
{
    // The window stays; unloading hides and discards it. A disabled window takes no input,
    // its title bar included.
    event->ignore();
    if (isEnabled() && !life.hasEnded())
        titleBarClose();
}
