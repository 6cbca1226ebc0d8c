#pragma once

#include "core/widgets/card.h"

#include <functional>

class QVBoxLayout;

namespace lapidor {

class ExpansionCardHeader;

// An outlined card whose header (title, optional subtitle, chevron) opens and closes a body.
// The header takes focus and toggles on a click, Enter or Space. The body is made by a factory
// the first time the card opens, so a long list of closed cards stays cheap; closing only hides it.
class ExpansionCard : public Card
{
    Q_OBJECT

public:
    using BodyFactory = std::function<QWidget *()>;

    ExpansionCard(const QString &title, const QString &subtitle, BodyFactory bodyFactory,
        QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    // A short text at the end of the header, before the chevron (a sum); none when empty.
    QString trailingText() const;
    void setTrailingText(const QString &text);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The body once made (on the first opening), else null.
    QWidget *body() const { return m_body; }
    // The header, for focus and tests.
    QWidget *header() const;

Q_SIGNALS:
    void expandedChanged(bool expanded);

private:
    ExpansionCardHeader *m_header = nullptr;
    QVBoxLayout *m_layout = nullptr;
    BodyFactory m_bodyFactory;
    QWidget *m_body = nullptr;
    bool m_expanded = false;
};

} // namespace lapidor
