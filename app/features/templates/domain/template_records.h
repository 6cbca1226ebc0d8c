#pragma once

// The values that the engraving template feature passes between its data layer and its
// screens, with the JSON form in which templates are cached and creations are queued.

#include "core/utils/date_time.h"
#include "core/utils/json.h"
#include "features/catalog/domain/catalog_record_fields.h"

#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

namespace lapidor {

enum class TemplateCategory { epitaph, ornament, frame, cross, flowers, portrait };
// The order of every list of categories (filter chips, the form's choice).
inline constexpr std::array<TemplateCategory, 6> allTemplateCategories { TemplateCategory::epitaph,
    TemplateCategory::ornament, TemplateCategory::frame, TemplateCategory::cross,
    TemplateCategory::flowers, TemplateCategory::portrait };

// The wire and stored form ("flowers"), the Russian label ("Цветы"), the text form
// ("TemplateCategory.flowers").
QString templateCategoryName(TemplateCategory category);
QString templateCategoryLabel(TemplateCategory category);
QString toString(TemplateCategory category);
// Exact, case-sensitive match of a wire form.
std::optional<TemplateCategory> templateCategoryFromName(const QString &name);

// Field operations of the category for the record visitors; an unknown or missing wire form
// fails reading with TypeError.
void readField(const Json &object, std::string_view key, catalog::detail::Presence presence,
    TemplateCategory &field);
Json writeField(TemplateCategory value);
QString fieldText(TemplateCategory value);
size_t fieldHash(TemplateCategory value);

// An epitaph text or a motif, stored with every key written (none as null).
struct EngravingTemplate
{
    QString id; // server id, or a UUID v4 when made offline
    TemplateCategory category = TemplateCategory::epitaph;
    QString name;
    std::optional<QString> text;
    std::optional<QString> imageUrl;
    QStringList tags;
    bool popular = false;
    qint64 sortOrder = 0;
    bool active = true;
    bool deleted = false;
    DateTime createdAt;
    DateTime updatedAt;

    // TypeError or FormatException when a required key is missing or malformed.
    static EngravingTemplate fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(const EngravingTemplate &a, const EngravingTemplate &b);
};

size_t qHash(const EngravingTemplate &engravingTemplate, size_t seed = 0);

// The input of a new template, and the payload of a queued creation.
struct CreateEngravingTemplateDto
{
    TemplateCategory category = TemplateCategory::epitaph;
    QString name;
    std::optional<QString> text;
    std::optional<QString> imageUrl;
    QStringList tags;
    bool popular = false;
    qint64 sortOrder = 0;
    bool active = true;

    static CreateEngravingTemplateDto fromJson(const Json &json);
    Json toJson() const;
    QString toString() const;

    friend bool operator==(
        const CreateEngravingTemplateDto &a, const CreateEngravingTemplateDto &b);
};

size_t qHash(const CreateEngravingTemplateDto &dto, size_t seed = 0);

// The filters of the template library. Deliberately without equality: every change of the
// notifier's state counts as a change.
struct TemplateFilters
{
    std::optional<TemplateCategory> category; // none = every category
    std::optional<QString> search;
    bool active = true; // always true

    // Each given function yields its field's new value, which may be none; active stays true.
    TemplateFilters copyWith(std::function<std::optional<TemplateCategory>()> categoryOrNull = {},
        std::function<std::optional<QString>()> searchOrNull = {}) const;
};

// Raised by the template data providers when their organisation flag says they must not load.
class TemplatesTenantMissingException : public std::exception
{
public:
    const char *what() const noexcept override;
    QString toString() const;
};

} // namespace lapidor
