/*
 * Shows the page and the form of one deceased person, with the record, the locale, the clock and
 * the visit picker all fixed by overrides. Both page functions take their host from
 * deceasedGalleryHost, build the screen on its container and router, and wait a set time for the
 * record to arrive. The locale is a parameter so that the same page can be drawn in Russian and in
 * Dutch.
 */
#pragma once

#include "core/app/feature_entries.h"
#include "core/providers/locale_provider.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/presentation/deceased_detail_screen.h"
#include "features/customers/presentation/deceased_form_screen.h"
#include "gallery/gallery_screens.h"
#include "support/widget_helpers.h"

namespace lapidor::test {

// Goes through fromJson, so the demo record is read the way JSON data is. The two life dates have
// no time zone, while the created and updated times end in Z for UTC.
inline QCoro::Task<Deceased> galleryDeceasedRecord()
{
    co_return Deceased::fromJson(Json { { "id", "d-1" }, { "customerId", "c-1" },
        { "fullName", "Ковалёв Николай Степанович" }, { "birthDate", "1938-04-12T00:00:00.000" },
        { "deathDate", "2019-11-03T00:00:00.000" }, { "cemetery", "Северное кладбище, г. Минск" },
        { "section", "42" }, { "row", "7" }, { "place", "15" }, { "plotAccountNumber", "СК-2019-0457" },
        { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } });
}

inline QCoro::Task<std::optional<BurialPlace>> galleryNoVisit()
{
    // The answer of a picker that was closed without a choice.
    co_return std::nullopt;
}

// A host whose record is always the demo one; the visit picker is there so its button shows.
inline std::unique_ptr<GalleryHost> deceasedGalleryHost(const QLocale &locale)
{
    auto entries = std::make_shared<FeatureEntries>();
    // Only its presence matters for the picture. If it is called, it answers at once with no
    // place, so nothing changes.
    entries->visitPlacePicker
        = [](QWidget *, ProviderContainer &, std::optional<QString>, BurialPlace) { return galleryNoVisit(); };
    // The locale is captured by value, as the notifier may be made after this function has
    // returned. The id passed to the record's provider is ignored, so every id leads to the same
    // person.
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        localeProvider.overrideWith([locale] { return std::make_shared<LocaleNotifier>(locale); }),
        featureEntriesProvider.overrideWithValue(std::shared_ptr<const FeatureEntries>(entries)),
        deceasedProvider.overrideWith([](const QString &) {
            return FutureProvider<Deceased>::Builder([](Ref &) { return galleryDeceasedRecord(); });
        }),
    });
}

inline std::unique_ptr<QWidget> galleryDeceasedDetail(const QLocale &locale)
{
    auto host = deceasedGalleryHost(locale);
    host->hold(new DeceasedDetailScreen(*host->container, *host->router, QStringLiteral("d-1")));
    // Never satisfied, so it runs to its limit and the page is past loading when the host is
    // returned.
    waitUntil([] { return false; }, 100);
    return host;
}

// With an id the form gets no customer; without one it gets the customer c-1, to whom the new
// record would belong. So exactly one of the two is passed.
inline std::unique_ptr<QWidget> galleryDeceasedForm(std::optional<QString> id)
{
    auto host = deceasedGalleryHost(QLocale(QLocale::Russian));
    host->hold(new DeceasedFormScreen(*host->container, *host->router, id,
        id ? std::nullopt : std::optional<QString>(QStringLiteral("c-1"))));
    waitUntil([] { return false; }, 100);
    return host;
}

inline QList<GalleryScreen> deceasedGalleryScreens()
{
    // The last entry passes an empty string, which is still a value in the optional. The form
    // therefore gets an id, though an empty one, and no customer, unlike the create entry with its
    // nullopt.
    return {
        { QStringLiteral("deceased-detail"), [] { return galleryDeceasedDetail(QLocale(QLocale::Russian)); } },
        { QStringLiteral("deceased-detail-nl"), [] { return galleryDeceasedDetail(QLocale(QLocale::Dutch)); } },
        { QStringLiteral("deceased-form-create"), [] { return galleryDeceasedForm(std::nullopt); } },
        { QStringLiteral("deceased-form-edit"), [] { return galleryDeceasedForm(QStringLiteral("d-1")); } },
        { QStringLiteral("deceased-form-invalid-id"), [] { return galleryDeceasedForm(QString()); } },
    };
}

} // namespace lapidor::test
