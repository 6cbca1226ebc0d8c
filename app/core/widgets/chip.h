#pragma once

#include <QAbstractButton>

namespace lapidor {

// A chip: 32 px high, 8 px corners. A filter chip toggles and shows a check mark while on; a
// choice chip is one of a group where one is on (put choice chips in an exclusive
// QButtonGroup). Both take focus and toggle with Space or a click.
class Chip : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Kind { Filter, Choice };

    explicit Chip(const QString &text, Kind kind = Kind::Filter, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    // A Material icon before the text while the chip is off.
    void setIconName(const QString &materialName);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool showsLeading() const;

    Kind m_kind;
    QString m_iconName;
};

} // namespace lapidor
