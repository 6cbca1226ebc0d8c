#pragma once

#include "core/state/async_value.h"
#include "features/templates/domain/template_records.h"

#include <QWidget>

class QToolButton;

namespace lapidor {

class AppRouter;
class DetailPageFrame;
class ProviderContainer;
class StateView;

// The card of one engraving template ("/templates/:id"): the epitaph's text or the motif's
// picture across the top, then the name, the category and popular chips, the category and sort
// order, the text, the tags and whether it is active. Once loaded, its menu edits or deletes it.
//
// Object names: "template-detail-screen", "template-detail-menu" (with its entries
// "template-detail-actions-edit" and "-delete"), "template-detail-state",
// "template-detail-scroll", the top block "template-detail-quote",
// "template-detail-image" or "template-detail-icon", "template-detail-name",
// "template-detail-chips", "template-detail-popular", "template-info-<caption>",
// "template-detail-text", "template-detail-tags", "template-detail-status".
class TemplateDetailScreen : public QWidget
{
    Q_OBJECT

public:
    TemplateDetailScreen(ProviderContainer &container, AppRouter &router, QString templateId,
        QWidget *parent = nullptr);
    ~TemplateDetailScreen() override;

    QString templateId() const { return m_templateId; }
    StateView *stateView() const;
    QToolButton *menuButton() const;
    // Null until the template has loaded.
    QWidget *body() const;

    // Opens the menu; its entries are "edit" and "delete".
    void openMenu();

private:
    void showTemplate(const AsyncValue<EngravingTemplate> &value);
    void buildBody(const EngravingTemplate &shown);
    QWidget *visualArea(const EngravingTemplate &shown, QWidget *parent);
    void back();

    ProviderContainer &m_container;
    AppRouter &m_router;
    QString m_templateId;
    DetailPageFrame *m_frame;
};

} // namespace lapidor
