#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lapidor {

class AppRouter;
class BigSection;
class BusyButton;
class ConfiguratorModel;
class FenceSectionView;
class FormLeaveGuard;
class Monument3DView;
class MonumentSectionView;
class PlotCard;
class PreviewBox;
class ProviderContainer;
class RatesCard;
class StagedBuild;
class ThemedLabel;
struct Monument3DConfig;
struct SectionsState;

// The monument configurator: one design composed from the catalogue, priced as it changes.
// Nothing of it is stored; it lives as long as the page, so leaving a changed design (back,
// Escape or another destination) asks first.
//
// Object names of the leave dialog: "configurator-leave-dialog" with "configurator-leave-stay"
// and "configurator-leave-confirm".
class CatalogConfiguratorScreen : public QWidget
{
    Q_OBJECT

public:
    // pageKey: the page's router key (empty: leaving asks nothing).
    CatalogConfiguratorScreen(ProviderContainer &container, AppRouter &router,
        std::optional<QString> preselectedItemId, const QString &pageKey = QString(),
        QWidget *parent = nullptr);
    ~CatalogConfiguratorScreen() override;

    ConfiguratorModel *model() const { return m_model; }
    QPushButton *toOrderButton() const;
    // The preview's live 3D view; null while the monument is off.
    Monument3DView *preview3d() const;
    // The design as the 3D page takes it, made afresh from the current state.
    Monument3DConfig buildConfig() const;

    // "В заказ": checks the design and hands its positions to a new or an open order; a press
    // while a hand-over runs does nothing.
    QCoro::Task<void> addToOrder();
    // "Усопшие из заказа": fills the persons from the deceased of an open order's customer.
    QCoro::Task<void> personsFromOrder();

    // The parts below the first frame come on event-loop turns after it; this builds
    // those left at once (for a caller that needs them now).
    void finishBuild();
    bool isBuilt() const;

Q_SIGNALS:
    // Every part is built.
    void built();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void listenCatalogData();
    void refresh();
    // A section's card with its header; its body comes later.
    BigSection *addSection(const QString &title, const QString &name, bool SectionsState::*on);
    void refreshSection(BigSection *section, bool on, double sectionTotal,
        const std::function<void()> &refreshBody);
    QCoro::Task<void> pickModel();
    // "Разметить форму" / "Поправить форму": the form editor over the screen, then the edited
    // outline while the same model is still chosen.
    QCoro::Task<void> openFormEditor();
    // "Каталог форм…": the sheet of ready outlines; the one picked is laid over the stela shown.
    QCoro::Task<void> openFormCatalog();
    QCoro::Task<void> changePersonCount(int count);
    QCoro::Task<bool> confirmPersonReduce(int count);
    QCoro::Task<void> addToOrderImpl();
    void showNotice(const QString &text);

    ProviderContainer &m_container;
    AppRouter &m_router;
    ConfiguratorModel *m_model;
    FormLeaveGuard *m_leaveGuard;
    StagedBuild *m_build;
    QVBoxLayout *m_column;
    PreviewBox *m_preview;
    QToolButton *m_studioToggle;
    MonumentSectionView *m_monumentBody;
    BigSection *m_monument;
    FenceSectionView *m_fenceBody = nullptr;
    BigSection *m_fence;
    BigSection *m_landscaping;
    BigSection *m_works;
    PlotCard *m_plot = nullptr;
    RatesCard *m_rates = nullptr;
    ThemedLabel *m_vatLine;
    ThemedLabel *m_total;
    BusyButton *m_toOrder;
};

} // namespace lapidor
