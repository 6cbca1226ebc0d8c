#pragma once

#include "core/state/async_value.h"
#include "features/training/domain/training_records.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class PageHeader;
class ProviderContainer;
class ReloadFailureBanner;
class StateView;

// Every attestation of the organisation in the server's order; a row opens its
// detail page. "Новая" asks whom to attest among the owner's staff directory and opens one; for
// anyone without the directory it does nothing. F5 or the refresh action fetch again, the list
// staying on screen meanwhile. Opened over its caller with openPageOver; it closes itself on
// back or Escape.
//
// Object names: "attestation-screen", "attest-refresh", "attest-new", "attest-state",
// "attest-reload-failed" (above a list kept after a failed fetch),
// "attest-empty", the rows "attest-<id>"; the dialog "attest-staff-dialog" with its rows
// "attest-staff-<user id>".
class AttestationScreen : public QWidget
{
    Q_OBJECT

public:
    explicit AttestationScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~AttestationScreen() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void show(const AsyncValue<QList<Attestation>> &value);
    void fillRows(const QList<Attestation> &attestations);
    void refresh();
    QCoro::Task<void> create();

    ProviderContainer &m_container;
    std::optional<QList<Attestation>> m_loaded;

    PageHeader *m_header;
    QStackedWidget *m_body;
    StateView *m_state;
    ReloadFailureBanner *m_reloadFailed;
    QVBoxLayout *m_rows;
    QPushButton *m_new;
};

} // namespace lapidor
