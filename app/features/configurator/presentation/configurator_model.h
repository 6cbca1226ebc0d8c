#pragma once

#include "features/configurator/domain/configurator_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace lapidor {

template <typename T> class AsyncValue;
class Debouncer;
class ProviderContainer;

// The design of one configurator screen and everything that changes it. The views read the
// state and call the operations; every change ends in one changed() signal, which the views
// answer by updating their widgets. Typing is written into the state at once but told 250 ms
// after the last key (Enter tells at once), so a burst of keys costs one update.
class ConfiguratorModel : public QObject
{
    Q_OBJECT

public:
    explicit ConfiguratorModel(ProviderContainer &container, QObject *parent = nullptr);
    ~ConfiguratorModel() override;

    const ConfiguratorState &state() const { return m_state; }
    // Whether the user changed the design since it was opened: a model preselected for it and
    // an outline that came with the catalogue data are where it starts, not changes.
    bool designChanged() const { return !sameDesign(m_state, m_start); }
    ProviderContainer &container() const { return m_container; }

    // Changes the state and tells the views at once.
    void update(const std::function<void(ConfiguratorState &)> &change);
    // Changes the state without telling anyone: the price fields pause on their own debounce
    // and then call flushPrice, which tells the views.
    void write(const std::function<void(ConfiguratorState &)> &change) { change(m_state); }
    void flushPrice() { notify(); }
    // Changes the state and tells the views after the typing pause of the texts (names, dates,
    // epitaph, plate texts); flushText tells at once.
    void editText(const std::function<void(ConfiguratorState &)> &change);
    void flushText();

    // The catalogue data as its providers deliver it. A failed load of the works or of the
    // medallion prices keeps the last good values and only sets the failed flag; one still
    // loading changes nothing.
    void takeMedallionPrices(const AsyncValue<MedallionPriceList> &value);
    void takeBlgWorks(const AsyncValue<BlgWorkList> &value);
    void takeContours(const AsyncValue<QMap<QString, Json>> &value);
    void takeStelaForms(const AsyncValue<QMap<QString, Json>> &value);
    void takeDecorAssets(const AsyncValue<QSet<QString>> &value);
    // Runs the steps with the views told once at the end, if anything was to be told (then
    // true; a batch inside another tells with the outer one).
    bool batch(const std::function<void()> &steps);

    // Makes the item the stela model and adapts what depends on it; raises the model's
    // generation, so that a result started under the old model is dropped.
    void applyPickedModel(const CatalogItem &item);

    // Picks the model with this id once the list of models has loaded, unless the user picked
    // one meanwhile. A blank id, a failed list or an unknown id pick nothing, silently.
    using ModelsLoader = std::function<QCoro::Task<QList<CatalogItem>>()>;
    QCoro::Task<void> preselectModel(QString itemId, ModelsLoader models);

Q_SIGNALS:
    void changed();

private:
    void notify();
    // A step the user did not take: an untouched design stays untouched.
    void applyUnasked(const std::function<void()> &step);

    ProviderContainer &m_container;
    ConfiguratorState m_state;
    ConfiguratorState m_start;
    std::unique_ptr<Debouncer> m_textDebounce;
    int m_batchDepth = 0;
    bool m_batchNotified = false;
};

} // namespace lapidor
