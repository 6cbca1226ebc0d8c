#pragma once

#include "core/state/async_value.h"
#include "features/inventory/domain/stock_item.h"
#include "features/inventory/presentation/stock_providers.h"

#include <QSet>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLineEdit;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class ProviderContainer;
class StateView;
class ThemedLabel;

// The body of the material picker: a search by name or code (the trimmed, lower-cased text,
// on every keystroke) over the stock list in stock order, without the excluded materials. A
// tapped entry is the choice.
//
// Object names: "material-picker" (the body), "material-picker-search", "material-picker-state"
// (loading), "material-picker-error", "material-picker-empty", "material-picker-list", and
// "material-picker-row-<index>" per shown item.
class MaterialPickerBody : public QWidget
{
    Q_OBJECT

public:
    static constexpr int bodySize = 420;

    MaterialPickerBody(
        ProviderContainer &container, QSet<QString> excluded, QWidget *parent = nullptr);

    QLineEdit *search() const { return m_search; }
    QString query() const { return m_query; }
    // The items the list shows now.
    QList<StockItem> shownItems() const { return m_shown; }

Q_SIGNALS:
    void picked(const lapidor::StockItem &item);

private:
    void render();

    ProviderContainer &m_container;
    QSet<QString> m_excluded;
    QString m_query;
    QList<StockItem> m_shown;
    QLineEdit *m_search;
    QStackedWidget *m_pages;
    StateView *m_state;
    ThemedLabel *m_error;
    ThemedLabel *m_empty;
    QWidget *m_listPage;
    QVBoxLayout *m_rows;
};

// Opens "Материал со склада" over the host's window and waits: the chosen stock item, or none
// when the dialog was closed ("Отмена", Escape, the scrim) or the window went away. Materials
// whose ids are in excluded are not offered.
QCoro::Task<std::optional<StockItem>> showMaterialPickerDialog(
    QWidget *host, ProviderContainer &container, QSet<QString> excluded);

} // namespace lapidor
