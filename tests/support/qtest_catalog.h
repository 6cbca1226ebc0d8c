#pragma once

// Readable QCOMPARE failures for the catalogue's state values.

#include "features/catalog/domain/catalog_filters.h"
#include "features/catalog/domain/catalog_nav.h"

#include <QtTest/QTest>

namespace lapidor {

inline char *toString(const CatalogFilters &filters)
{
    return qstrdup(filters.toString().toUtf8().constData());
}

inline char *toString(const CatalogNav &nav)
{
    return qstrdup(nav.toString().toUtf8().constData());
}

} // namespace lapidor
