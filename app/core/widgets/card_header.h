#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace lapidor {

class ElidedLabel;

// The title row of a card or of a group of cards: an optional muted icon, the title in
// title-medium type (16 px, weight 500) cut with an ellipsis when the row is too narrow, and
// trailing controls at its end. One look for every card title of a screen.
class CardHeader : public QWidget
{
    Q_OBJECT

public:
    explicit CardHeader(
        const QString &title, QWidget *parent = nullptr, const QString &icon = QString());

    void setTitle(const QString &title);
    QString title() const;
    // The title's label, for an object name.
    ElidedLabel *titleLabel() const { return m_title; }
    // A control after the title (a button, a busy ring), in the order added.
    void addTrailing(QWidget *widget);

private:
    QHBoxLayout *m_row = nullptr;
    ElidedLabel *m_title = nullptr;
};

} // namespace lapidor
