/*
 * Supplies the gallery with the epitaph list screen in several states and with one epitaph page,
 * out of Russian sample texts held in memory. epitaphsGalleryScreens pairs names with closures,
 * and nothing is built until a closure is called. The list states go through galleryEpitaphScreen,
 * which turns its arguments into provider overrides and then creates the screen inside a
 * GalleryHost that owns those providers. The page state skips the providers and hands one sample
 * straight to EpitaphPage.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/providers/locale_provider.h"
#include "features/templates/data/epitaph_providers.h"
#include "features/templates/presentation/epitaph_page.h"
#include "features/templates/presentation/epitaph_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

namespace lapidor::test {

inline Json galleryEpitaph(const char *category, const char *text)
{
    return Json { { "category", category }, { "text", text }, { "lang", "ru" } };
}

inline QList<Json> galleryEpitaphs()
{
    // Positions matter: the verse at index 1 is picked by epitaphsGalleryScreens through mid(1, 1)
    // and at(1), so a new sample belongs after it. The last entry has a category but neither text
    // nor lang.
    return {
        galleryEpitaph("Маме", "Мамочка, родная, ты всегда в нашем сердце"),
        galleryEpitaph("Стихи",
            "Ушла ты тихо, без прощанья,\nИ в доме стало вдруг темней,\nНо свет твоей любви, "
            "сиянье\nХранится в памяти детей"),
        galleryEpitaph("Родителям",
            "Вы подарили нам жизнь и свет своих сердец. Вечная вам память, родные наши, мы "
            "помним каждый ваш день, каждое слово и каждую улыбку, и будем помнить, пока живём"),
        galleryEpitaph("Религиозные", "Со святыми упокой"),
        galleryEpitaph("Отцу", "Ты был опорой нашей семьи.\nПомним и гордимся"),
        Json { { "category", "Детям" } },
    };
}

inline QList<Json> galleryEpitaphCategories()
{
    QList<Json> categories;
    // These counts are set by hand and are not derived from galleryEpitaphs: "Стихи" says 8 while
    // the samples hold one verse.
    for (const auto &[name, count] :
        { std::pair { "Маме", 6 }, { "Отцу", 5 }, { "Родителям", 5 }, { "Супругам", 5 },
            { "Детям", 4 }, { "Религиозные", 6 }, { "Стихи", 8 }, { "Воинам", 3 } }) {
        categories.append(epitaphCategoryObject(QString::fromUtf8(name), count));
    }
    return categories;
}

// failure: both parts fail with that status (0: no data source at all).
inline std::unique_ptr<QWidget> galleryEpitaphScreen(QList<Json> epitaphs,
    std::optional<int> failure = std::nullopt, QLocale locale = QLocale(QLocale::Russian),
    std::optional<QString> category = std::nullopt)
{
    // The overrides are gathered first because GalleryHost takes them in its constructor, where
    // the container is made.
    std::vector<Override> overrides {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        localeProvider.overrideWith([locale] { return std::make_shared<LocaleNotifier>(locale); }),
    };
    // An empty optional does not equal 0, so the normal case falls through to the last branch. The
    // test for 0 has to come first, since an optional holding 0 also counts as true in the next
    // condition.
    if (failure == 0) {
        overrides.push_back(epitaphDatasourceProvider.overrideWithValue(nullptr));
    } else if (failure) {
        const int status = *failure;
        overrides.push_back(
            epitaphCategoriesProvider.overrideWith([status](Ref &) -> QCoro::Task<QList<Json>> {
                throw BackendApiException(status, QString());
                // Not reached, but the co_return makes the lambda a coroutine, so the exception is
                // kept in the task and appears when it is awaited, not at the call.
                co_return {};
            }));
        overrides.push_back(
            epitaphListProvider.overrideWith([status](Ref &) -> QCoro::Task<EpitaphListResult> {
                throw BackendApiException(status, QString());
                // Needed for the same reason as in the categories override above.
                co_return {};
            }));
    } else {
        overrides.push_back(
            epitaphCategoriesProvider.overrideWithValue(galleryEpitaphCategories()));
        overrides.push_back(epitaphListProvider.overrideWithValue(EpitaphListResult { epitaphs }));
    }
    auto host = std::make_unique<GalleryHost>(std::move(overrides));
    // The category is chosen before the screen exists, so the screen is constructed with the
    // selection in place.
    if (category)
        host->container->read(epitaphCategoryProvider.notifier())->select(category);
    host->hold(new EpitaphScreen(*host->container));
    return host;
}

inline std::unique_ptr<QWidget> galleryEpitaphPage(const Json &epitaph, QLocale locale)
{
    // The page gets its strings and its epitaph as arguments, so the host needs no overrides.
    auto host = std::make_unique<GalleryHost>();
    host->hold(new EpitaphPage(S::of(locale), epitaph));
    return host;
}

inline QList<GalleryScreen> epitaphsGalleryScreens()
{
    return {
        { QStringLiteral("epitaphs"), [] { return galleryEpitaphScreen(galleryEpitaphs()); } },
        { QStringLiteral("epitaphs-category-en"),
            [] {
                // mid(1, 1) leaves just the verse, so the list agrees with the selected "Стихи";
                // the texts stay Russian under the English locale.
                return galleryEpitaphScreen(galleryEpitaphs().mid(1, 1), std::nullopt,
                    QLocale(QLocale::English), QStringLiteral("Стихи"));
            } },
        { QStringLiteral("epitaphs-empty"), [] { return galleryEpitaphScreen({}); } },
        { QStringLiteral("epitaphs-error"), [] { return galleryEpitaphScreen({}, 503); } },
        { QStringLiteral("epitaphs-tenant-missing-nl"),
            [] { return galleryEpitaphScreen({}, 0, QLocale(QLocale::Dutch)); } },
        { QStringLiteral("epitaph-page"),
            [] { return galleryEpitaphPage(galleryEpitaphs().at(1), QLocale(QLocale::Russian)); } },
    };
}

} // namespace lapidor::test
