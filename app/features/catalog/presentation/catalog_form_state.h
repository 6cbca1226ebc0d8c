#pragma once

// The values of the catalogue item form and what is derived from them: the defaults, the
// values of a loaded item, the change check against a snapshot, and the saved payload. Pure
// functions, so the rules are tested without the screen.

#include "core/utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

struct CatalogItem;
struct CreateCatalogItemDto;

// The 24 text fields, in the order the change check walks them.
enum class CatalogFormText {
    Code,
    Name,
    Description,
    BasePrice,
    CostPrice,
    MinStep,
    VatRate,
    StoneName,
    StoneColor,
    Weight,
    ProductionDays,
    WarrantyYears,
    PriceFrom,
    PriceTo,
    ProductFamily,
    StelaW,
    StelaH,
    StelaD,
    TumbaW,
    TumbaH,
    TumbaD,
    TsvetnikW,
    TsvetnikH,
    TsvetnikD,
};
inline constexpr int catalogFormTextCount = 24;

// The keys of `dimensions`, in the order of the nine dimension fields.
extern const char *const catalogDimensionKeys[9];

enum class CatalogAvailabilityChoice { Unknown, InStock, OnOrder };

struct CatalogFormValues
{
    QStringList texts; // catalogFormTextCount entries, indexed by CatalogFormText
    std::optional<QString> group;
    QString uom = QStringLiteral("pcs");
    std::optional<QString> material;
    bool active = true;
    bool inStock = true;
    QStringList images;
    QStringList tags;
    QStringList components;
    Json attributes = Json::object();

    QString text(CatalogFormText field) const { return texts.value(int(field)); }
    void setText(CatalogFormText field, const QString &text) { texts[int(field)] = text; }
};

// A new item: minimum step "1.0", VAT "21.0", unit "pcs", active and in stock.
CatalogFormValues defaultCatalogFormValues();

// The form filled from a loaded item. Without a dimensions map the dimension texts of
// `current` stay.
CatalogFormValues catalogFormValuesFrom(const CatalogItem &item, const CatalogFormValues &current);

// Whether `now` differs from the snapshot the form started from. Attribute values compare by
// value, the material norms as norms.
bool isCatalogFormDirty(const CatalogFormValues &snapshot, const CatalogFormValues &now);

// The availability the choice shows, and the values after picking one.
CatalogAvailabilityChoice availabilityChoiceOf(const CatalogFormValues &values);
void applyAvailabilityChoice(CatalogFormValues &values, CatalogAvailabilityChoice choice);
bool priceUnknownOf(const CatalogFormValues &values);
void applyPriceUnknown(CatalogFormValues &values, bool unknown);

// The attributes editor sees neither the cost price nor the material norms: their own controls
// own them, and they come back unchanged with every map the editor reports.
Json attributesForEditor(const Json &attributes);
void applyEditorAttributes(CatalogFormValues &values, const Json &editorAttributes);

// The dimensions whose fields read as numbers, or none when no field does.
std::optional<Json> buildDimensions(const CatalogFormValues &values);

// The item as saved. The cost price field (hidden, yet loaded, for non-owners) sets or drops
// "costPrice", so a stored cost price survives a save by someone who cannot see it.
CreateCatalogItemDto catalogSavePayload(const CatalogFormValues &values);
// The change of an existing item: all 24 keys, cleared ones as null so they clear on the item.
Json catalogChangeMap(const CatalogFormValues &values);

// The unsaved uploads after an upload answer, and after a photo was deleted on the server.
void noteUploadedMedia(QStringList &uploads, const Json &answer);
void noteRemovedMedia(QStringList &uploads, const QString &mediaId);

// "Выйти без сохранения?"'s text for n unsaved uploads.
QString leaveQuestionText(qsizetype uploads);

} // namespace lapidor
