#pragma once

#include "core/widgets/settings_tile.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace lapidor {

class ProviderContainer;
struct EripSettings;

// The owner's settings entry for the ERIP block of invoices: loads the settings, edits them in
// a dialog and saves them, telling the outcome in a notice. Russian only.
//
// Object names: "settings-erip"; the dialog "erip-dialog" with the fields "erip-path",
// "erip-code", "erip-prefix", "erip-days" and its error "erip-error".
class EripSettingsTile : public SettingsTile
{
    Q_OBJECT

public:
    explicit EripSettingsTile(ProviderContainer &container, QWidget *parent = nullptr);

private:
    QCoro::Task<void> edit();

    ProviderContainer &m_container;
};

// The dialog filled from settings; the checked settings, or none when it was cancelled.
QCoro::Task<std::optional<EripSettings>> showEripSettingsDialog(QWidget *host, EripSettings settings,
    std::function<QCoro::Task<void>(EripSettings settings)> save = {});

} // namespace lapidor
