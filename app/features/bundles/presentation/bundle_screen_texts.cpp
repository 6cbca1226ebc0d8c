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
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Beyond this a qint64 would overflow; nobody sells a bundle for that.
    constexpr double largest = 1e15;
    const auto whole = qint64(std::round(std::clamp(value, -largest, largest)));
    return QString::number(whole == 0 ? 0 : whole);
}

} // namespace

bool bundleDiscountActive(const CatalogBundle &bundle)
{
    return bundle.discountPercent && *bundle.discountPercent > 0;
}

double bundleEffectivePrice(const CatalogBundle &bundle)
{
    return bundleDiscountActive(bundle) && bundle.discountedPrice ? *bundle.discountedPrice
                                                                  : bundle.totalPrice;
}

double bundleLineTotal(const BundleLineItem &line)
{
    return double(line.quantity) * line.unitPrice * (1.0 - line.discount.value_or(0.0) / 100.0);
}

QString bundleRoublesText(double amount)
{
    return wholeNumberText(amount) + QStringLiteral(" ₽");
}

QString bundlePercentText(double percent)
{
    return wholeNumberText(percent) + QLatin1Char('%');
}

QString bundleFailureText(const std::exception_ptr &error)
{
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
    return QStringLiteral("Ошибка: ") + bundleFailureText(error);
}

} // namespace lapidor
