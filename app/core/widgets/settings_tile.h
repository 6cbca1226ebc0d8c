#pragma once

#include "core/widgets/themed_label.h"

#include <QAbstractButton>

namespace lapidor {

// One entry of the settings list: a leading icon, a title, an optional subtitle and, for
// entries that open a page, a trailing chevron. Every entry uses the same two text sizes.
// It takes keyboard focus (the style draws the ring) and Space activates it.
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
    static constexpr int titlePixelSize = 16;
    static constexpr int subtitlePixelSize = 14;

    // Title and icon in this colour role (the sign-out entry is red).
    void setAccent(ThemedLabel::Role role);
    // An entry that only shows something: no focus, no hand cursor.
    void setInformationOnly();
    // An entry that cannot open now (it needs the server, which cannot be reached) stays in
    // its place, disabled and dimmed, its subtitle saying why; an empty reason makes it
    // available again with its own subtitle. Entries never come and go with the connection,
    // so a click aimed at one never lands on the next.
    void setUnavailable(const QString &reason);
    QString unavailableReason() const { return m_unavailable; }
    // The small progress indicator at the entry's end.
    void setWorking(bool working);
    bool isWorking() const { return m_working; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    ThemedLabel::Role m_accent = nullptr;
    QWidget *m_icon;
    QWidget *m_chevron = nullptr;
    ThemedLabel *m_title;
    ThemedLabel *m_subtitle;
    QWidget *m_spinner;
    bool m_working = false;
    QString m_ownSubtitle;
    QString m_unavailable;
};

} // namespace lapidor
