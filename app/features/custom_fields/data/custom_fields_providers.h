#pragma once

#include "core/state/providers.h"
#include "features/custom_fields/data/custom_fields_store.h"

#include <memory>

namespace lapidor {

// The record whose values or log a provider holds.
struct CustomRecordKey
{
    CustomFieldEntity entity = CustomFieldEntity::customer;
    QString recordId;

    friend bool operator<(const CustomRecordKey &a, const CustomRecordKey &b)
    {
        if (a.entity != b.entity)
            return a.entity < b.entity;
        return a.recordId < b.recordId;
    }
    friend bool operator==(const CustomRecordKey &, const CustomRecordKey &) = default;
};

// None while nobody is signed in; a new store whenever the REST client is rebuilt. Rebuilt only
// when someone signs in or out, not on other session changes.
extern const Provider<std::shared_ptr<CustomFieldsStore>> customFieldsStoreProvider;

// All definitions; empty, without a request, when signed out.
extern const FutureProvider<QList<CustomField>> customFieldsProvider;

// The values of one record; empty when signed out.
extern const ProviderFamily<FutureProvider<CustomValues>, CustomRecordKey> customValuesProvider;

// The change log of one record; empty when signed out.
extern const ProviderFamily<FutureProvider<QList<CustomValueChange>>, CustomRecordKey>
    customValuesLogProvider;

} // namespace lapidor
