/*
 * Builds the gallery pictures of the template library, the detail page and the form from fixed
 * templates instead of server replies. The entries at the end call one of three builders; each
 * starts from the shared overrides, replaces the provider its page reads with a coroutine that
 * returns fixed data or throws an API error, and puts the page into a GalleryHost made from them.
 * The overrides have to be complete before the host is made, because they are moved into it. The
 * refused form and the delete question are set up after a wait for the page.
 */
#pragma once

#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_provider.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/network_image.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/presentation/engraving_templates_screen.h"
#include "features/templates/presentation/template_delete_dialog.h"
#include "features/templates/presentation/template_detail_screen.h"
#include "features/templates/presentation/template_form_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QDir>
#include <QToolButton>

namespace lapidor::test {

// Both timestamps get the same fixed UTC moment, so the pictures do not change with the day they
// are made on. Text and image address are optional: the samples below have one, the other or
// neither.
inline EngravingTemplate galleryTemplate(const char *id, TemplateCategory category,
    const QString &name, std::optional<QString> text, std::optional<QString> imageUrl, bool popular,
    qint64 sortOrder, bool active = true)
{
    EngravingTemplate made;
    made.id = QString::fromLatin1(id);
    made.category = category;
    made.name = name;
    made.text = std::move(text);
    made.imageUrl = std::move(imageUrl);
    made.popular = popular;
    made.sortOrder = sortOrder;
    made.active = active;
    made.createdAt = DateTime::utc(2026, 1, 10, 9);
    made.updatedAt = made.createdAt;
    return made;
}

// Position matters here: the card sample is the first template and the motif picture uses the one
// at index 1, so a new template belongs at the end. The set covers a text of several lines, a long
// name, a template with neither text nor image, a very short text and an inactive template (t6).
// The image address uses the reserved "invalid" domain, which never resolves.
inline QList<EngravingTemplate> galleryTemplates()
{
    return {
        galleryTemplate("t1", TemplateCategory::epitaph, QStringLiteral("Помним, любим, скорбим"),
            QStringLiteral("Ты навсегда в наших сердцах.\nСветлая память о тебе\nживёт в каждом "
                           "из нас,\nкто тебя знал и любил.\nСпи спокойно, родной."),
            std::nullopt, true, 1),
        galleryTemplate("t2", TemplateCategory::ornament,
            QStringLiteral("Виноградная лоза с листьями по периметру стелы, двойная"), std::nullopt,
            QStringLiteral("https://media.invalid/vine.png"), false, 2),
        galleryTemplate("t3", TemplateCategory::cross, QStringLiteral("Крест православный"),
            std::nullopt, std::nullopt, true, 3),
        galleryTemplate("t4", TemplateCategory::flowers, QStringLiteral("Розы"), std::nullopt,
            std::nullopt, false, 4),
        galleryTemplate("t5", TemplateCategory::epitaph, QStringLiteral("Короткая"),
            QStringLiteral("Вечная память"), std::nullopt, false, 5),
        galleryTemplate("t6", TemplateCategory::frame, QStringLiteral("Рамка овальная"),
            std::nullopt, std::nullopt, false, 6, false),
    };
}

// Returned by value, so each caller can append its own data override before handing the list to a
// host. The image cache is a fixed folder under the system's temporary directory, shared by these
// pages and kept between runs.
inline std::vector<Override> galleryTemplateOverrides()
{
    return {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        secureStorageProvider.overrideWithValue(std::make_shared<FakeSecureStore>()),
        networkImageCacheDirProvider.overrideWithValue(
            QDir::temp().filePath(QStringLiteral("lapidor-gallery-images"))),
    };
}

// failure: the list fails with that status; search: the filter's search text.
inline std::unique_ptr<QWidget> galleryTemplateLibrary(QList<EngravingTemplate> templates,
    std::optional<int> failure = std::nullopt, std::optional<QString> search = std::nullopt)
{
    std::vector<Override> overrides = galleryTemplateOverrides();
    overrides.push_back(templatesProvider.overrideWith(
        [templates, failure](Ref &) -> QCoro::Task<QList<EngravingTemplate>> {
            // The co_return below makes this lambda a coroutine, so the exception is stored in the
            // task and reaches whoever awaits it, as a failed request would. A given failure wins
            // over the templates.
            if (failure)
                throw BackendApiException(*failure, QString());
            co_return templates;
        }));
    auto host = std::make_unique<GalleryHost>(std::move(overrides));
    // The filter is set before the screen is built, so the screen starts with the search text. The
    // override above does not look at filters: a search without results needs an empty template
    // list as well, which is what the "templates-search-none" entry passes.
    if (search)
        host->container->read(templateFiltersProvider.notifier())->setSearch(search);
    host->hold(new EngravingTemplatesScreen(*host->container, *host->router));
    return host;
}

// Answers the request for one template by id with shown, whichever id is asked for, or with an API
// error of the given status. The detail page and the form share it.
inline std::vector<Override> galleryOneTemplate(
    const EngravingTemplate &shown, std::optional<int> failure)
{
    std::vector<Override> overrides = galleryTemplateOverrides();
    // The override is a function from id to provider. shown and failure are copied into both
    // lambdas, because the inner one runs after this function has returned and its parameters are
    // gone.
    overrides.push_back(templateProvider.overrideWith([shown, failure](const QString &) {
        return FutureProvider<EngravingTemplate>::Builder(
            [shown, failure](Ref &) -> QCoro::Task<EngravingTemplate> {
                if (failure)
                    throw BackendApiException(*failure, QString());
                co_return shown;
            });
    }));
    return overrides;
}

// The list sample t1 with three tags added; the templates in the list itself have none.
inline EngravingTemplate galleryTemplateForCard()
{
    EngravingTemplate shown = galleryTemplates().first();
    shown.tags
        = { QStringLiteral("классика"), QStringLiteral("стихи"), QStringLiteral("для родителей") };
    return shown;
}

// deleteDialog: the delete question is open.
inline std::unique_ptr<QWidget> galleryTemplateDetail(
    const EngravingTemplate &shown, std::optional<int> failure, bool deleteDialog = false)
{
    auto host = std::make_unique<GalleryHost>(galleryOneTemplate(shown, failure));
    auto *screen = new TemplateDetailScreen(*host->container, *host->router, shown.id);
    host->hold(screen);
    if (deleteDialog) {
        // A first size, needed because the dialog state is shown here already. The gallery run
        // resizes the returned widget again for each picture.
        host->resize(800, 600);
        host->show();
        // isVisibleTo asks whether the page itself shows its menu button, so the question opens
        // only once the page has got that far.
        waitUntil([screen] { return screen->menuButton()->isVisibleTo(screen); });
        showTemplateDeleteDialog(screen, *host->container, *host->router, shown.id);
        // The dialog is searched for from the host down, so it is found wherever in the window it
        // was attached. Returning earlier could give a picture without it.
        waitUntil([window = host.get()] { return window->findChild<InWindowDialog *>() != nullptr; });
    }
    return host;
}

// submit: presses the save button with a broken address and order, so the refusals show.
inline std::unique_ptr<QWidget> galleryTemplateForm(
    std::optional<QString> id, bool submit = false, std::optional<int> failure = std::nullopt)
{
    auto host
        = std::make_unique<GalleryHost>(galleryOneTemplate(galleryTemplateForCard(), failure));
    auto *form = new TemplateFormScreen(*host->container, *host->router, std::move(id));
    host->hold(form);
    // With an id the form has a template to load first; the fields are filled in only after that.
    waitUntil([form] { return !form->isLoading(); });
    if (submit) {
        // The object names tie this helper to the form screen: renaming a field or the button
        // there needs the same change here. The address carries an ftp scheme and the order is a
        // word instead of a number.
        form->findChild<QLineEdit *>(QStringLiteral("template-form-image-url"))
            ->setText(QStringLiteral("ftp://media.invalid/rose.png"));
        form->findChild<QLineEdit *>(QStringLiteral("template-form-sort-order"))
            ->setText(QStringLiteral("первый"));
        form->findChild<BusyButton *>(QStringLiteral("template-form-save"))->click();
    }
    return host;
}

inline QList<GalleryScreen> templatesGalleryScreens()
{
    // A status number selects the failure: 503 for the list, 403 for the detail page. The edit
    // entry passes "t1", the id of the template that the override answers with; the create and
    // error entries pass no id.
    return {
        { QStringLiteral("templates"), [] { return galleryTemplateLibrary(galleryTemplates()); } },
        { QStringLiteral("templates-empty"), [] { return galleryTemplateLibrary({}); } },
        { QStringLiteral("templates-search-none"),
            [] { return galleryTemplateLibrary({}, std::nullopt, QStringLiteral("ангел")); } },
        { QStringLiteral("templates-error"), [] { return galleryTemplateLibrary({}, 503); } },
        { QStringLiteral("template-detail-epitaph"),
            [] { return galleryTemplateDetail(galleryTemplateForCard(), std::nullopt); } },
        { QStringLiteral("template-detail-motif"),
            [] { return galleryTemplateDetail(galleryTemplates().at(1), std::nullopt); } },
        { QStringLiteral("template-detail-failure"),
            [] { return galleryTemplateDetail(galleryTemplateForCard(), 403); } },
        { QStringLiteral("template-delete-dialog"),
            [] { return galleryTemplateDetail(galleryTemplateForCard(), std::nullopt, true); } },
        { QStringLiteral("template-form-create"),
            [] { return galleryTemplateForm(std::nullopt); } },
        { QStringLiteral("template-form-edit"),
            [] { return galleryTemplateForm(QStringLiteral("t1")); } },
        { QStringLiteral("template-form-errors"),
            [] { return galleryTemplateForm(std::nullopt, true); } },
    };
}

} // namespace lapidor::test
