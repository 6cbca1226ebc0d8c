#pragma once

#include "core/utils/json.h"

#include <QString>

namespace lapidor {

// The organisation's legal requisites as the server keeps them; read-only here. An absent
// value is the empty text.
struct OrgRequisites
{
    QString companyName;
    QString unp; // taxpayer number (УНП), exactly as sent
    QString bankName;
    QString account;
    // "ИП" for a sole trader, "ООО", "ЧУП"... for a company; empty when the server sends none.
    QString legalForm;

    // Nothing known: no tenant, or the server has nothing.
    static const OrgRequisites &empty();

    // From a JSON object, or from nothing (nullptr gives empty()). Each key must hold a text,
    // null or nothing; another type is a TypeError.
    static OrgRequisites fromMap(const Json *map);

    // Company name, bank and account are all empty; the taxpayer number does not count.
    bool isEmpty() const;
    // "<companyName> (УНП <unp>)", the name alone without a number, empty without a name.
    QString displayName() const;

    friend bool operator==(const OrgRequisites &, const OrgRequisites &) = default;
};

} // namespace lapidor
