#pragma once

#include "core/async/clock.h"
#include "core/widgets/in_window_dialog.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QLabel;
class QPushButton;
class QProgressBar;

namespace lapidor {

class ProviderContainer;

// The legal information: policy pages, the user's data rights, the application and its
// operator, and the licences. Texts are Russian only. A page without a route.
//
// Object names: "legal-privacy", "legal-terms", "legal-refund", "legal-cookies",
// "legal-request-data", "legal-delete-account", "legal-delete-progress",
// "legal-delete-confirmation" (the dialog, with "legal-delete-cancel" and
// "legal-delete-confirm"), "legal-requisites", "legal-support", "legal-fonts",
// "legal-libraries", "legal-back".
class LegalScreen : public QWidget
{
    Q_OBJECT

public:
    explicit LegalScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~LegalScreen() override;

    bool isDeleting() const { return m_deleting; }
    InWindowDialog *confirmation() const { return m_confirmation; }

Q_SIGNALS:
    void backRequested();

private:
    void openPage(const QString &path);
    QCoro::Task<void> launch(QUrl url);
    void requestDataCopy();
    void confirmDelete();
    QCoro::Task<void> deleteAccount();
    void setDeleting(bool deleting);

    ProviderContainer &m_container;
    std::shared_ptr<Clock> m_clock;
    bool m_deleting = false;
    QPushButton *m_delete = nullptr;
    QProgressBar *m_deleteProgress = nullptr;
    QLabel *m_requisites = nullptr;
    QPointer<InWindowDialog> m_confirmation;
};

} // namespace lapidor
