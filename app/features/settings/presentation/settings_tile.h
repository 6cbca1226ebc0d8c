#pragma once

#include <QAbstractButton>
#include <QColor>

class QLabel;

namespace lapidor {

// One entry of the settings list: a leading icon, a title, an optional subtitle and, for
// entries that open a page, a trailing chevron.
class SettingsTile : public QAbstractButton
{
    Q_OBJECT

public:
    SettingsTile(const QString &icon, const QString &title, const QString &subtitle,
        bool chevron, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // Title and icon in this colour (the sign-out entry is red).
    void setAccent(const QColor &color);
    // The small progress indicator at the entry's end.
    void setWorking(bool working);
    bool isWorking() const { return m_working; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_spinner;
    bool m_working = false;
};

} // namespace lapidor
