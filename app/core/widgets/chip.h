#pragma once

#include <QAbstractButton>

namespace lapidor {

// A chip: 32 px high, 8 px corners. A filter chip toggles and shows a check mark while on; a
// choice chip is one of a group where one is on (put choice chips in an exclusive
// QButtonGroup). Both take focus and toggle with Space or a click. An input chip stands for an
// entry the user made: it does not toggle, and its trailing delete mark (or Delete or Backspace
// while it has the focus) asks for the entry to go.
class Chip : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Filter, Choice, Input };

    explicit Chip(const QString &text, Kind kind = Kind::Filter, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // A Material icon before the text while the chip is off.
    void setIconName(const QString &materialName);

    // Where an input chip's delete mark is; empty for other kinds.
    QRect deleteMarkRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool showsLeading() const;

    Kind m_kind;
    QString m_iconName;
};

} // namespace lapidor
