/*
 * Turns a window's layout table into its child controls. build() first prefetches every picture
 * and pointer the rows name, with stretched pictures at the pixel size of their rectangle. It then
 * creates each control through create() and sets its name, geometry, font, tooltip, pointer,
 * enabled and visible state. Two raise passes settle the stacking, and the controls with a
 * tabIndex are chained in that order.
 */
#include "kit/layout.h"

#include "kit/controls.h"

#include <QPalette>
#include <algorithm>
#include <vector>

namespace {

using Layout::Kind;

// Picks the upper layer for build()'s second raise pass: text boxes, picture boxes and buttons end
// above every image, label and shape, whatever their rows' order.
bool liesAbove(Kind kind)
{
    return kind == Kind::TextBox || kind == Kind::PictureBox || kind == Kind::Button;
}

// Makes the control of the row's kind as a child of `window` and applies only the fields that kind
// uses; the row's other fields are ignored here.
QWidget *create(QWidget *window, const ControlRow &row)
{
    switch (row.kind) {
    case Kind::Image: {
        auto *image = new Image(window);
        if (row.picture)
            image->setPicture(Pictures::load(row.picture));
        image->setStretch(row.stretch);
        image->setBorder(row.border);
        return image;
    }
    case Kind::Label: {
        auto *label = new Label(window);
        if (row.text)
            label->setText(QString::fromUtf8(row.text));
        label->setAlignment(row.align);
        label->setWordWrap(row.wordWrap);
        label->setBorderStyle(row.border);
        // Only the label's text colour comes from the row; its background stays transparent
        // through Label's own attributes.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, row.foreColor);
        label->setPalette(palette);
        return label;
    }
    case Kind::TextBox: {
        auto *box = new TextBox(window);
        box->setAlignment(row.align);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, row.backColor);
        palette.setColor(QPalette::Text, row.foreColor);
        box->setPalette(palette);
        return box;
    }
    case Kind::PictureBox: {
        auto *box = new PictureBox(window);
        box->setBackColor(row.backColor);
        box->setForeColor(row.foreColor);
        // Unlike the other kinds, a picture box takes focus from Tab as well as from a click.
        box->setFocusPolicy(Qt::StrongFocus);
        return box;
    }
    case Kind::Shape: {
        auto *shape = new Shape(window);
        shape->setFillColor(row.backColor);
        return shape;
    }
    case Kind::Button: {
        auto *button = new Button(window);
        if (row.text)
            button->setText(QString::fromUtf8(row.text));
        button->setFaceColor(row.backColor);
        return button;
    }
    }
    Q_UNREACHABLE();
}

}  // namespace

namespace Layout {

void build(QWidget *window, std::span<const ControlRow> table)
{
    // Stretched pictures are drawn at the size they are shown; the others at their own.
    std::vector<std::pair<const char *, QSize>> pictures;
    for (const ControlRow &row : table) {
        if (row.picture)
            pictures.emplace_back(row.picture, row.stretch ? Units::pixels(row.rect).size() : QSize());
        if (row.pointer)
            pictures.emplace_back(row.pointer, QSize());
    }
    Pictures::prefetch(pictures);

    std::vector<std::pair<int, QWidget *>> tabOrder;
    std::vector<QWidget *> built;
    for (const ControlRow &row : table) {
        QWidget *control = create(window, row);
        control->setObjectName(QString::fromLatin1(row.name));
        control->setGeometry(Units::pixels(row.rect));
        if (row.font.family)
            control->setFont(Fonts::make(row.font));
        if (row.tooltip)
            control->setToolTip(QString::fromUtf8(row.tooltip));
        if (row.pointer)
            control->setCursor(Pictures::cursor(row.pointer));
        control->setEnabled(row.enabled);
        // A row marked invisible sets its control explicitly hidden, so it stays hidden when the
        // window is shown.
        control->setVisible(row.visible);
        if (row.tabIndex >= 0)
            tabOrder.emplace_back(row.tabIndex, control);
        built.push_back(control);
    }
    // Raising from the last row to the first leaves the first row on top; the
    // second pass lifts text boxes, picture boxes and buttons above the rest.
    for (bool upper : {false, true}) {
        // `i-- > 0` walks from size() - 1 down to 0 without wrapping the unsigned index; `table`
        // and `built` share indices because each row pushed exactly one control.
        for (std::size_t i = built.size(); i-- > 0;) {
            if (liesAbove(table[i].kind) == upper)
                built[i]->raise();
        }
    }
    // With tab indices 2, 0 and 1, sorting gives 0, 1, 2, and the loop links 0 to 1, then 1 to 2.
    std::ranges::sort(tabOrder, {}, &std::pair<int, QWidget *>::first);
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
}

}  // namespace Layout
