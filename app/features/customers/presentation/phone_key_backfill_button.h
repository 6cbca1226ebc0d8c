#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QToolButton;

namespace lapidor {

class CustomersRepository;
class ProgressRing;
class ProviderContainer;

// The owner's check of customer phones in the customers list's bar: after a confirmation it
// asks the repository to give older customers their phone keys. Takes no space for anyone
// else. Object names: "phone-key-backfill" (the icon button), "phone-key-backfill-progress".
class PhoneKeyBackfillButton : public QWidget
{
    Q_OBJECT

public:
    explicit PhoneKeyBackfillButton(ProviderContainer &container, QWidget *parent = nullptr);
    ~PhoneKeyBackfillButton() override;

    bool isBusy() const { return m_busy; }
    QToolButton *button() const { return m_button; }

private:
    QCoro::Task<void> run();
    void setBusy(bool busy);

    ProviderContainer &m_container;
    std::shared_ptr<CustomersRepository> m_repository;
    QToolButton *m_button;
    ProgressRing *m_progress;
    bool m_busy = false;
};

} // namespace lapidor
