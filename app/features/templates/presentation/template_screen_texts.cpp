/*
 * Maps template categories to icon names and puts a Russian prefix before the readable text of a
 * failure, for loading and for other actions.
 */
#include "features/templates/presentation/template_screen_texts.h"

#include "core/widgets/user_error_text.h"

namespace lapidor {

QString templateCategoryIcon(TemplateCategory category)
{
    // Without a default case, compilers can warn when a new category is not handled here.
    switch (category) {
    case TemplateCategory::epitaph:
        return QStringLiteral("format_quote");
    case TemplateCategory::ornament:
        // The icon font spells it so.
        return QStringLiteral("flourescent");
    case TemplateCategory::frame:
        return QStringLiteral("crop_square");
    case TemplateCategory::cross:
        return QStringLiteral("add_box");
    case TemplateCategory::flowers:
        return QStringLiteral("local_florist");
    case TemplateCategory::portrait:
        return QStringLiteral("portrait");
    }
    // Reached only by a value outside the cases above, which still gets an icon.
    return QStringLiteral("text_fields");
}

QString templateLoadFailureText(const std::exception_ptr &error)
{
    return QStringLiteral("Ошибка загрузки: ") + userErrorText(error);
}

QString templateActionFailureText(const std::exception_ptr &error)
{
    return QStringLiteral("Ошибка: ") + userErrorText(error);
}

} // namespace lapidor
