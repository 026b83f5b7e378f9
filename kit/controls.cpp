#include "kit/controls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

namespace {

// Draws the single-line 3-D border around `area` and clips `painter` to within it: shadow along
// the top and left, highlight along the bottom and right, so the control looks pressed into the
// window. The lines lie on whole device pixels at the area's edges, so that at any scale
// neighbouring frames meet without a gap and every line is equally thick.
void drawSunkenFrame(QPainter &painter, const QRect &area)
{
    static const QColor shadow(128, 128, 128);
    static const QColor highlight(255, 255, 255);
    const QTransform logical = painter.worldTransform();
    const QRectF mapped = painter.deviceTransform().mapRect(QRectF(area));
    const QRect r(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                  QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
    const int line = qMax(1, qRound(painter.deviceTransform().m11()));
    painter.setWorldTransform(painter.deviceTransform().inverted() * logical);
    painter.fillRect(QRect(r.left(), r.top(), r.width(), line), shadow);
    painter.fillRect(QRect(r.left(), r.top(), line, r.height()), shadow);
    painter.fillRect(QRect(r.left(), r.bottom() - line + 1, r.width(), line), highlight);
    painter.fillRect(QRect(r.right() - line + 1, r.top(), line, r.height()), highlight);
    painter.setClipRect(r.adjusted(line, line, -line, -line));
    painter.setWorldTransform(logical);
}

}  // namespace

bool ClickTracker::release(const QPoint &pos, const QSize &size)
{
    const bool click = pressed && QRect(QPoint(), size).contains(pos);
    pressed = false;
    return click;
}

// MouseControl

MouseControl::MouseControl(QWidget *parent) : QWidget(parent) {}

void MouseControl::mousePressEvent(QMouseEvent *) { clicks.press(); }

void MouseControl::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = clicks.release(event->position().toPoint(), size());
    emit MouseUp(event->button(), event->modifiers(), event->position().toPoint());
    // The click belongs to the same press and release, so it runs even when the
    // mouse-up handler has just disabled this control.
    if (click && event->button() == Qt::LeftButton)
        emit Click();
}

// Image

Image::Image(QWidget *parent) : MouseControl(parent) {}

void Image::setPicture(Picture picture)
{
    pic = std::move(picture);
    update();
}

void Image::setStretch(bool value)
{
    stretch = value;
    update();
}

void Image::setBorder(bool value)
{
    border = value;
    update();
}

void Image::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Device pixels per logical pixel: the screen's, times the stage's in classroom mode.
    const qreal ratio = painter.deviceTransform().m11();
    const QRect inside = border ? rect().adjusted(1, 1, -1, -1) : rect();
    if (border)
        drawSunkenFrame(painter, rect());
    if (!pic || pic->isNull())
        return;
    // Drawn for the pixels of the device, also when the window is shown scaled; a stretched
    // picture is drawn from its source at the stretched size.
    if (stretch) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(inside, Pictures::redrawn(*pic, ratio, inside.size()));
    } else {
        painter.drawPixmap(inside.topLeft(), Pictures::redrawn(*pic, ratio));
    }
}

// Label

Label::Label(QWidget *parent) : QLabel(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
}

void Label::setBorderStyle(bool framed) { setFrameShape(framed ? QFrame::Box : QFrame::NoFrame); }

void Label::mousePressEvent(QMouseEvent *) { clicks.press(); }

void Label::mouseReleaseEvent(QMouseEvent *event)
{
    if (clicks.release(event->position().toPoint(), size()) && event->button() == Qt::LeftButton)
        emit Click();
}

void Label::mouseMoveEvent(QMouseEvent *event)
{
    emit MouseMove(event->buttons(), event->modifiers(), event->position().toPoint());
}

// TextBox

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    // Text reaches a box only through its key handlers: no paste from menus,
    // drops, the selection or an input method, and no undo.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFrame(true);
    setTabStop(false);
    releaseWait.setSingleShot(true);
    releaseWait.setInterval(repeatPairMs);
    connect(&releaseWait, &QTimer::timeout, this, &TextBox::releaseFinished);
}

void TextBox::setTabStop(bool tabStop) { setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus); }

void TextBox::keyPressEvent(QKeyEvent *event)
{
    if (pendingRelease) {
        // X11 reports a held key as a release and a press with one timestamp, and does not
        // always mark the pair as repeated: such a release was no release at all.
        if (pendingRelease->key == event->key() && pendingRelease->timestamp == event->timestamp()) {
            pendingRelease.reset();
            releaseWait.stop();
        } else
            releaseFinished();
    }
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Undo)
        || event->matches(QKeySequence::Redo))
        return;
    const QString text = event->text();
    short keyAscii = 0;
    if (event->key() == Qt::Key_Backspace)
        keyAscii = 8;
    else if (!text.isEmpty() && event->key() != Qt::Key_Delete)
        keyAscii = static_cast<short>(text.at(0).unicode());
    else {
        // Keys without a character (arrows, Shift) have no key-press. Delete has none
        // either, although the window system reports it with the character 127.
        QLineEdit::keyPressEvent(event);
        return;
    }
    emit KeyPress(keyAscii);
    if (keyAscii != 0)
        QLineEdit::keyPressEvent(event);
}

void TextBox::keyReleaseEvent(QKeyEvent *event)
{
    // A held key repeats its key-press only; the key-up comes once, on the real release.
    if (event->isAutoRepeat())
        return;
    QLineEdit::keyReleaseEvent(event);
    if (pendingRelease)
        releaseFinished();
    const Release release{event->key(), event->modifiers(), event->timestamp()};
    if (release.timestamp == 0 || event->nativeScanCode() == 0) {
        // Only the window system's keyboard repeats a key; a release made by a program (no key
        // code) or without a time stamp has no press to pair with.
        emit KeyUp(release.key, release.shift);
        return;
    }
    // A repeat's press is sent together with its release, but a busy machine may read it a little
    // later: the key-up waits that long for it.
    pendingRelease = release;
    releaseWait.start();
}

void TextBox::releaseFinished()
{
    if (!pendingRelease)
        return;
    releaseWait.stop();
    const Release release = *std::exchange(pendingRelease, std::nullopt);
    emit KeyUp(release.key, release.shift);
}

void TextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::MiddleButton)
        QLineEdit::mousePressEvent(event);
}

void TextBox::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button would paste the selection.
    if (event->button() != Qt::MiddleButton)
        QLineEdit::mouseReleaseEvent(event);
}

// PictureBox

PictureBox::PictureBox(QWidget *parent) : MouseControl(parent) {}

void PictureBox::setBackColor(const QColor &color)
{
    back = color;
    update();
}

void PictureBox::setForeColor(const QColor &color)
{
    fore = color;
    update();
}

void PictureBox::print(const QString &line)
{
    lines.append(line);
    update();
}

void PictureBox::cls()
{
    lines.clear();
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), back);
    painter.setPen(fore);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    int baseline = metrics.ascent();
    for (const QString &line : std::as_const(lines)) {
        painter.drawText(0, baseline, line);
        baseline += metrics.height();
    }
}

// Shape

Shape::Shape(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Shape::setFillColor(const QColor &color)
{
    fill = color;
    update();
}

void Shape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(fill);
    const int side = qMin(width(), height()) - 1;
    painter.drawEllipse(QRectF((width() - side) / 2.0, (height() - side) / 2.0, side, side));
}

// Button

Button::Button(QWidget *parent) : QPushButton(parent) {}

void Button::setFaceColor(const QColor &color)
{
    face = color;
    update();
}

void Button::paintEvent(QPaintEvent *)
{
    // The platform style would shade the face; the raised panel is filled with the face colour
    // itself, and the style draws the caption and the focus. (A style sheet would do the same
    // at several times the cost of building the window.)
    QPainter painter(this);
    const QBrush fill(face);
    qDrawWinButton(&painter, rect(), palette(), isDown(), &fill);
    QStyleOptionButton option;
    initStyleOption(&option);
    style()->drawControl(QStyle::CE_PushButtonLabel, &option, &painter, this);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

QColor colorFromNumber(quint32 bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}
