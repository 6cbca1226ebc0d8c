#pragma once

#include <QAbstractButton>
#include <QMargins>

namespace lapidor {

// An on/off switch: a 52 × 32 track with a round handle, on in the primary colour. It takes
// focus and toggles with Space or a click. Its text, if any, is its accessible name only.
class Switch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Switch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return { 52, 32 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A form row: the title over a muted, wrapping subtitle (none when empty) with a switch named
// `name` at the right, which is handed out through `made`.
QWidget *switchRow(const QString &name, const QString &title, const QString &subtitle,
    QMargins margins, QWidget *parent, Switch **made);

} // namespace lapidor
