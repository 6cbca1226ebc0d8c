#pragma once

#include <QWidget>

namespace lapidor {

// A small badge in the error colour: a 6 px dot without a count, else the count (99+ above
// 99) on a 16 px pill. Hidden while the count is 0 and no dot is asked for. A count that could
// not be brought up to date stays, muted (outlined on the surface), as the last one known.
class Badge : public QWidget
{
    Q_OBJECT

public:
    explicit Badge(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    void setDot(bool dot);
    // The count is the last known one and may be out of date.
    void setStale(bool stale);
    bool isStale() const { return m_stale; }
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    int m_count = 0;
    bool m_dot = false;
    bool m_stale = false;
};

} // namespace lapidor
