#pragma once

#include "kit/fonts.h"
#include "kit/palette.h"
#include "kit/units.h"

#include <QRgb>
#include <QWidget>
#include <span>

namespace Layout {

/** The kinds of control a window is built from. */
enum class Kind { Image, Label, TextBox, PictureBox, Shape, Button };

}  // namespace Layout

/** One row of a window's layout table; only the fields a control needs are set. */
struct ControlRow {
    Layout::Kind kind;
    const char *name;
    TwipRect rect;
    const char *picture = nullptr;  // picture name (images)
    bool stretch = false;           // scale the picture to the rectangle
    const char *text = nullptr;     // caption or text
    FontDesign font = {};
    QRgb foreColor = Palette::black;
    QRgb backColor = Palette::white;
    Qt::Alignment align = Qt::AlignCenter;
    bool wordWrap = true;     // labels
    bool border = false;      // sunken frame (images), plain frame (labels)
    const char *tooltip = nullptr;
    const char *pointer = nullptr;  // pointer picture name
    bool enabled = true;
    bool visible = true;
    int tabIndex = -1;  // position in the window's tab order, -1 when not in it
};

/** One row per window: name, size and look of the window itself. */
struct WindowDesign {
    const char *name;
    const char *credit;   // the makers' credit that opens the title
    const char *caption;  // the title after the credit
    int widthTwips;
    int heightTwips;
    const char *background;
    QRgb backColor;
};

/** Builds windows' controls from layout tables. */
namespace Layout {

/** Creates the controls of `table` on `window`. The first row lies on top, and text boxes,
    picture boxes and buttons lie above images, labels and shapes; tab order follows tabIndex. */
void build(QWidget *window, std::span<const ControlRow> table);

}  // namespace Layout
