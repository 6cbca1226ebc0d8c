#pragma once

#include "core/utils/json.h"
#include "features/templates/domain/template_records.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lapidor {

// The most characters the text field takes.
inline constexpr int templateTextLimit = 500;

// What the template form holds, as typed; the snapshot of unsaved changes is one of these.
struct TemplateFormValues
{
    QString name;
    QString text;
    QString imageUrl;
    QString sortOrder = QStringLiteral("0");
    TemplateCategory category = TemplateCategory::epitaph;
    bool popular = false;
    QStringList tags;

    // The values of a stored template, for editing.
    static TemplateFormValues of(const EngravingTemplate &stored);

    friend bool operator==(const TemplateFormValues &, const TemplateFormValues &) = default;
};

// The fields' refusals, none when the text passes.
std::optional<QString> templateNameError(const QString &text);
std::optional<QString> templateTextError(const QString &text);
std::optional<QString> templateImageUrlError(const QString &text);
std::optional<QString> templateSortOrderError(const QString &text);

// The sort order typed, 0 when it is empty or no whole number.
qint64 templateSortOrderValue(const QString &text);

// A new template from the form: trimmed texts, none for an empty text or address, active.
CreateEngravingTemplateDto templateCreateDto(const TemplateFormValues &values);
// The change map of an edit: category (wire form), name, text, imageUrl, tags, popular,
// sortOrder, always all seven; never `active`, so editing keeps the template's state.
Json templateChangeMap(const TemplateFormValues &values);

} // namespace lapidor
