/*
 * Runs the create and edit form of a catalogue item from loading to leaving. An existing item is
 * read by loadItem into the fields and becomes the snapshot that isDirty compares against; a new
 * one starts from the fields' initial values. The ids of uploaded photos gather in
 * m_unsavedUploads, and together with the dirty check they decide what the leave guard reports as
 * unsaved. A successful save clears both marks and then leaves, while discardUploads deletes the
 * gathered photos. These coroutines can outlive the widget, so they check a QPointer after
 * awaiting before they touch a member.
 */
#include "features/catalog/presentation/catalog_form_screen.h"

#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/data/catalog_repository_providers.h"
#include "features/catalog/domain/catalog_repository.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/catalog/presentation/catalog_form_fields.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/media/data/media_datasource.h"

#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString catalogLocation = QStringLiteral("/catalog");

// A failed delete is left on the server: leaving must not hang on it.
QCoro::Task<void> deleteIgnoringFailure(std::shared_ptr<MediaDatasource> media, QString id)
{
    try {
        co_await media->deleteMedia(id);
    } catch (...) {
    }
}

} // namespace

CatalogFormScreen::CatalogFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> itemId, const QString &pageKey, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_itemId(std::move(itemId))
{
    setObjectName(QStringLiteral("catalog-form-screen"));
    m_leaveGuard = new FormLeaveGuard(this, router, pageKey, catalogLocation, QStringLiteral("catalog-form"));
    // The uploads count on their own: a photo whose answer carried no usable link changes no
    // field, yet it lies on the server and has to be deleted on leaving.
    m_leaveGuard->setUnsaved([this] { return !m_unsavedUploads.isEmpty() || isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setQuestion([this] { return leaveQuestionText(m_unsavedUploads.size()); });
    m_leaveGuard->setOnDiscard([this] { return discardUploads(); });
    // The id of a new item is fixed here, before anything is saved, because photos picked
    // meanwhile are uploaded under it and save creates the item with the same id.
    m_effectiveItemId = m_itemId ? *m_itemId : container.read(catalogRepositoryProvider)->generateItemId();

    m_header = new PageHeader(
        m_itemId ? QStringLiteral("Редактирование") : QStringLiteral("Новая позиция"), true, this);
    m_header->backButton()->setObjectName(QStringLiteral("catalog-form-back"));
    connect(m_header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = new QStackedWidget(this);
    m_state = new StateView(m_pages);
    m_state->setObjectName(QStringLiteral("catalog-form-state"));
    connect(m_state, &StateView::retryRequested, this, &CatalogFormScreen::retryLoad);
    // The state page goes in first and the scroll area second; showBody relies on that order when
    // it selects index 1.
    m_pages->addWidget(m_state);

    auto *scroll = new QScrollArea(m_pages);
    scroll->setObjectName(QStringLiteral("catalog-form-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_fields = new CatalogFormFields(container, m_effectiveItemId, !m_itemId);
    auto *padded = new QWidget;
    auto *paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(24, 16, 24, 32);
    paddedLayout->addWidget(m_fields);
    paddedLayout->addStretch(1);
    scroll->setWidget(contentColumn(padded, ContentWidth::Form));
    m_pages->addWidget(scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    connect(m_fields, &CatalogFormFields::submitRequested, this,
        [this] { launchDetached(save(), QStringLiteral("catalog item save")); });
    connect(m_fields, &CatalogFormFields::uploaded, this,
        [this](const Json &answer) { noteUploadedMedia(m_unsavedUploads, answer); });
    connect(m_fields, &CatalogFormFields::mediaRemoved, this,
        [this](const QString &id) { noteRemovedMedia(m_unsavedUploads, id); });

    if (m_itemId) {
        m_loading = true;
        launchDetached(loadItem(), QStringLiteral("catalog item form load"));
    }
    // Gives isDirty a baseline even before a load ends; without it the empty snapshot would differ
    // from the fields and an untouched form would count as changed.
    captureInitialSnapshot();
    showBody();
}

CatalogFormScreen::~CatalogFormScreen() = default;

bool CatalogFormScreen::isDirty() const
{
    return isCatalogFormDirty(m_snapshot, m_fields->values());
}

void CatalogFormScreen::captureInitialSnapshot()
{
    m_snapshot = m_fields->values();
}

void CatalogFormScreen::showBody()
{
    if (m_loading) {
        m_state->showLoading();
        m_pages->setCurrentWidget(m_state);
    } else if (m_loadError) {
        m_state->showError(QStringLiteral("Не удалось загрузить позицию"), *m_loadError);
        m_pages->setCurrentWidget(m_state);
    } else {
        m_pages->setCurrentIndex(1);
        // During construction the widget is not visible yet, so the request stays pending and
        // showEvent picks it up.
        if (m_focusPending && isVisible())
            focusFirstField();
    }
}

QCoro::Task<void> CatalogFormScreen::loadItem()
{
    QPointer<CatalogFormScreen> self(this);
    m_loading = true;
    m_loadError.reset();
    showBody();
    try {
        const CatalogItem item = co_await m_container.read(catalogItemProvider(*m_itemId).future());
        if (!self)
            co_return;
        m_fields->setValues(catalogFormValuesFrom(item, m_fields->values()));
        // Must follow setValues: taken earlier, the snapshot would hold the blank form and a
        // loaded item would open as changed.
        captureInitialSnapshot();
    } catch (...) {
        if (!self)
            co_return;
        m_loadError = userErrorText(std::current_exception());
    }
    m_loading = false;
    showBody();
}

void CatalogFormScreen::retryLoad()
{
    m_loading = true;
    m_loadError.reset();
    // A load error arises only in loadItem, which runs only with an item id, so m_itemId has a
    // value here. The provider is invalidated before the new read so that the read does not settle
    // for the failed result.
    m_container.invalidate(catalogItemProvider(*m_itemId));
    launchDetached(loadItem(), QStringLiteral("catalog item form load"));
}

void CatalogFormScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_fields->setSaving(saving);
}

QCoro::Task<void> CatalogFormScreen::save()
{
    // A second submit while one is running ends here; two creations would otherwise go out with
    // the same id.
    if (m_saving)
        co_return;
    if (!m_fields->validate())
        co_return;
    // A copy taken before the first await, so the write sends what was validated, whatever happens
    // to the fields meanwhile.
    const CatalogFormValues values = m_fields->values();
    std::shared_ptr<Clock> clock = m_container.read(clockProvider);
    if (!values.group) {
        SnackBar::show(this, QStringLiteral("Выберите группу"), *clock,
            SnackBar::Options { .duration = std::chrono::seconds(4) });
        co_return;
    }
    setSaving(true);

    QPointer<CatalogFormScreen> self(this);
    // From here to the check of self the coroutine works with locals, as the screen may be
    // destroyed during the write. The container is held by reference and has to outlive the save.
    ProviderContainer &container = m_container;
    const std::optional<QString> itemId = m_itemId;
    const QString effectiveId = m_effectiveItemId;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<CatalogRepository> repository = container.read(catalogRepositoryProvider);
        if (itemId)
            co_await repository->updateItem(*itemId, catalogChangeMap(values));
        else
            co_await repository->createItemWithId(effectiveId, catalogSavePayload(values));
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        // The write went through: what the catalogue shows follows even when the form has
        // closed meanwhile.
        invalidateCatalogItemCaches(container, itemId);
        if (!self)
            co_return;
        // Both have to happen before leave(): with no uploads listed and a fresh snapshot, the
        // unsaved check answers false and the photos just saved are not offered for discarding.
        m_unsavedUploads.clear();
        captureInitialSnapshot();
        // Taken before leaving, since this screen may no longer exist when the message is shown.
        const QPointer<QWidget> host = window();
        m_leaveGuard->leave();
        if (host)
            SnackBar::show(host, itemId ? QStringLiteral("Позиция обновлена") : QStringLiteral("Позиция создана"),
                *clock);
    } else if (self) {
        SnackBar::show(this, QStringLiteral("Ошибка: ") + userErrorText(failure), *clock);
    }
    if (self)
        setSaving(false);
}

QCoro::Task<void> CatalogFormScreen::discardUploads()
{
    QPointer<CatalogFormScreen> self(this);
    const std::shared_ptr<MediaDatasource> media = m_container.read(catalogMediaDatasourceProvider);
    std::vector<QCoro::Task<void>> deletions;
    // Tasks start at once: all deletions run together, then are awaited together.
    for (const QString &id : m_unsavedUploads)
        deletions.push_back(deleteIgnoringFailure(media, id));
    for (QCoro::Task<void> &deletion : deletions)
        co_await deletion;
    if (self)
        m_unsavedUploads.clear();
}

void CatalogFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The focus is set one event loop turn later, after the show event has been handled. The
    // conditions are tested again in the timer because the form can be hidden, loading or already
    // focused by then; the timer dies with the screen.
    if (m_focusPending && !m_loading && !m_loadError)
        QTimer::singleShot(0, this, [this] {
            if (m_focusPending && !m_loading && !m_loadError && isVisible())
                focusFirstField();
        });
}

void CatalogFormScreen::focusFirstField()
{
    // Cleared first, so the focus is taken once and a later show of the same screen leaves it
    // where the user put it.
    m_focusPending = false;
    m_fields->firstField()->setFocus(Qt::OtherFocusReason);
}

} // namespace lapidor
