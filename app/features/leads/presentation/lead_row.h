#pragma once

#include "core/utils/date_time.h"
#include "features/leads/domain/lead.h"
#include "features/leads/domain/lead_sla.h"

#include <QWidget>

class QPainter;

namespace lapidor {

class LeadSlaMark;
class PressTracker;

// What the rows of the inbox and of the leads list paint under their texts: the state layer
// while hovered or pressed, and the round avatar with its icon, size px wide at margin from the
// left, centred in height.
void paintRowBackdrop(QPainter &painter, const QWidget *row, const PressTracker &press,
    const QString &icon, int margin, int size);

// One lead of the leads list: the stage's avatar, the contact name, source, interest, return
// date or loss reason under it, and the first-touch mark at the end. Activated by a click,
// Enter or Space.
//
// Object name: "lead-<id>"; the mark is a LeadSlaMark.
class LeadRow : public QWidget
{
    Q_OBJECT

public:
    LeadRow(const Lead &lead, const DateTime &now, const LeadSlaSettings &settings,
        QWidget *parent = nullptr);

    const Lead &lead() const { return m_lead; }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    LeadSlaMark *slaMark() const { return m_mark; }

    // The text under the name.
    static QString subtitleOf(const Lead &lead);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Lead m_lead;
    QString m_title;
    QString m_subtitle;
    LeadSlaMark *m_mark;
    PressTracker *m_press;
};

// The head of a stage's group: the label with the count, and the stage's win percentage.
//
// Object name: "lead-group-<stage code>".
class LeadGroupHeader : public QWidget
{
    Q_OBJECT

public:
    LeadGroupHeader(LeadStage stage, int count, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString trailingText() const { return m_trailing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_trailing;
};

} // namespace lapidor
