#pragma once

#include "core/widgets/in_window_dialog.h"
#include "features/settings/domain/integration_item.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class StateView;

// Where the owner enters the keys the server uses for the Telegram bot and ERIP payments. A
// value is only ever sent: the screen learns where each key comes from, never what it holds.
// A page pushed from the settings hub; it has no route. Texts are Russian only.
//
// Object names: "integ-row-<key>" for the rows, "integ-<key>" for the editor's field,
// "integrations-retry", "integrations-loading", "integrations-back", "integ-save", "integ-cancel".
class IntegrationsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit IntegrationsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~IntegrationsScreen() override;

    // The shown status of a key: "задано", "задано на сервере" or "не задано".
    QString statusOf(const QString &key) const;
    // The editor while it is open.
    InWindowDialog *editor() const { return m_editor; }

    // Keys whose values must not be shown as typed.
    static bool isSecretKey(const QString &key);

Q_SIGNALS:
    void backRequested();

private:
    QCoro::Task<void> load();
    void edit(const QString &key, const QString &label);
    QCoro::Task<void> save(QString key, QString value);
    void showItems(const QList<IntegrationItem> &items);
    void rebuildRows();

    ProviderContainer &m_container;
    QHash<QString, IntegrationItem> m_items;
    bool m_loading = true;
    std::optional<QString> m_error;

    QStackedWidget *m_body;
    StateView *m_state = nullptr;
    QVBoxLayout *m_rows;
    QPointer<InWindowDialog> m_editor;
};

} // namespace lapidor
