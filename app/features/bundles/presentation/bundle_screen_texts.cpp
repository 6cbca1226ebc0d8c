/*
 * Holds the price arithmetic, the failure wording and the translated texts that the bundle screens
 * share. The price functions rest on bundleDiscountActive, so the list card and the bundle's
 * screen agree on when a discount counts. Each "of" function asks S for one language at a time and
 * returns a struct of its own strings, which does not follow a later change of language. Prefixes
 * and suffixes carry their own spaces, because callers join them directly to a value.
 */
#include "features/bundles/presentation/bundle_screen_texts.h"

#include "core/widgets/user_error_text.h"
#include "features/bundles/domain/bundle_records.h"
#include "l10n/s.h"

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

QString wholeNumberText(double value)
{
    // NaN and the infinities have no integer value, and converting them to qint64 would be
    // undefined, so they read as "0".
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Beyond this a qint64 would overflow; nobody sells a bundle for that.
    constexpr double largest = 1e15;
    // Clamping has to come before the conversion, since a double outside the qint64 range cannot
    // be converted. std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    const auto whole = qint64(std::round(std::clamp(value, -largest, largest)));
    return QString::number(whole == 0 ? 0 : whole);
}

} // namespace

bool bundleDiscountActive(const CatalogBundle &bundle)
{
    // A missing, zero or negative percentage all mean no discount; the value is read only after
    // the optional is known to be set.
    return bundle.discountPercent && *bundle.discountPercent > 0;
}

double bundleEffectivePrice(const CatalogBundle &bundle)
{
    // The discounted price is taken as given, not computed from the percentage. With a total of
    // 1000, 10 percent and a discounted price of 900 the result is 900; with the percentage at 0
    // it is 1000, even if a discounted price is present.
    return bundleDiscountActive(bundle) && bundle.discountedPrice ? *bundle.discountedPrice
                                                                  : bundle.totalPrice;
}

double bundleLineTotal(const BundleLineItem &line)
{
    // A line without a discount counts as 0 percent. Three pieces at 200 with 10 percent off give
    // 3 × 200 × 0.9 = 540.
    return double(line.quantity) * line.unitPrice * (1.0 - line.discount.value_or(0.0) / 100.0);
}

QString bundlePercentText(double percent)
{
    return wholeNumberText(percent) + QLatin1Char('%');
}

QString bundleFailureText(const std::exception_ptr &error)
{
    // Rethrowing is how the type behind an exception_ptr can be examined. The pointer must not be
    // null, as std::rethrow_exception requires a real exception. The specific catch has to stand
    // before the catch-all, which passes the original pointer on.
    try {
        std::rethrow_exception(error);
    } catch (const BundlesTenantMissingException &e) {
        return e.toString();
    } catch (...) {
        return userErrorText(error);
    }
}

BundleListTexts BundleListTexts::of(const S &s)
{
    // The arguments of pick go in the order Russian, Dutch, English. Designated initialisers must
    // follow the order in which the struct declares its fields, so a new text belongs at the same
    // place in both.
    return {
        .title = s.pick(
            QStringLiteral("Комплекты"), QStringLiteral("Pakketten"), QStringLiteral("Bundles")),
        .searchHint = s.pick(QStringLiteral("Поиск комплектов..."),
            QStringLiteral("Pakketten zoeken..."), QStringLiteral("Search bundles...")),
        .clearSearch = s.pick(QStringLiteral("Очистить поиск"),
            QStringLiteral("Zoekopdracht wissen"), QStringLiteral("Clear search")),
        .refresh = s.pick(
            QStringLiteral("Обновить"), QStringLiteral("Vernieuwen"), QStringLiteral("Refresh")),
        .create = s.pick(QStringLiteral("Создать комплект"), QStringLiteral("Pakket maken"),
            QStringLiteral("Create bundle")),
        .loadErrorPrefix = s.pick(QStringLiteral("Ошибка загрузки: "), QStringLiteral("Laadfout: "),
            QStringLiteral("Load error: ")),
        .retry = s.pick(QStringLiteral("Повторить"), QStringLiteral("Opnieuw proberen"),
            QStringLiteral("Retry")),
        .nothingFound = s.pick(QStringLiteral("Ничего не найдено"),
            QStringLiteral("Niets gevonden"), QStringLiteral("Nothing found")),
        .nothingFoundHint
        = s.pick(QStringLiteral("Попробуйте изменить поиск или сбросьте фильтры."),
            QStringLiteral("Probeer een andere zoekopdracht of reset de filters."),
            QStringLiteral("Try a different search or reset the filters.")),
        .resetFilters = s.pick(QStringLiteral("Сбросить фильтры"),
            QStringLiteral("Filters resetten"), QStringLiteral("Reset filters")),
        .noBundles = s.pick(QStringLiteral("Пока нет комплектов"),
            QStringLiteral("Nog geen pakketten"), QStringLiteral("No bundles yet")),
        .noBundlesHint = s.pick(QStringLiteral("Создайте первый комплект, чтобы объединить услуги "
                                               "и товары в готовое предложение."),
            QStringLiteral("Maak je eerste pakket om diensten en producten te combineren tot een "
                           "kant-en-klaar aanbod."),
            QStringLiteral(
                "Create the first bundle to combine services and products into a ready-to-sell "
                "offer.")),
        .createFirst = s.pick(QStringLiteral("Создать первый комплект"),
            QStringLiteral("Eerste pakket maken"), QStringLiteral("Create first bundle")),
    };
}

BundleCardTexts BundleCardTexts::of(const S &s)
{
    // The words around the code and the item count are kept as separate pieces, so the card can
    // put its own values between them; the suffix is the same for every count.
    return {
        .codePrefix
        = s.pick(QStringLiteral("Код: "), QStringLiteral("Code: "), QStringLiteral("Code: ")),
        .itemsSuffix
        = s.pick(QStringLiteral(" позиций"), QStringLiteral(" items"), QStringLiteral(" items")),
        .inactive = s.pick(
            QStringLiteral("Неактивен"), QStringLiteral("Inactief"), QStringLiteral("Inactive")),
    };
}

QString BundleDetailTexts::linesHeading(int count)
{
    return QStringLiteral("Состав комплекта (") + QString::number(count)
        + QStringLiteral(" позиций)");
}

QString BundleDetailTexts::deleteFailure(const std::exception_ptr &error)
{
    // The error is rethrown inside bundleFailureText, so it must not be null here either.
    return QStringLiteral("Ошибка: ") + bundleFailureText(error);
}

QString BundleFormTexts::withDiscount(double percent) const
{
    // The number is rounded by the same function as the price badge, so 12.5 reads "13%" in both
    // places. English needs a word after the number and Russian does not, so a plain prefix would
    // not serve both.
    const QString shown = bundlePercentText(percent);
    return english ? QStringLiteral("With ") + shown + QStringLiteral(" discount:")
                   : QStringLiteral("Со скидкой ") + shown + QLatin1Char(':');
}

BundleFormTexts BundleFormTexts::of(const S &s)
{
    // Puts the Russian text in both the Russian and the Dutch slot, which is what gives Dutch
    // users a Russian form. fromUtf16 is called without a length, so the literals must end in a
    // null, as u"" literals do. The lambda refers to s and must not outlive this call.
    const auto pick = [&s](const char16_t *ru, const char16_t *en) {
        const QString russian = QString::fromUtf16(ru);
        return s.pick(russian, russian, QString::fromUtf16(en));
    };
    // The fields are assigned one by one, so a field that is added to the struct but not set here
    // stays an empty string and the compiler does not complain.
    BundleFormTexts t;
    // Finds out the language by letting pick choose between three tags. withDiscount can then
    // choose its word order later without needing S, and its choice matches the texts picked
    // below.
    t.english = s.pick(QStringLiteral("ru"), QStringLiteral("nl"), QStringLiteral("en"))
        == QLatin1String("en");
    t.titleNew = pick(u"Новый комплект", u"New bundle");
    t.titleEdit = pick(u"Редактирование комплекта", u"Edit bundle");
    t.codeLabel = pick(u"Код *", u"Code *");
    t.nameLabel = pick(u"Название *", u"Name *");
    t.nameHint = pick(u"Комплект Стандарт", u"Standard bundle");
    t.descriptionLabel = pick(u"Описание", u"Description");
    t.descriptionHint = pick(u"Описание комплекта...", u"Bundle description...");
    t.contents = pick(u"Состав комплекта", u"Bundle contents");
    t.add = pick(u"Добавить", u"Add");
    t.noLines = pick(
        u"Нет позиций. Нажмите \"Добавить\" для выбора.", u"No items. Tap \"Add\" to select.");
    t.total = pick(u"Сумма:", u"Total:");
    t.discountLabel = pick(u"Скидка на комплект (%)", u"Bundle discount (%)");
    t.tagsHeading = pick(u"Теги", u"Tags");
    t.tagField = pick(u"Добавить тег", u"Add tag");
    t.tagHint = pick(u"Введите тег и нажмите Enter", u"Enter a tag and press Enter");
    t.active = pick(u"Активен", u"Active");
    t.activeHint = pick(u"Неактивные комплекты не отображаются в каталоге",
        u"Inactive bundles are not shown in the catalog");
    t.create = pick(u"Создать", u"Create");
    t.save = pick(u"Сохранить", u"Save");
    t.needLine = pick(u"Добавьте хотя бы одну позицию, чтобы сохранить комплект",
        u"Add at least one item to save the bundle");
    t.enterCode = pick(u"Введите код", u"Enter code");
    t.enterName = pick(u"Введите название", u"Enter name");
    t.discountRange = pick(u"Введите значение от 0 до 100", u"Enter a value between 0 and 100");
    t.merged = pick(u"Позиция уже в комплекте — количество увеличено",
        u"Item is already in the bundle — quantity increased");
    t.linesLocked = pick(
        u"Состав сохранённого комплекта не меняется — создайте новый комплект с нужными позициями",
        u"The contents of a saved bundle cannot be changed — create a new bundle with the items "
        u"you need");
    t.quantity = pick(u"Количество", u"Quantity");
    t.lineDiscount = pick(u"Скидка (%)", u"Discount (%)");
    t.cancel = pick(u"Отмена", u"Cancel");
    t.edit = pick(u"Изменить", u"Edit");
    t.remove = pick(u"Удалить", u"Remove");
    t.leaveTitle = pick(u"Выйти без сохранения?", u"Leave without saving?");
    t.leaveText = pick(u"Изменения в наборе не сохранены и будут потеряны.",
        u"Your bundle changes are not saved and will be lost.");
    t.stay = pick(u"Остаться", u"Stay");
    t.leave = pick(u"Выйти без сохранения", u"Leave without saving");
    t.created = pick(u"Комплект создан", u"Bundle created");
    t.updated = pick(u"Комплект обновлен", u"Bundle updated");
    t.loadErrorPrefix = pick(u"Ошибка загрузки: ", u"Load error: ");
    t.errorPrefix = pick(u"Ошибка: ", u"Error: ");
    t.sheetTitle = pick(u"Добавить позицию", u"Add item");
    t.search = pick(u"Поиск...", u"Search...");
    t.clear = pick(u"Очистить", u"Clear");
    t.products = pick(u"Товары", u"Products");
    t.services = pick(u"Услуги", u"Services");
    t.noProducts = pick(u"Нет товаров", u"No products");
    t.noServices = pick(u"Нет услуг", u"No services");
    return t;
}

} // namespace lapidor
