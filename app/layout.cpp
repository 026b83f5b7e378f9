/*
 * Builds a window's controls from a table of ControlSpec rows. Each row becomes a widget of its
 * kind through create, then gets the name, geometry, font, tooltip, cursor, enabled and visible
 * state that every row shares. The pictures and pointers named by all rows are prefetched in one
 * call before any control is made. Once all rows exist, the stacking order puts earlier rows above
 * later ones within two layers. Rows with a non-negative tabIndex are then chained into the focus
 * order by that index.
 */
#include "app/layout.h"

#include "app/controls.h"

#include <QPalette>
#include <algorithm>
#include <vector>

namespace {

// True for the three kinds that build raises in its second pass, so they stack above images,
// labels and shapes whatever their row order.
bool liesAbove(Kind kind)
{
    return kind == Kind::TextBox || kind == Kind::PictureBox || kind == Kind::Button;
}

// Makes the widget for spec.kind as a child of window and sets only the properties that kind reads
// from the spec; build sets the ones all kinds share afterwards. A null picture or text leaves the
// widget as constructed, and every enumerator returns from its case, so the end of the switch is
// unreachable.
QWidget *create(QWidget *window, const ControlSpec &spec)
{
    switch (spec.kind) {
    case Kind::Image: {
        auto *image = new Image(window);
        if (spec.picture)
            image->setPicture(Pictures::load(spec.picture));
        image->setStretch(spec.stretch);
        image->setBorder(spec.border);
        return image;
    }
    case Kind::Label: {
        auto *label = new Label(window);
        if (spec.text)
            label->setText(QString::fromUtf8(spec.text));
        label->setAlignment(spec.align);
        label->setWordWrap(spec.wordWrap);
        label->setBorderStyle(spec.border);
        // The palette is copied, changed and set back, so only WindowText takes foreColor and the
        // other roles keep the label's own colours.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, spec.foreColor);
        label->setPalette(palette);
        return label;
    }
    case Kind::TextBox: {
        auto *box = new TextBox(window);
        box->setAlignment(spec.align);
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, spec.backColor);
        palette.setColor(QPalette::Text, spec.foreColor);
        box->setPalette(palette);
        return box;
    }
    case Kind::PictureBox: {
        auto *box = new PictureBox(window);
        box->setBackColor(spec.backColor);
        box->setForeColor(spec.foreColor);
        box->setFocusPolicy(Qt::StrongFocus);
        return box;
    }
    case Kind::Shape: {
        auto *shape = new Shape(window);
        shape->setFillColor(spec.backColor);
        return shape;
    }
    case Kind::Button: {
        auto *button = new Button(window);
        // The button is named here already, and build sets the same name again on every control it
        // gets from create.
        button->setObjectName(QString::fromLatin1(spec.name));
        if (spec.text)
            button->setText(QString::fromUtf8(spec.text));
        button->setFaceColor(spec.backColor);
        return button;
    }
    }
    Q_UNREACHABLE();
}

}  // namespace

namespace Layout {

void build(QWidget *window, std::span<const ControlSpec> table)
{
    // Both picture and pointer names are gathered with nulls skipped, so a name used by several
    // rows appears once per use in the list given to prefetch.
    std::vector<const char *> pictures;
    for (const ControlSpec &spec : table) {
        for (const char *name : {spec.picture, spec.pointer}) {
            if (name)
                pictures.push_back(name);
        }
    }
    Pictures::prefetch(pictures);

    // Pairs of (tabIndex, control), kept only for rows whose tabIndex is 0 or more.
    std::vector<std::pair<int, QWidget *>> tabOrder;
    std::vector<QWidget *> built;
    for (const ControlSpec &spec : table) {
        QWidget *control = create(window, spec);
        control->setObjectName(QString::fromLatin1(spec.name));
        control->setGeometry(Units::pixels(spec.rect));
        if (spec.font.family)
            control->setFont(Fonts::make(spec.font));
        if (spec.tooltip)
            control->setToolTip(QString::fromUtf8(spec.tooltip));
        if (spec.pointer)
            control->setCursor(Pictures::cursor(spec.pointer));
        control->setEnabled(spec.enabled);
        control->setVisible(spec.visible);
        if (spec.tabIndex >= 0)
            tabOrder.emplace_back(spec.tabIndex, control);
        built.push_back(control);
    }
    // Raising from the last row to the first leaves the first row on top; the
    // second pass lifts text boxes, picture boxes and buttons above the rest.
    for (bool upper : {false, true}) {
        // Counting down with i-- > 0 visits size-1 to 0 without wrapping the unsigned index; with
        // 3 controls it visits 2, 1, 0. table[i] matches built[i] because the loop above pushed
        // one control per row in table order.
        for (std::size_t i = built.size(); i-- > 0;) {
            if (liesAbove(table[i].kind) == upper)
                built[i]->raise();
        }
    }
    // Sorts on tabIndex alone; std::ranges::sort is not stable, so rows sharing an index end in an
    // unspecified order. Indices 2, 0, 5 chain as 0 → 2 → 5, and with fewer than two entries no
    // setTabOrder call is made.
    std::ranges::sort(tabOrder, {}, &std::pair<int, QWidget *>::first);
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1].second, tabOrder[i].second);
}

}  // namespace Layout
