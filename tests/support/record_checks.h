#pragma once

// Checks shared by the tests of JSON records.

#include "core/utils/json.h"

#include <QtTest/QTest>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace lapidor::test {

// Another value of the same kind, still readable by the record: a date-time text becomes
// another date-time, another text gets a letter more, numbers grow by one, truth values flip,
// a list loses its first entry (or gains a text when empty), a nested object has its first
// entry altered, and null becomes a text.
Json alteredJsonValue(const Json &value);

// Every field takes part in equality and hash: changing any one key of `json` makes the record
// differ. The keys of `fixed` are left out (values that only a few texts may take, such as an
// enumeration's names, which the test alters itself).
template <typename Record>
void checkEveryFieldCounts(const Json &json, std::initializer_list<const char *> fixed = {})
{
    const Record record = Record::fromJson(json);
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (std::find_if(
                fixed.begin(), fixed.end(), [&](const char *key) { return it.key() == key; })
            != fixed.end()) {
            continue;
        }
        Json changed = json;
        changed[it.key()] = alteredJsonValue(it.value());
        const Record other = Record::fromJson(changed);
        QVERIFY2(!(other == record), it.key().c_str());
        QVERIFY2(qHash(other) != qHash(record), it.key().c_str());
    }
}

} // namespace lapidor::test
