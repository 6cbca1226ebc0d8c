#pragma once

#include <QWidget>

class QToolButton;

namespace lapidor {

class ElidedLabel;

// Previous page, a page label, next page, centred in one row. The parts are named after the
// prefix: "<prefix>-paging" (the bar), "<prefix>-prev", "<prefix>-page-label", "<prefix>-next".
class PagingBar : public QWidget
{
    Q_OBJECT

public:
    PagingBar(const QString &previousTip, const QString &nextTip, const QString &namePrefix,
        QWidget *parent = nullptr);

    // Shows the bar with the label; previous is enabled above page 1, next below pages.
    void showPage(qint64 page, qint64 pages, const QString &label);

    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    ElidedLabel *label() const { return m_label; }

Q_SIGNALS:
    void previousRequested();
    void nextRequested();

private:
    QToolButton *m_previous;
    QToolButton *m_next;
    ElidedLabel *m_label;
};

} // namespace lapidor
