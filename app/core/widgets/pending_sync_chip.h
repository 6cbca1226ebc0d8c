#pragma once

#include <QAbstractButton>

namespace lapidor {

// A raised pill with a sync icon and the number of offline changes still to send. While the
// server cannot be reached it says so first ("Нет связи с сервером"), with the number of
// changes that wait.
class PendingSyncChip : public QAbstractButton
{
    Q_OBJECT

public:
    // Room around the pill for its shadow (elevation 4).
    static constexpr int shadowRoom = 6;

    explicit PendingSyncChip(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    void setOffline(bool offline);
    bool isOffline() const { return m_offline; }
    // What the pill reads besides its icons.
    QString offlineText() const;

    // The pill and its shadow room.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    int m_count = 0;
    bool m_offline = false;
};

} // namespace lapidor
