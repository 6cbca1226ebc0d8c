#pragma once

#include <QWidget>

namespace lapidor {

class PressTracker;

// A row of a list: a leading icon, a title, an optional subtitle, a trailing text, a trailing
// icon and a chevron. It takes focus and is activated by a click, Enter or Space. One line is
// 56 px high, two lines 72, three (a subtitle of two lines, split at a line feed) 88.
class ListTile : public QWidget
{
    Q_OBJECT

public:
    explicit ListTile(const QString &title, QWidget *parent = nullptr);

    void setLeadingIcon(const QString &materialName);
    // The leading icon in a signal colour (read when painted) instead of the muted one.
    using Tone = QColor (*)();
    void setLeadingIconTone(Tone tone);
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setTrailingText(const QString &text);
    void setTrailingIcon(const QString &materialName);
    void setChevron(bool shown);
    // Icon and title in the error colour (a deleting entry).
    void setDestructive(bool destructive);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QString trailingText() const { return m_trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    Tone m_iconTone = nullptr;
    QString m_title;
    QString m_subtitle;
    QString m_trailing;
    QString m_trailingIcon;
    bool m_chevron = false;
    bool m_destructive = false;
    PressTracker *m_press;
};

} // namespace lapidor
