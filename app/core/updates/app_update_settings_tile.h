#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <memory>

QT_BEGIN_NAMESPACE
class QLabel;
QT_END_NAMESPACE

namespace lapidor {

class AppUpdates;
class ProviderContainer;

// The settings list entry that checks for an update on demand and tells what it found.
class AppUpdateSettingsTile : public QAbstractButton
{
    Q_OBJECT

public:
    // The container must outlive the tile.
    explicit AppUpdateSettingsTile(ProviderContainer &container, QWidget *parent = nullptr);

    bool isChecking() const { return m_checking; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startCheck();
    void refresh();
    static QCoro::Task<void> runCheck(
        QPointer<AppUpdateSettingsTile> self, std::shared_ptr<AppUpdates> updates);

    ProviderContainer &m_container;
    bool m_checking = false;
    QWidget *m_icon = nullptr;
    QLabel *m_subtitle = nullptr;
};

} // namespace lapidor
