#pragma once

#include <QAbstractButton>

namespace lapidor {

// A chip: 32 px high, 8 px corners. A filter chip toggles and shows a check mark while on; a
// choice chip is one of a group where one is on: a click on the chosen one keeps it on (the
// choice it stands for stays too), unless the chip is deselectable; a click on another is the
// owner's to follow (an exclusive QButtonGroup, or setChecked from the choice). Both take focus and
// toggle with Space or a click. An input chip stands for an entry the user made: it does not
// toggle, and its trailing delete mark (or Delete or Backspace while it has the focus) asks for the
// entry to go.
class Chip : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Filter, Choice, Input };

    explicit Chip(const QString &text, Kind kind = Kind::Filter, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // A Material icon before the text while the chip is off.
    void setIconName(const QString &materialName);

    // A choice chip whose group may have none chosen: a click on it while on turns it off.
    void setDeselectable(bool deselectable) { m_deselectable = deselectable; }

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
    void nextCheckState() override;

private:
    bool showsLeading() const;

    Kind m_kind;
    QString m_iconName;
    bool m_deselectable = false;
};

} // namespace lapidor
