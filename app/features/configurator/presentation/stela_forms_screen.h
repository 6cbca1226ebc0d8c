#pragma once

#include "core/state/async_value.h"
#include "core/utils/json.h"
#include "features/catalog/domain/catalog_item.h"

#include <QList>
#include <QMap>
#include <QWidget>

class QStackedWidget;

namespace lapidor {

class Chip;
class LazyColumn;
class ProviderContainer;
class StateView;
class ThemedLabel;

// The organisation's stela models and whether each has its contour form, so that the ones
// without can be outlined in the form editor. Opened over another page; back closes it.
//
// Object names: "stela-forms-missing", "stela-forms-all" (the chips), "stela-forms-list",
// "stela-forms-state", "stela-forms-message"; rows "stela-form-<id>" with the button
// "stela-form-edit-<id>".
class StelaFormsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StelaFormsScreen(ProviderContainer &container, QWidget *parent = nullptr);
    ~StelaFormsScreen() override;

    bool onlyMissing() const { return m_onlyMissing; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void showContent(const QList<CatalogItem> &models, const QMap<QString, Json> &contours);
    QWidget *row(const CatalogItem &model, bool unmarked);
    void openEditor(const CatalogItem &model);

    ProviderContainer &m_container;
    AsyncValue<QList<CatalogItem>> m_models;
    AsyncValue<QMap<QString, Json>> m_contours;
    bool m_onlyMissing = true;
    QStackedWidget *m_body;
    StateView *m_state;
    ThemedLabel *m_message;
    Chip *m_missingChip;
    Chip *m_allChip;
    LazyColumn *m_list;
    QWidget *m_listHeader;
};

} // namespace lapidor
