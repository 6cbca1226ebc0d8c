#pragma once

#include <QAbstractButton>

namespace lapidor {

// A raised pill with a sync icon and the number of offline changes still to send.
class PendingSyncChip : public QAbstractButton
{
    Q_OBJECT

public:
    // Room around the pill for its shadow (elevation 4).
    static constexpr int shadowRoom = 6;

    explicit PendingSyncChip(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }

    // The pill and its shadow room.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count = 0;
};

} // namespace lapidor
