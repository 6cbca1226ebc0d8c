#pragma once

#include <QWidget>

class QToolButton;

namespace lapidor {

class ThemedLabel;

// Previous page, a one-line page label cut with an ellipsis when narrow, next page: centred in
// one row under a paged list. Object names are the prefix with "-paging", "-prev", "-next"
// and "-page-label".
class PagerRow : public QWidget
{
    Q_OBJECT

public:
    PagerRow(const QString &previousTooltip, const QString &nextTooltip,
        const QString &namePrefix, QWidget *parent = nullptr);

    // Shows the row for page of pages; previous works above page 1, next below pages.
    void showPage(qint64 page, qint64 pages, const QString &label);

    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    // The label's whole text, also when it is cut on screen.
    QString labelText() const;

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

private:
    QToolButton *m_previous;
    QToolButton *m_next;
    ThemedLabel *m_label;
};

} // namespace lapidor
