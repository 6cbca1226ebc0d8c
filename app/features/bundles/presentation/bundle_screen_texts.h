#pragma once

#include <QString>

#include <exception>

namespace lapidor {

class S;
struct BundleLineItem;
struct CatalogBundle;

// The bundle discount applies when discountPercent is above 0.
bool bundleDiscountActive(const CatalogBundle &bundle);
// discountedPrice while the discount applies and it is known, else totalPrice.
double bundleEffectivePrice(const CatalogBundle &bundle);
// quantity × unitPrice × (1 − discount / 100), unrounded.
double bundleLineTotal(const BundleLineItem &line);

// A percentage rounded to whole, halves away from zero: 10.4 → "10%". (Money on the bundle
// screens is in whole roubles: formatMoneyWhole.)
QString bundlePercentText(double percent);

// What the bundle screens say about a failure: the missing organisation by its own text, the
// rest through the common error text (the detail goes to the log).
QString bundleFailureText(const std::exception_ptr &error);

// The bundle list, in the language of the given texts.
struct BundleListTexts
{
    QString title;
    QString searchHint;
    QString clearSearch;
    QString refresh;
    QString create;
    QString loadErrorPrefix;
    QString retry;
    QString nothingFound;
    QString nothingFoundHint;
    QString resetFilters;
    QString noBundles;
    QString noBundlesHint;
    QString createFirst;

    static BundleListTexts of(const S &s);
};

// One card of the list.
struct BundleCardTexts
{
    QString codePrefix; // "Код: "
    QString itemsSuffix; // " позиций"
    QString inactive;

    static BundleCardTexts of(const S &s);
};

// The bundle's own screen and its delete dialog, Russian in every language.
struct BundleDetailTexts
{
    QString title = QStringLiteral("Детали комплекта");
    QString loadErrorPrefix = QStringLiteral("Ошибка загрузки: ");
    QString retry = QStringLiteral("Повторить");
    QString actions = QStringLiteral("Действия");
    QString edit = QStringLiteral("Редактировать");
    QString remove = QStringLiteral("Удалить");
    QString codePrefix = QStringLiteral("Код: ");
    QString active = QStringLiteral("Активен");
    QString inactive = QStringLiteral("Неактивен");
    QString noLines = QStringLiteral("Нет позиций в комплекте");
    QString description = QStringLiteral("Описание");
    QString tags = QStringLiteral("Теги");
    QString pictures = QStringLiteral("Фотографии комплекта");
    QString columnType = QStringLiteral("Тип");
    QString columnName = QStringLiteral("Наименование");
    QString columnQuantity = QStringLiteral("Кол-во");
    QString columnPrice = QStringLiteral("Цена");
    QString columnDiscount = QStringLiteral("Скидка");
    QString columnTotal = QStringLiteral("Итого");
    QString totalRow = QStringLiteral("ИТОГО");
    QString product = QStringLiteral("Товар");
    QString service = QStringLiteral("Услуга");
    QString deleteTitle = QStringLiteral("Удалить комплект?");
    QString deleteText
        = QStringLiteral("Комплект будет деактивирован и не будет отображаться в каталоге.");
    QString cancel = QStringLiteral("Отмена");
    QString deleted = QStringLiteral("Комплект удален");

    // "Состав комплекта (3 позиций)"
    static QString linesHeading(int count);
    // "Ошибка: " and what a person reads about the failure.
    static QString deleteFailure(const std::exception_ptr &error);
};

// The texts of the bundle form, its line dialog and its add-line sheet: Russian for the
// Russian and Dutch locales, English otherwise.
struct BundleFormTexts
{
    QString titleNew;
    QString titleEdit;
    QString codeLabel;
    QString nameLabel;
    QString nameHint;
    QString descriptionLabel;
    QString descriptionHint;
    QString contents;
    QString add;
    QString noLines;
    QString total;
    QString discountLabel;
    QString tagsHeading;
    QString tagField;
    QString tagHint;
    QString active;
    QString activeHint;
    QString create;
    QString save;
    QString needLine;
    QString enterCode;
    QString enterName;
    QString discountRange;
    QString merged;
    QString linesLocked;
    QString quantity;
    QString lineDiscount;
    QString cancel;
    QString edit;
    QString remove;
    QString leaveTitle;
    QString leaveText;
    QString stay;
    QString leave;
    QString created;
    QString updated;
    QString loadErrorPrefix;
    QString errorPrefix;
    QString sheetTitle;
    QString search;
    QString clear;
    QString products;
    QString services;
    QString noProducts;
    QString noServices;
    bool english = false;

    // "Со скидкой 10%:", the percentage rounded.
    QString withDiscount(double percent) const;

    static BundleFormTexts of(const S &s);
};

// Shown in every language: the price of a product without one.
inline const QString bundleNoPriceSuffix = QStringLiteral(" | Цена по запросу");
inline const QString bundleNoPriceTooltip
    = QStringLiteral("У позиции нет цены в каталоге — задайте её в карточке товара");

} // namespace lapidor
