/*
 * Lists the custom field definitions by entity and carries out the edits made there. The observed
 * provider delivers the definitions to showFields, which keeps them in m_fields and has fillList
 * rebuild the rows. The buttons start detached coroutines: those with a form go through
 * saveAnswer, while switching, moving and deleting go through run. Both finish by calling reload
 * if the screen still exists, and the new value comes back through the observer. Because the
 * screen can be destroyed at any suspension, members are touched afterwards only behind a QPointer
 * check.
 */
#include "features/custom_fields/presentation/custom_fields_screen.h"

#include "core/async/detached.h"
#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/widgets/content_width.h"
#include "core/widgets/list_load_state.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/custom_fields/data/custom_fields_providers.h"
#include "features/custom_fields/domain/custom_field_rules.h"
#include "features/custom_fields/presentation/custom_field_dialogs.h"
#include "features/custom_fields/presentation/custom_fields_feedback.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// A task that is already complete, giving the branches without a store or without changes the same
// type as a real save.
QCoro::Task<void> nothingToSave()
{
    co_return;
}

// Saves one after another. The first failure ends the loop: later fields are not sent, while those
// already saved stay saved. The list and the store are taken by value so that they live in the
// coroutine across each wait.
QCoro::Task<void> saveEach(std::shared_ptr<CustomFieldsStore> store, QList<CustomField> fields)
{
    for (const CustomField &field : fields)
        co_await store->saveField(field);
}

// The store's shared pointer and the definition are parameters by value, because the lambda that
// starts the save may be gone before it completes.
QCoro::Task<void> saveOne(std::shared_ptr<CustomFieldsStore> store, CustomField field)
{
    co_await store->saveField(field);
}

QCoro::Task<void> deleteOne(std::shared_ptr<CustomFieldsStore> store, QString fieldId)
{
    co_await store->deleteField(fieldId);
}

// Parts without content are left out together with their separator. A sensitive select with
// options A and B and the code city reads as its type label, then "A | B · в документы: city ·
// ПД".
QString rowSubtitle(const CustomField &field)
{
    QStringList parts { customFieldTypeLabel(field.type) };
    if (!field.options.isEmpty())
        parts << field.options.join(QStringLiteral(" | "));
    if (!field.code.isEmpty())
        parts << QStringLiteral("в документы: ") + field.code;
    if (field.sensitive)
        parts << QStringLiteral("ПД");
    return parts.join(QStringLiteral(" · "));
}

// Inactive definitions are kept, since this screen is where they are switched on again. The stable
// sort leaves equal sorts in their incoming order, so such rows do not swap between rebuilds of
// the same list.
QList<CustomField> sortedFieldsOf(const QList<CustomField> &fields, CustomFieldEntity entity)
{
    QList<CustomField> result;
    for (const CustomField &field : fields) {
        if (field.entity == entity)
            result << field;
    }
    std::stable_sort(result.begin(), result.end(),
        [](const CustomField &a, const CustomField &b) { return a.sort < b.sort; });
    return result;
}

} // namespace

// Members are initialised in the order of their declaration, so m_body must be declared before the
// three pages that take it as their parent.
CustomFieldsScreen::CustomFieldsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_body(new QStackedWidget(this))
    , m_loading(new StateView(m_body))
    , m_failed(new StateView(m_body))
    , m_scroll(new QScrollArea(m_body))
{
    setObjectName(QStringLiteral("custom-fields-screen"));
    setAutoFillBackground(true);

    auto *header = new PageHeader(QStringLiteral("Свои поля"), true, this);
    connect(header, &PageHeader::backRequested, this, &CustomFieldsScreen::backRequested);

    m_loading->showLoading();
    m_failed->setObjectName(QStringLiteral("custom-fields-failed"));
    m_failed->retryButton()->setObjectName(QStringLiteral("custom-fields-retry"));
    connect(m_failed, &StateView::retryRequested, this, &CustomFieldsScreen::reload);

    m_scroll->setObjectName(QStringLiteral("custom-fields-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);

    m_body->addWidget(m_loading);
    m_body->addWidget(m_failed);
    m_body->addWidget(m_scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    m_reloadFailed = new ReloadFailureBanner(this);
    m_reloadFailed->setObjectName(QStringLiteral("custom-fields-reload-failed"));
    connect(
        m_reloadFailed, &ReloadFailureBanner::retryRequested, this, &CustomFieldsScreen::reload);
    layout->addWidget(m_reloadFailed);
    layout->addWidget(m_body, 1);

    // Subscribed last, because showFields works with the pages and the reload banner, which must
    // all exist by then.
    observe(this, container, customFieldsProvider,
        [this](const AsyncValue<QList<CustomField>> &fields) { showFields(fields); });
}

CustomFieldsScreen::~CustomFieldsScreen() = default;

void CustomFieldsScreen::showFields(const AsyncValue<QList<CustomField>> &fields)
{
    const ListLoadView view { m_body, m_loading, m_failed, m_reloadFailed,
        QStringLiteral("Поля не загрузились"), QStringLiteral("Поля не загрузились · Повторить") };
    // While listValueReady declines, the rows and m_fields stay as they are.
    if (!listValueReady(view, fields, m_shown))
        return;
    m_shown = fields.value();
    // This copy is what the dialogs check labels and codes against and what a move renumbers, so
    // it must match the rows on display.
    m_fields = *m_shown;
    fillList(m_fields);
    m_body->setCurrentWidget(m_scroll);
}

// Builds the complete new tree before taking the old one out, then swaps them and restores the
// focus.
void CustomFieldsScreen::fillList(const QList<CustomField> &fields)
{
    // The rows are made again; keyboard focus goes back to the control it was on.
    QWidget *focused = QApplication::focusWidget();
    // Remembered only when the focus is inside the old rows, so a rebuild does not steal it from
    // elsewhere; m_list is null on the first fill. Names contain the field's id, for example
    // "custom-field-7-active", so the same control is found even after its row has moved.
    const QString focusName
        = focused && m_list && m_list->isAncestorOf(focused) ? focused->objectName() : QString();

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("custom-fields-rows"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 16);
    column->setSpacing(0);
    // An entity without fields still gets its section, as the button that adds the first one sits
    // there.
    for (CustomFieldEntity entity : allCustomFieldEntities()) {
        column->addWidget(sectionHeader(entity, list));
        for (const CustomField &field : sortedFieldsOf(fields, entity))
            column->addWidget(fieldRow(field, list));
        column->addWidget(new Divider(Qt::Horizontal, list));
    }
    column->addStretch(1);

    // Later: a row's own signal (a switch) may be what asked for the new rows.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // Points at the rows themselves, not at the width-limiting wrapper placed in the scroll area;
    // the focus test above looks inside it.
    m_list = list;
    m_scroll->setWidget(contentColumn(list, ContentWidth::Text));
    // Done after the new rows are in the scroll area, when they belong to this window. If the
    // field has been deleted, no control has the name and the focus is not restored.
    if (!focusName.isEmpty()) {
        if (auto *again = list->findChild<QWidget *>(focusName))
            again->setFocus(Qt::OtherFocusReason);
    }
}

QWidget *CustomFieldsScreen::sectionHeader(CustomFieldEntity entity, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 8, 4);
    auto *title = new ThemedLabel(
        customFieldEntityLabel(entity), &ColorScheme::onSurface, 16, row, QFont::Medium);
    title->setObjectName(QStringLiteral("custom-fields-section-") + customFieldEntityCode(entity));
    layout->addWidget(title, 1);
    QPushButton *add = iconTextButton(
        QStringLiteral("Поле: ") + customFieldEntityLabel(entity).toLower(), QStringLiteral("add"),
        QStringLiteral("custom-fields-add-") + customFieldEntityCode(entity), QStringLiteral("text"),
        row);
    // Written as this->add because the local button hides the method of the same name.
    connect(add, &QPushButton::clicked, this,
        [this, entity] { launchDetached(this->add(entity), QStringLiteral("add custom field")); });
    layout->addWidget(add);
    return row;
}

// Each handler captures a copy of the definition, so an action works on what the row showed when
// it was built. This holds because a changed list makes new rows instead of updating these.
QWidget *CustomFieldsScreen::fieldRow(const CustomField &field, QWidget *parent)
{
    const QString key = QStringLiteral("custom-field-") + field.id;
    auto *row = new QWidget(parent);
    row->setObjectName(key);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 0, 4);
    layout->setSpacing(8);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(field.label, &ColorScheme::onSurface, 16, row);
    title->setObjectName(key + QStringLiteral("-title"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *subtitle = new ThemedLabel(rowSubtitle(field), &ColorScheme::onSurfaceVariant, 14, row);
    subtitle->setObjectName(key + QStringLiteral("-subtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    auto *active = new Switch(row);
    active->setObjectName(key + QStringLiteral("-active"));
    active->setCheckable(true);
    active->setChecked(field.active);
    active->setText(field.label);
    // Listens to clicked, which only the user's action emits, not setChecked; with toggled, a
    // change made by code would start a save. The argument is the state after the click.
    connect(active, &QAbstractButton::clicked, this, [this, field](bool on) {
        launchDetached(toggle(field, on), QStringLiteral("switch custom field"));
    });
    layout->addWidget(active, 0, Qt::AlignVCenter);

    QToolButton *docs = iconButton(QStringLiteral("description"), QStringLiteral("Документы и ПД"),
        key + QStringLiteral("-docs"), row);
    connect(docs, &QToolButton::clicked, this,
        [this, field] { launchDetached(editDoc(field), QStringLiteral("custom field documents")); });
    layout->addWidget(docs);

    QToolButton *more
        = iconButton(QStringLiteral("more_vert"), QStringLiteral("Ещё"), key + QStringLiteral("-more"), row);
    // Owned by the button, so the menu and its actions go when the row is replaced.
    auto *menu = new QMenu(more);
    menu->setObjectName(key + QStringLiteral("-menu"));
    const auto item = [menu](const QString &text, const QString &name) {
        QAction *action = menu->addAction(text);
        action->setObjectName(name);
        return action;
    };
    // The handlers use the screen as their context, not the row, so they are disconnected when the
    // screen is destroyed.
    connect(item(QStringLiteral("Изменить"), QStringLiteral("custom-field-edit")), &QAction::triggered,
        this, [this, field] { launchDetached(edit(field), QStringLiteral("edit custom field")); });
    connect(item(QStringLiteral("Выше"), QStringLiteral("custom-field-up")), &QAction::triggered, this,
        [this, field] { launchDetached(move(field, -1), QStringLiteral("move custom field")); });
    connect(item(QStringLiteral("Ниже"), QStringLiteral("custom-field-down")), &QAction::triggered, this,
        [this, field] { launchDetached(move(field, +1), QStringLiteral("move custom field")); });
    connect(item(QStringLiteral("Удалить"), QStringLiteral("custom-field-delete")), &QAction::triggered,
        this, [this, field] {
            // The question opens once the menu has gone.
            QTimer::singleShot(0, this, [this, field] {
                // Works on its own copy of the field, since the row and its menu may have been
                // replaced by the time the timer fires.
                launchDetached(remove(field), QStringLiteral("delete custom field"));
            });
        });
    // Opens with its corner at the button's lower left. Unlike exec, popup returns at once and
    // starts no nested event loop.
    connect(more, &QToolButton::clicked, menu,
        [menu, more] { menu->popup(more->mapToGlobal(QPoint(0, more->height()))); });
    layout->addWidget(more);
    return row;
}

// Changes nothing on screen by itself: the value read anew arrives through the observer set up in
// the constructor.
void CustomFieldsScreen::reload()
{
    m_container.invalidate(customFieldsProvider);
}

// The store is looked for before the dialog opens, so without one the user is not asked to fill in
// a form.
QCoro::Task<void> CustomFieldsScreen::add(CustomFieldEntity entity)
{
    if (!m_container.read(customFieldsStoreProvider))
        co_return;
    co_await saveAnswer(askNewCustomField(this, m_container, entity, m_fields, saver()));
}

QCoro::Task<void> CustomFieldsScreen::toggle(CustomField field, bool active)
{
    const auto store = m_container.read(customFieldsStoreProvider);
    if (!store) {
        // Nothing is saved: the switch goes back to what the server holds.
        fillList(m_fields);
        co_return;
    }
    // Changes only this coroutine's copy. m_fields keeps the old state until the reload, so a
    // failed save needs no undoing.
    field.active = active;
    co_await run([store, field] { return saveOne(store, field); });
}

QCoro::Task<void> CustomFieldsScreen::editDoc(CustomField field)
{
    if (!m_container.read(customFieldsStoreProvider))
        co_return;
    co_await saveAnswer(askCustomFieldDocs(this, m_container, field, m_fields, saver()));
}

// The loaded definitions go along so that the new label can be compared with those of the entity's
// other fields.
QCoro::Task<void> CustomFieldsScreen::edit(CustomField field)
{
    co_await saveAnswer(askCustomFieldEdit(this, m_container, field, m_fields, saver()));
}

// The store is read once, here, and the closure shares its ownership, so it stays alive as long as
// the dialog may save, even if the provider changes or the screen goes.
std::function<QCoro::Task<void>(CustomField)> CustomFieldsScreen::saver()
{
    return [store = m_container.read(customFieldsStoreProvider)](CustomField field) {
        return store ? saveOne(store, std::move(field)) : nothingToSave();
    };
}

QCoro::Task<void> CustomFieldsScreen::saveAnswer(QCoro::Task<std::optional<CustomField>> dialog)
{
    // Taken before waiting, as the screen may be destroyed while the dialog is open. The dialog's
    // answer is dropped on purpose: the definition has been saved by the dialog itself.
    QPointer<CustomFieldsScreen> self(this);
    co_await std::move(dialog);
    // Read again in every case: a save refused meanwhile may have met a colleague's change.
    if (self)
        reload();
}

QCoro::Task<void> CustomFieldsScreen::move(CustomField field, int step)
{
    co_await run([store = m_container.read(customFieldsStoreProvider), fields = m_fields, field, step] {
        // With sorts A 1, B 2, C 3, moving B up gives B 1 and A 2, so two definitions are saved
        // and C is not. With sorts 1, 5, 9 the renumbering changes all three. Moving the first one
        // up gives an empty list and saves nothing.
        const QList<CustomField> moved = moveCustomField(fields, field, step);
        return store && !moved.isEmpty() ? saveEach(store, moved) : nothingToSave();
    });
}

QCoro::Task<void> CustomFieldsScreen::remove(CustomField field)
{
    QPointer<CustomFieldsScreen> self(this);
    const bool confirmed = co_await confirmCustomFieldDelete(this, field);
    // The screen is tested first, because the next statement reads m_container. A declined
    // question ends here without a reload.
    if (!self || !confirmed)
        co_return;
    co_await run([store = m_container.read(customFieldsStoreProvider), id = field.id] {
        return store ? deleteOne(store, id) : nothingToSave();
    });
}

// Common path of the edits without a form. The action is taken by value and stays in the coroutine
// until its task has finished, along with the store it captured.
QCoro::Task<void> CustomFieldsScreen::run(std::function<QCoro::Task<void>()> action)
{
    QPointer<CustomFieldsScreen> self(this);
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        // Kept for later instead of handled here, so that the one check below covers both success
        // and failure before any member is used.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const std::optional<QString> refusal = customFieldsRefusal(failure);
        showCustomFieldsNotice(this, m_container, refusal ? *refusal : notSavedText(failure));
    }
    // Read again in every case: the list shows what the server holds (a switch included).
    reload();
}

} // namespace lapidor
