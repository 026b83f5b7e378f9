#pragma once

#include "kit/pictures.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <optional>

/** Remembers a press so that a release over the same control makes a click. */
class ClickTracker {
public:
    void press() { pressed = true; }
    /** Whether the release at `pos` completes a click on a control of `size`. */
    bool release(const QPoint &pos, const QSize &size);

private:
    bool pressed = false;
};

/** A control that reports a mouse-up, then a click, for one press and release. */
class MouseControl : public QWidget {
    Q_OBJECT
public:
    explicit MouseControl(QWidget *parent);

signals:
    void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ClickTracker clicks;
};

/** An image control: shows a picture at its own size or stretched; mouse-up, then click. */
class Image : public MouseControl {
    Q_OBJECT
public:
    explicit Image(QWidget *parent);

    /** The picture object shown (shared, compared by identity); null shows nothing. */
    Picture picture() const { return pic; }
    void setPicture(Picture picture);
    /** Scales the picture to the control's rectangle instead of drawing it at its own size. */
    void setStretch(bool stretch);
    /** Draws the thin sunken single-line frame around the control. */
    void setBorder(bool border);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Picture pic;
    bool stretch = false;
    bool border = false;
};

/** A label control with a transparent background; click and mouse-move. */
class Label : public QLabel {
    Q_OBJECT
public:
    explicit Label(QWidget *parent);

    /** Shows or removes the thin single-line frame. */
    void setBorderStyle(bool framed);
    bool borderStyle() const { return frameShape() != QFrame::NoFrame; }

signals:
    void Click();
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, QPoint pos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    ClickTracker clicks;
};

/** A one-line text box: key-press with a character code the handler may swallow, then key-up. */
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent);

    /** Whether the Tab key stops at this box (a click still focuses it). */
    void setTabStop(bool tabStop);

signals:
    /** Before a character key takes effect; setting `keyAscii` to 0 swallows the key. */
    void KeyPress(short &keyAscii);
    /** After a key was released and took effect. */
    void KeyUp(int keyCode, Qt::KeyboardModifiers shift);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    /** A key release that may still turn out to be half of a held key's repeat. */
    struct Release {
        int key;
        Qt::KeyboardModifiers shift;
        quint64 timestamp;
    };
    std::optional<Release> pendingRelease;
    /** How long a release waits for the press that would make it a repeat. */
    static constexpr int repeatPairMs = 60;
    QTimer releaseWait;

    /** Reports the pending release, now known to be a real one, as a key-up. */
    void releaseFinished();
};

/** A picture box: a surface that prints lines of text at its print position. */
class PictureBox : public MouseControl {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent);

    void setBackColor(const QColor &color);
    void setForeColor(const QColor &color);
    /** Draws one line at the print position and moves the position to the next line. */
    void print(const QString &line);
    /** Erases the surface to its background colour and returns the print position to the top left. */
    void cls();
    /** Everything printed since the last clear, one entry per line. */
    const QStringList &printed() const { return lines; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor back;
    QColor fore;
    QStringList lines;
};

/** A shape control: a circle filled solid in its fill colour. */
class Shape : public QWidget {
    Q_OBJECT
public:
    explicit Shape(QWidget *parent);

    QColor fillColor() const { return fill; }
    void setFillColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor fill;
};

/** A push button whose face is really drawn in its own colour. */
class Button : public QPushButton {
    Q_OBJECT
public:
    explicit Button(QWidget *parent);

    void setFaceColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor face;
};

/** The colour of a colour number in the form 0x00BBGGRR. */
QColor colorFromNumber(quint32 bgr);
