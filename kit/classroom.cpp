#include "kit/classroom.h"

#include "kit/form.h"
#include "kit/pictures.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsSceneHelpEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QHash>
#include <QKeyEvent>
#include <QScreen>
#include <QToolTip>

namespace {

// The bands around the scaled window: a dark neutral grey that draws no attention.
constexpr QColor bandColor(32, 32, 32);

// The key of a proxy's data that holds where its window stood before it went onto the stage.
constexpr int windowPosKey = 0;

/** The stage's scene: pointer positions are taken at the centre of the screen pixel under the pointer. */
class StageScene : public QGraphicsScene {
public:
    explicit StageScene(const Stage &stage) : stage(stage) {}

protected:
    bool event(QEvent *event) override
    {
        // The view maps a pointer at the top-left corner of its screen pixel, and the embedded window
        // rounds that to a whole logical pixel. At a scale of 1.9 that can name the control next to
        // the one drawn on the pixel; the pixel's centre, rounded down, is the one drawn there.
        const qreal shift = 0.5 / stage.scale() - 0.5;
        const QPointF by(shift, shift);
        switch (event->type()) {
        case QEvent::GraphicsSceneMousePress:
        case QEvent::GraphicsSceneMouseRelease:
        case QEvent::GraphicsSceneMouseDoubleClick:
        case QEvent::GraphicsSceneMouseMove: {
            auto *mouse = static_cast<QGraphicsSceneMouseEvent *>(event);
            mouse->setScenePos(mouse->scenePos() + by);
            mouse->setLastScenePos(mouse->lastScenePos() + by);
            break;
        }
        case QEvent::GraphicsSceneHelp: {
            auto *help = static_cast<QGraphicsSceneHelpEvent *>(event);
            help->setScenePos(help->scenePos() + by);
            break;
        }
        case QEvent::GraphicsSceneWheel: {
            auto *wheel = static_cast<QGraphicsSceneWheelEvent *>(event);
            wheel->setScenePos(wheel->scenePos() + by);
            break;
        }
        default:
            break;
        }
        return QGraphicsScene::event(event);
    }

private:
    const Stage &stage;
};

}  // namespace

// Stage

Stage::Stage() : windowTooltipFont(QToolTip::font())
{
    setObjectName(QStringLiteral("Stage"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setBackgroundBrush(bandColor);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    // Widgets repaint small parts of themselves; the whole window is redrawn only when it changes.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
}

void Stage::fit(QSizeF sceneSize, QSizeF screenSize)
{
    factor = qMin(screenSize.width() / sceneSize.width(), screenSize.height() / sceneSize.height());
    setSceneRect(QRectF(QPointF(), sceneSize));
    setTransform(QTransform::fromScale(factor, factor));
    growPointer();
    growTooltips();
}

void Stage::showEvent(QShowEvent *event)
{
    growTooltips();
    QGraphicsView::showEvent(event);
}

void Stage::hideEvent(QHideEvent *event)
{
    QToolTip::setFont(windowTooltipFont);
    QGraphicsView::hideEvent(event);
}

bool Stage::viewportEvent(QEvent *event)
{
    // The stage shows the pointer of the control under the mouse; it takes it grown to the scale.
    if (event->type() == QEvent::CursorChange)
        growPointer();
    return QGraphicsView::viewportEvent(event);
}

void Stage::growTooltips()
{
    // Tooltips are windows of their own, outside the stage's scale: their text grows instead.
    QFont font = windowTooltipFont;
    if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    else
        font.setPointSizeF(font.pointSizeF() * factor);
    QToolTip::setFont(font);
}

void Stage::growPointer()
{
    const QCursor shown = viewport()->cursor();
    const QCursor grown = Pictures::scaledCursor(shown, factor);
    // Setting the grown pointer reports a change again, which then finds nothing to grow.
    if (grown.shape() == Qt::BitmapCursor && grown.pixmap().cacheKey() != shown.pixmap().cacheKey())
        viewport()->setCursor(grown);
}

// Classroom

Classroom::Classroom() : view(std::make_unique<Stage>())
{
    scene = std::make_unique<StageScene>(*view);
    scene->setBackgroundBrush(bandColor);
    view->setScene(scene.get());
    qApp->installEventFilter(this);
}

Classroom::~Classroom()
{
    qApp->removeEventFilter(this);
    clear();
    view.reset();
}

void Classroom::setActive(bool on)
{
    if (on == active)
        return;
    const QList<Form *> forms = shownForms();
    QHash<Form *, QPointer<QWidget>> focus;
    for (Form *form : forms)
        focus.insert(form, form->focusWidget());
    active = on;
    if (active) {
        for (Form *form : forms)
            embed(form);
        for (Form *form : forms)
            form->show();
        if (!forms.isEmpty())
            settle();
    } else {
        for (Form *form : forms)
            unembed(form);
        view->hide();
        for (Form *form : forms)
            form->showInWindow();
    }
    for (auto it = focus.cbegin(); it != focus.cend(); ++it) {
        if (it.value())
            it.value()->setFocus(Qt::OtherFocusReason);
    }
}

bool Classroom::show(Form *form)
{
    order.removeIf([form](const QPointer<Form> &entry) { return entry == form; });
    order.append(form);
    // Queued: while `destroyed` is emitted the window is no longer a Form, and its entry
    // becomes null only once it is gone.
    connect(form, &QObject::destroyed, this, &Classroom::forgetGone,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    if (!active)
        return false;
    if (!form->graphicsProxyWidget()) {
        form->hide();
        embed(form);
    }
    form->graphicsProxyWidget()->setZValue(order.size());
    form->show();
    settle();
    return true;
}

void Classroom::clear()
{
    // A window destroyed while on the stage would be hidden by its proxy half torn down.
    for (QGraphicsItem *item : scene->items()) {
        if (auto *proxy = dynamic_cast<QGraphicsProxyWidget *>(item); proxy && proxy->widget())
            unembed(static_cast<Form *>(proxy->widget()));
    }
    view->hide();
}

void Classroom::forgetGone()
{
    order.removeIf([](const QPointer<Form> &entry) { return entry.isNull(); });
}

void Classroom::embed(Form *form)
{
    auto *proxy = new QGraphicsProxyWidget;
    // Where the window stood goes with its proxy, which disappears with the window.
    if (form->isVisible()) {
        proxy->setData(windowPosKey, form->pos());
        form->hide();
    }
    proxy->setWidget(form);
    scene->addItem(proxy);
    proxy->setZValue(order.indexOf(form) + 1);
}

void Classroom::unembed(Form *form)
{
    QGraphicsProxyWidget *proxy = form->graphicsProxyWidget();
    if (!proxy)
        return;
    form->hide();
    proxy->setWidget(nullptr);
    // The proxy may be delivering the event whose handler took the window off the stage.
    scene->removeItem(proxy);
    proxy->deleteLater();
    if (const QVariant stood = proxy->data(windowPosKey); stood.isValid())
        form->move(stood.toPoint());
}

QList<Form *> Classroom::shownForms() const
{
    QList<Form *> forms;
    for (const QPointer<Form> &form : order) {
        if (form && form->isVisible())
            forms.append(form);
    }
    return forms;
}

void Classroom::settle()
{
    const QList<Form *> forms = shownForms();
    if (forms.isEmpty()) {
        view->hide();
        return;
    }
    // The largest window shown sets the stage; smaller ones (the information window) stand centred over it.
    QSizeF size;
    for (const Form *form : forms)
        size = size.expandedTo(form->size());
    QScreen *screen = view->isVisible() ? view->screen() : forms.constFirst()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    view->fit(size, screen->geometry().size());
    for (Form *form : forms) {
        form->graphicsProxyWidget()->setPos((size.width() - form->width()) / 2,
                                            (size.height() - form->height()) / 2);
    }
    Form *top = nullptr;
    for (Form *form : forms) {
        if (form->isEnabled())
            top = form;
    }
    view->setWindowTitle((top ? top : forms.constLast())->windowTitle());
    if (!view->isVisible()) {
        view->setGeometry(screen->geometry());
        view->showFullScreen();
    }
    view->activateWindow();
    view->setFocus(Qt::OtherFocusReason);
    if (top) {
        scene->setFocusItem(top->graphicsProxyWidget(), Qt::OtherFocusReason);
    }
}

bool Classroom::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool toggle = key->key() == Qt::Key_F11 && key->modifiers() == Qt::NoModifier;
        const bool leave = active && key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        if (!toggle && !leave)
            return false;
        // The switch waits for the key's release: it moves the keyboard to another window, and a
        // program that sends keys to the window with the keyboard through the X server, and to
        // other windows as events of its own, would send the release where the server never
        // sees it. The key would stay down and repeat, switching back and forth without end.
        if (switchKeys.ends(*key))
            setActive(!active);
        return true;
    }
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::WindowTitleChange:
        // A window left the stage, or the one above the others changed.
        if (active && qobject_cast<Form *>(watched) && static_cast<Form *>(watched)->graphicsProxyWidget())
            settle();
        return false;
    default:
        return false;
    }
}
