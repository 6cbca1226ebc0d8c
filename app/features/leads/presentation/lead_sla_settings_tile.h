#pragma once

#include "core/widgets/settings_tile.h"
#include "features/leads/domain/lead_sla.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lapidor {

class ProviderContainer;

// The owner's settings entry for the first-answer deadline: loads the settings from the
// server, edits them in a dialog, saves them and tells the outcome in a notice.
//
// Object names: "settings-lead-sla"; the dialog "sla-dialog" with the fields "sla-minutes",
// "sla-start", "sla-end" and its error "sla-error".
class LeadSlaSettingsTile : public SettingsTile
{
    Q_OBJECT

public:
    explicit LeadSlaSettingsTile(ProviderContainer &container, QWidget *parent = nullptr);

private:
    QCoro::Task<void> edit();

    ProviderContainer &m_container;
};

// The dialog filled from settings; the checked settings, or none when it was cancelled.
QCoro::Task<std::optional<LeadSlaSettings>> showLeadSlaDialog(QWidget *host, LeadSlaSettings settings,
    std::function<QCoro::Task<void>(LeadSlaSettings settings)> save = {});

} // namespace lapidor
