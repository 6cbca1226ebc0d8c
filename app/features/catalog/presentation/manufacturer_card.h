#pragma once

#include "core/widgets/card.h"
#include "features/catalog/domain/catalog_manufacturer.h"

#include <QList>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QToolButton;

namespace lapidor {

class ProviderContainer;

// Who makes a product and how to reach them: name, ordering note, the date the contacts were
// checked and one row per distinct address, each with a button that opens it. Shows data only.
//
// Object names: "manufacturer-name", "manufacturer-note", "manufacturer-verified",
// "manufacturer-contact-<n>" and "manufacturer-open-<n>" for the rows.
class ManufacturerCard : public Card
{
    Q_OBJECT

public:
    ManufacturerCard(ProviderContainer &container, CatalogManufacturer manufacturer,
        QWidget *parent = nullptr);

    // The addresses of the rows, in order, without repeats.
    static QList<QUrl> contactAddresses(const CatalogManufacturer &manufacturer);
    // What a row shows: a whole https address, else only its path (number, e-mail).
    static QString contactText(const QUrl &address);

    QList<QUrl> contacts() const { return m_contacts; }

private:
    QCoro::Task<void> open(QUrl address);

    ProviderContainer &m_container;
    QList<QUrl> m_contacts;
};

} // namespace lapidor
