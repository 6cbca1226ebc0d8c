/*
 * Compares and hashes whole records through a field list that visits their members one by one.
 * Overloads single out reals and optional reals, and other types fall through to their own == and
 * fieldHash. The two halves must change together, since records that compare equal have to hash
 * alike.
 */
#pragma once

// Equality and hashing of the bundle and template records: like the catalogue's, except that
// any two NaN reals are equal whatever their bits.

#include "features/catalog/domain/catalog_record_fields.h"

#include <cmath>

namespace lapidor::record_values {

inline bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

inline bool sameValue(const std::optional<double> &a, const std::optional<double> &b)
{
    return a && b ? sameValue(*a, *b) : !a && !b;
}

template <typename T> bool sameValue(const T &a, const T &b)
{
    return a == b;
}

inline size_t valueHash(double value)
{
    // NaN takes one fixed hash because sameValue treats NaNs as equal, whatever their bits.
    return std::isnan(value) ? size_t(0x4e614e) : catalog::detail::realHash(value);
}

inline size_t valueHash(const std::optional<double> &value)
{
    return value ? valueHash(*value) : size_t(0x6e6f6e65);
}

template <typename T> size_t valueHash(const T &value)
{
    using catalog::detail::fieldHash;
    // The unqualified call lets argument-dependent lookup add a fieldHash declared beside the
    // value's own type.
    return fieldHash(value);
}

template <typename Record, typename Fields>
bool valuesEqual(const Record &a, const Record &b, Fields fields)
{
    bool equal = true;
    // After the first difference the remaining fields are still visited, but no longer compared.
    fields([&](const char *, catalog::detail::Presence, const auto &x,
               const auto &y) { equal = equal && sameValue(x, y); },
        a, b);
    return equal;
}

template <typename Record, typename Fields>
size_t valuesHash(const Record &record, size_t seed, Fields fields)
{
    fields([&](const char *, catalog::detail::Presence,
               const auto &x) { seed = catalog::detail::combineHash(seed, valueHash(x)); },
        record);
    return seed;
}

} // namespace lapidor::record_values
