#pragma once

#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QVBoxLayout;

namespace lapidor {

// The scrolling column of a dialog's form: it asks for the whole form's height, so a dialog
// with room shows every input and a short window scrolls instead of squeezing them.
class DialogFormScroll : public QScrollArea
{
    Q_OBJECT

public:
    DialogFormScroll(QWidget *form, const QString &name, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// An empty form for a dialog: a column without margins, its inputs 4 px apart.
QWidget *newDialogForm(QVBoxLayout **column);

// A check box titled `title`, with a smaller explanatory line under it when `subtitle` is set.
// The box carries `key` as object name.
QWidget *checkRow(const QString &key, const QString &title, const QString &subtitle,
    QWidget *parent, QCheckBox **box);

// A drop-down with its label above it; the box carries `key` and the label as accessible name.
QWidget *labelledCombo(const QString &key, const QString &label, QWidget *parent, QComboBox **box);

} // namespace lapidor
