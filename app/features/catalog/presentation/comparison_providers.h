#pragma once

// TEMPORARY stand-in until the comparison list lands on this branch.

#include "core/state/providers.h"

#include <QStringList>

namespace lapidor {

class ComparisonNotifier : public Notifier<QStringList>
{
public:
    static constexpr int maxItems = 4;
    QStringList build(Ref &) override { return {}; }
    bool toggleItem(const QString &id)
    {
        QStringList list = state();
        if (list.removeOne(id)) {
            setState(list);
            return true;
        }
        if (list.size() >= maxItems)
            return false;
        list.append(id);
        setState(list);
        return true;
    }
};

extern const NotifierProvider<ComparisonNotifier> comparisonProvider;

} // namespace lapidor
