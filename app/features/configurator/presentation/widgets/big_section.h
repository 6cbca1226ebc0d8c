#pragma once

#include "core/widgets/card.h"

class QCheckBox;

namespace lapidor {

class ThemedLabel;

// A section of the configurator that can be switched on and off: a card whose first row is a
// check box with the bold title and, while on, the section's total at the row's end. The body
// shows only while the section is on; switched off, its controls hide and keep their values.
class BigSection : public Card
{
    Q_OBJECT

public:
    explicit BigSection(const QString &title, QWidget *parent = nullptr);

    // Takes the body over; it shows below the row while the section is on.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }

    // Sets the state the screen holds, without reporting it back.
    void setOn(bool on);
    bool isOn() const;
    // The section's total as money, shown at the row's end while the section is on.
    void setTotalText(const QString &text);
    QString totalText() const;

    QCheckBox *checkBox() const { return m_check; }
    // Visible exactly while the section is on.
    ThemedLabel *totalLabel() const { return m_total; }

Q_SIGNALS:
    void toggled(bool on);

private:
    void showOn(bool on);

    QCheckBox *m_check;
    ThemedLabel *m_total;
    QWidget *m_body = nullptr;
};

} // namespace lapidor
