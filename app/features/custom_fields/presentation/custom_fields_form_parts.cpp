/*
 * Supplies the building blocks of the dialog forms: a scrolling frame, an empty column and
 * labelled inputs. The builders return the outer widget for a layout and hand the inner control or
 * column out through a pointer, which must not be null because it is written unconditionally.
 */
#include "features/custom_fields/presentation/custom_fields_form_parts.h"

#include "core/widgets/themed_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QVBoxLayout>

namespace lapidor {

DialogFormScroll::DialogFormScroll(QWidget *form, const QString &name, QWidget *parent)
    : QScrollArea(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes through the inputs, not to the area around them.
    setFocusPolicy(Qt::NoFocus);
    setWidget(form);
    // The dialog paints the ground (setWidget turns filling on).
    viewport()->setAutoFillBackground(false);
    form->setAutoFillBackground(false);
}

// Room for the vertical bar is asked for even while it is hidden, so its appearance does not
// squeeze the inputs: a form of 400 by 600 with a bar 14 wide asks for 414 by 600.
QSize DialogFormScroll::sizeHint() const
{
    const QSize form = widget() ? widget()->sizeHint() : QSize();
    return { form.width() + verticalScrollBar()->sizeHint().width(), form.height() };
}

// Far below the size hint on purpose: it lets a short window shrink the area and scroll.
QSize DialogFormScroll::minimumSizeHint() const
{
    return { 0, 120 };
}

// The form has no parent yet, so the caller must hand it to an owner.
QWidget *newDialogForm(QVBoxLayout **column)
{
    auto *form = new QWidget;
    *column = new QVBoxLayout(form);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    return form;
}

QWidget *checkRow(const QString &key, const QString &title, const QString &subtitle,
    QWidget *parent, QCheckBox **box)
{
    auto *row = new QWidget(parent);
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    auto *check = new QCheckBox(title, row);
    check->setObjectName(key);
    layout->addWidget(check);
    if (!subtitle.isEmpty()) {
        auto *line = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 12, row);
        line->setWordWrap(true);
        // Under the title, past the box.
        line->setContentsMargins(check->iconSize().width() + 12, 0, 0, 0);
        layout->addWidget(line);
    }
    // Focus given to the row lands on the check box.
    row->setFocusProxy(check);
    *box = check;
    return row;
}

QWidget *labelledCombo(const QString &key, const QString &label, QWidget *parent, QComboBox **box)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(4);
    layout->addWidget(new ThemedLabel(label, &ColorScheme::onSurfaceVariant, 12, column));
    auto *combo = new QComboBox(column);
    combo->setObjectName(key);
    combo->setAccessibleName(label);
    combo->setMinimumHeight(48);
    layout->addWidget(combo);
    // As with the check row, focusing the column focuses the combo.
    column->setFocusProxy(combo);
    *box = combo;
    return column;
}

} // namespace lapidor
