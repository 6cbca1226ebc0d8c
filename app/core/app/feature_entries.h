#pragma once

#include "core/state/providers.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QWidget;

namespace lapidor {

class ProviderContainer;
struct AddOrderItemDto; // the orders feature's line payload

// Entry points one feature offers another that has no route of its own. Features fill them
// from app/composition/; a screen shows an entry only when its target is set, so a feature
// that is not built yet simply leaves its buttons and menu entries out.
struct FeatureEntries
{
    // The add-to-order flow for ready lines; `host` shows its sheets and snack bars. Passes
    // failures on to the caller.
    std::function<QCoro::Task<void>(QWidget *host, ProviderContainer &container,
        QList<AddOrderItemDto> lines)>
        addToOrder;
    // Pages pushed over the current one; each returns a new widget the caller owns.
    std::function<QWidget *(ProviderContainer &container)> supplierDocumentsScreen;
    std::function<QWidget *(ProviderContainer &container)> stelaFormsScreen;
    // The stela form editor for a catalogue item's code and its photo.
    std::function<QWidget *(ProviderContainer &container, QString code, QString imageUrl)>
        stelaFormEditorScreen;
};

// What the application registers; defined in app/composition/.
std::shared_ptr<const FeatureEntries> defaultFeatureEntries();

// The entries of this run; tests override it with their own.
extern const Provider<std::shared_ptr<const FeatureEntries>> featureEntriesProvider;

} // namespace lapidor
