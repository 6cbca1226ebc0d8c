#pragma once

#include "core/state/async_value.h"

#include <QStringList>
#include <QWidget>

class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace lapidor {

class BottomSheet;
class ProviderContainer;
class ThemedLabel;

// Picks the stone names the catalogue shows: one row per stone of the catalogue with its
// colour swatch. The choice starts from the filters when the sheet opens; applying writes it
// (in the order chosen) and asks to close; nothing changes otherwise.
//
// Object names: "granite-reset", "granite-apply", "granite-loading", "granite-message",
// "granite-row" for each stone row (its text is the name).
class GraniteFilterSheet : public QWidget
{
    Q_OBJECT

public:
    explicit GraniteFilterSheet(ProviderContainer &container, QWidget *parent = nullptr);

    // Opens the sheet in a bottom sheet over the anchor's window; it closes itself.
    static BottomSheet *open(QWidget *anchor, ProviderContainer &container);

    QStringList selected() const { return m_selected; }

Q_SIGNALS:
    void closeRequested();

private:
    void showStones(const AsyncValue<QStringList> &stones);
    void toggle(const QString &name);
    void refresh();
    void apply();

    ProviderContainer &m_container;
    QStringList m_selected;
    QPushButton *m_reset = nullptr;
    QPushButton *m_apply = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_loading = nullptr;
    ThemedLabel *m_message = nullptr;
    QWidget *m_rowsPage = nullptr;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace lapidor
