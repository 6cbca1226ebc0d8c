#pragma once

#include "core/widgets/expansion_card.h"
#include "features/catalog/domain/supplier_catalog_preview.h"

namespace lapidor {

// One supplier drawing: its name and whether the drawing itself names the maker; opened, the
// preview picture, the reservations, the overall size, the parts, the notes and the source
// files as selectable text. The opened part is built on the first opening. Reference only.
//
// Object names: "drawing-card-<sourceId>" on the card; in the body "drawing-overall",
// "drawing-components-heading", "drawing-component-<n>", "drawing-note-<n>" and
// "drawing-source-<n>".
class SupplierDrawingCard : public ExpansionCard
{
    Q_OBJECT

public:
    explicit SupplierDrawingCard(const SupplierDrawingPreview &drawing, QWidget *parent = nullptr);

    const QString &sourceId() const { return m_sourceId; }

    // The line under the name.
    static QString confirmationText(bool manufacturerConfirmed);
    // One part's paragraph: name, quantity, dimensions and page on three lines.
    static QString componentText(const SupplierComponentPreview &component);

private:
    QString m_sourceId;
};

} // namespace lapidor
