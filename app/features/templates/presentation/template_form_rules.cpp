/*
 * Checks what was typed into the template form and converts it to the data that is sent, using no
 * widget and keeping no state between calls. The error functions judge one field each, and the two
 * builders convert the whole form, one for creating and one for editing. Checks and builders trim
 * alike and share one number parser, but the builders do not check again, so the checks have to
 * come first.
 */
#include "features/templates/presentation/template_form_rules.h"

#include <QRegularExpression>
#include <QUrl>

namespace lapidor {

namespace {

std::optional<QString> noneWhenEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Accepts an optional sign and ASCII digits: "+7" gives 7 and "-3" gives -3, while "1.5" and "1
// 000" give none. A number too large for 64 bits matches the pattern but fails in the conversion
// and gives none as well.
std::optional<qint64> wholeNumber(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!digits.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    // A leading "+" is not read by toLongLong.
    const qint64 value
        = (trimmed.startsWith(QLatin1Char('+')) ? trimmed.mid(1) : trimmed).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// A missing text or address becomes an empty string, which the builders turn back into none. The
// active flag is not carried over, as the form has no field for it.
TemplateFormValues TemplateFormValues::of(const EngravingTemplate &stored)
{
    TemplateFormValues values;
    values.name = stored.name;
    values.text = stored.text.value_or(QString());
    values.imageUrl = stored.imageUrl.value_or(QString());
    values.sortOrder = QString::number(stored.sortOrder);
    values.category = stored.category;
    values.popular = stored.popular;
    values.tags = stored.tags;
    return values;
}

std::optional<QString> templateNameError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Введите название");
    return std::nullopt;
}

std::optional<QString> templateTextError(const QString &text)
{
    // Exactly 500 passes. The size counts UTF-16 units, so a character outside the basic plane,
    // such as most emoji, counts as two.
    if (text.trimmed().size() > templateTextLimit)
        return QStringLiteral("Текст не должен превышать 500 символов");
    return std::nullopt;
}

std::optional<QString> templateImageUrlError(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.isRelative()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty()) {
        return std::nullopt;
    }
    return QStringLiteral("Укажите корректный http(s)-адрес");
}

std::optional<QString> templateSortOrderError(const QString &text)
{
    // An empty field passes because templateSortOrderValue reads it as 0.
    if (text.trimmed().isEmpty() || wholeNumber(text))
        return std::nullopt;
    return QStringLiteral("Введите целое число");
}

qint64 templateSortOrderValue(const QString &text)
{
    return wholeNumber(text).value_or(0);
}

CreateEngravingTemplateDto templateCreateDto(const TemplateFormValues &values)
{
    CreateEngravingTemplateDto dto;
    dto.category = values.category;
    dto.name = values.name.trimmed();
    dto.text = noneWhenEmpty(values.text);
    dto.imageUrl = noneWhenEmpty(values.imageUrl);
    dto.tags = values.tags;
    dto.popular = values.popular;
    dto.sortOrder = templateSortOrderValue(values.sortOrder);
    dto.active = true;
    return dto;
}

Json templateChangeMap(const TemplateFormValues &values)
{
    Json tags = Json::array();
    for (const QString &tag : values.tags)
        tags.push_back(tag);
    // An emptied text or address keeps its key with no value, so an edit can clear what was
    // stored.
    return Json { { "category", templateCategoryName(values.category) },
        { "name", values.name.trimmed() }, { "text", noneWhenEmpty(values.text) },
        { "imageUrl", noneWhenEmpty(values.imageUrl) }, { "tags", std::move(tags) },
        { "popular", values.popular }, { "sortOrder", templateSortOrderValue(values.sortOrder) } };
}

} // namespace lapidor
