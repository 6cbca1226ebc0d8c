#pragma once

#include <QWidget>

class QHBoxLayout;

namespace lapidor {

class PressTracker;
class ThemedLabel;

// A dense line of the morning summary and its debt card: the title, under it a text that wraps
// (line feeds kept), and an element at the end. A tappable line takes focus and is activated by
// a click, Enter or Space.
class MorningRow : public QWidget
{
    Q_OBJECT

public:
    MorningRow(const QString &title, const QString &text, QWidget *parent = nullptr);

    QString title() const;
    QString text() const;
    void setTappable(bool tappable);
    bool isTappable() const { return m_press != nullptr; }
    // Puts the element at the end (a button, an icon); the row owns it.
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemedLabel *m_title;
    ThemedLabel *m_text;
    QHBoxLayout *m_layout;
    QWidget *m_trailing = nullptr;
    PressTracker *m_press = nullptr;
};

} // namespace lapidor
