/*
 * Turns changes to one design's state into changed() signals. The state is written first and
 * notify() follows, which emits or, inside batch(), only records that something is to be told.
 * Typed text takes the same road through a debouncer that delays the signal but not the write.
 * Steps the user did not take run inside applyUnasked(), which moves the baseline m_start along,
 * so an untouched design still compares equal to it.
 */
#include "features/configurator/presentation/configurator_model.h"

#include "core/async/debouncer.h"
#include "core/state/async_value.h"
#include "core/state/providers.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/domain/stela_contours.h"

#include <QPointer>

#include <utility>

namespace lapidor {

namespace {

constexpr Milliseconds configuratorTypingPause { 250 };

} // namespace

ConfiguratorModel::ConfiguratorModel(ProviderContainer &container, QObject *parent)
    : QObject(parent)
    , m_container(container)
{
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    m_textDebounce = std::make_unique<Debouncer>(clock, configuratorTypingPause);
}

ConfiguratorModel::~ConfiguratorModel()
{
    m_textDebounce->cancel();
    // A share still running under this design must find its generation gone.
    ++m_state.sections.modelGeneration;
}

void ConfiguratorModel::notify()
{
    if (m_batchDepth > 0) {
        m_batchNotified = true;
        return;
    }
    Q_EMIT changed();
}

bool ConfiguratorModel::batch(const std::function<void()> &steps)
{
    ++m_batchDepth;
    try {
        steps();
    } catch (...) {
        // Without this step back, the depth would stay above zero and notify() would swallow the
        // later signals.
        --m_batchDepth;
        throw;
    }
    // An inner batch stops at the depth test and leaves the flag for the outer one: going from 2
    // to 1 returns false, then 1 to 0 takes the flag and emits. The flag is cleared before the
    // signal, so a batch started by a slot begins without it.
    if (--m_batchDepth > 0 || !std::exchange(m_batchNotified, false))
        return false;
    Q_EMIT changed();
    return true;
}

void ConfiguratorModel::applyUnasked(const std::function<void()> &step)
{
    // Must be read before the step, because the step itself makes the state differ from m_start. A
    // design the user has already touched keeps its old baseline and stays changed.
    const bool untouched = !designChanged();
    step();
    if (untouched)
        m_start = m_state;
}

void ConfiguratorModel::update(const std::function<void(ConfiguratorState &)> &change)
{
    change(m_state);
    notify();
}

void ConfiguratorModel::editText(const std::function<void(ConfiguratorState &)> &change)
{
    change(m_state);
    QPointer<ConfiguratorModel> self(this);
    m_textDebounce->call([self] {
        if (self)
            self->notify();
    });
}

void ConfiguratorModel::flushText()
{
    // Drops the pending signal first; otherwise the same text would be told a second time after
    // the pause.
    m_textDebounce->cancel();
    notify();
}

void ConfiguratorModel::takeMedallionPrices(const AsyncValue<MedallionPriceList> &value)
{
    if (value.hasError()) {
        m_state.catalog.medallionPricesFailed = true;
    } else if (const MedallionPriceList *list = value.valueOrNull()) {
        m_state.catalog.medallionPricesFailed = false;
        m_state.catalog.medallionPricesMissing = list->missing;
        m_state.catalog.medallionPrices = list->prices;
    } else {
        return;
    }
    notify();
}

void ConfiguratorModel::takeBlgWorks(const AsyncValue<BlgWorkList> &value)
{
    if (value.hasError()) {
        m_state.catalog.blgWorksFailed = true;
    } else if (const BlgWorkList *list = value.valueOrNull()) {
        m_state.catalog.blgWorksFailed = false;
        m_state.catalog.blgWorksTruncated = list->truncated;
        m_state.catalog.blgWorks = list->works;
    } else {
        return;
    }
    notify();
}

void ConfiguratorModel::takeContours(const AsyncValue<QMap<QString, Json>> &value)
{
    const QMap<QString, Json> *contours = value.valueOrNull();
    // Unlike the prices and works, no value here empties the map, whether the load failed or is
    // still running. An outline already in the monument is not touched.
    m_state.catalog.contours = contours ? *contours : QMap<QString, Json>();
    // Contours that arrive after the model was picked outline it, unless it has one already.
    if (contours && !contours->isEmpty() && m_state.model && !m_state.monument.contourPts)
        applyUnasked([this] { applyContourFor(m_state, *m_state.model, false); });
    notify();
}

void ConfiguratorModel::takeStelaForms(const AsyncValue<QMap<QString, Json>> &value)
{
    const QMap<QString, Json> *forms = value.valueOrNull();
    m_state.catalog.stelaForms = forms ? *forms : QMap<QString, Json>();
    notify();
}

void ConfiguratorModel::takeDecorAssets(const AsyncValue<QSet<QString>> &value)
{
    const QSet<QString> *decor = value.valueOrNull();
    m_state.catalog.decorAssets = decor ? *decor : QSet<QString>();
    notify();
}

void ConfiguratorModel::applyPickedModel(const CatalogItem &item)
{
    ++m_state.sections.modelGeneration;
    m_state.output.arBusy = false;
    m_state.model = item;
    // A double model is for two persons or more, any other for one; the picker has asked.
    if (item.group.contains(u"double")) {
        // A double model raises 1 person to 2 but leaves 3 at 3; any other model brings 3 down to
        // 1.
        if (m_state.persons.personCount < 2)
            applyPersonCount(m_state, 2);
    } else if (m_state.persons.personCount > 1) {
        applyPersonCount(m_state, 1);
    }
    applyContourFor(m_state, item);
    resetWorksOverrides(m_state);
    notify();
}

QCoro::Task<void> ConfiguratorModel::preselectModel(QString itemId, ModelsLoader models)
{
    const QString id = itemId.trimmed();
    if (id.isEmpty())
        co_return;
    QPointer<ConfiguratorModel> self(this);
    QList<CatalogItem> items;
    try {
        items = co_await models();
    } catch (...) {
        co_return;
    }
    // Checked after the wait: the screen may have closed, or the user may have picked a model, and
    // that pick wins.
    if (!self || self->m_state.model)
        co_return;
    for (const CatalogItem &item : std::as_const(items)) {
        if (item.id == id) {
            self->applyUnasked([&] { self->applyPickedModel(item); });
            co_return;
        }
    }
}

} // namespace lapidor
