/*
 * Runs the form that creates a service, or edits one when it is given an id. A new service starts
 * on a blank form at once; an edit shows a loading page until the stored record fills the fields.
 * Texts live in the widgets and the other values in a member record; together they are compared
 * with a snapshot to tell whether leaving would lose anything. Saving validates, checks that the
 * code is free, writes, then refreshes the caches and leaves. Loading and saving are detached
 * coroutines that may outlive the screen, so after a wait they check that it still exists before
 * touching its members.
 */
#include "features/services/presentation/service_form_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/offline/providers/time_limit.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_pages.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/services/data/service_providers.h"
#include "features/services/domain/service_records.h"
#include "features/services/presentation/service_list_editors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace lapidor {

namespace {

// Applies to each awaited call separately: a save that first reads the list for the code check and
// then writes can take up to 15 + 15 = 30 seconds.
constexpr Milliseconds serviceFormLimit { std::chrono::seconds(15) };
const QString servicesLocation = QStringLiteral("/services");

// A call that the form stops waiting for at its limit runs on to its end: it keeps its
// repository alive, which may otherwise go with the container meanwhile.
template <typename T>
QCoro::Task<T> keepingRepository(
    [[maybe_unused]] std::shared_ptr<ServiceRepository> repository, QCoro::Task<T> call)
{
    // The repository parameter is not used here, but being held by value it lives in the
    // coroutine's frame until the call has ended.
    co_return co_await std::move(call);
}

// Whether another service than ownId already carries code; a list that cannot be read within
// the limit leaves the code free, so an unreachable list never blocks a save.
QCoro::Task<bool> codeAlreadyTaken(std::shared_ptr<ServiceRepository> repository,
    std::shared_ptr<Clock> clock, QString code, std::optional<QString> ownId)
{
    try {
        const std::optional<QList<CatalogService>> services = co_await awaitWithin(
            clock, serviceFormLimit, keepingRepository(repository, repository->getServices({})));
        // An empty result means that the limit ran out, not that there are no services.
        if (!services)
            co_return false;
        for (const CatalogService &service : *services) {
            // A new service has no ownId, and an empty optional differs from every id, so the
            // whole list is compared. An edit skips its own record, which would otherwise clash
            // with itself.
            if (service.id != ownId && sameServiceCode(service.code, code))
                co_return true;
        }
    } catch (...) { }
    co_return false;
}

} // namespace

// A labelled drop-down with a muted line under it for a hint.
class ServiceFormScreen::Choice : public QWidget
{
public:
    Choice(const QString &key, const QString &label, QWidget *parent)
        : QWidget(parent)
        , m_box(new QComboBox(this))
        , m_hint(new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this))
    {
        m_box->setObjectName(key);
        m_box->setAccessibleName(label);
        m_box->setMinimumHeight(48);
        m_hint->setObjectName(key + QStringLiteral("-hint"));
        m_hint->setWordWrap(true);
        // Room for two lines of text: a line spacing of 15 gives 2 * 15 + 2 = 32 pixels.
        m_hint->setMaximumHeight(2 * m_hint->fontMetrics().lineSpacing() + 2);
        m_hint->hide();
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(4);
        layout->addWidget(new ThemedLabel(label, &ColorScheme::onSurfaceVariant, 12, this));
        layout->addWidget(m_box);
        layout->addWidget(m_hint);
        // Focus given to the whole control lands in the drop-down.
        setFocusProxy(m_box);
    }

    QComboBox *box() const { return m_box; }

    void addOption(const QString &text, const QString &value) { m_box->addItem(text, value); }

    void select(const QString &value)
    {
        // Sets the value from code without the box's signals. A value that is not among the
        // options gives index -1, which leaves the box with nothing selected.
        const QSignalBlocker blocker(m_box);
        m_box->setCurrentIndex(m_box->findData(value));
    }

    void setHint(const QString &hint, ThemedLabel::Role role)
    {
        m_hint->setText(hint);
        m_hint->setRole(role);
        // An empty hint hides the label, so it takes no room in the layout.
        m_hint->setVisible(!hint.isEmpty());
    }

private:
    QComboBox *m_box;
    ThemedLabel *m_hint;
};

ServiceFormScreen::ServiceFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> serviceId, const QString &pageKey, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_serviceId(std::move(serviceId))
{
    setObjectName(QStringLiteral("service-form-screen"));
    m_leaveGuard = new FormLeaveGuard(
        this, router, pageKey, servicesLocation, QStringLiteral("service-form"));
    // The flags are tested before isDirty(), which reads the widgets: m_disposed keeps it from
    // doing so during destruction, and m_leaveAllowed lets a finished save leave although the
    // values still differ from the snapshot.
    m_leaveGuard->setUnsaved([this] { return !m_disposed && !m_leaveAllowed && isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setTitle([] { return QStringLiteral("Отменить изменения?"); });
    m_leaveGuard->setQuestion([] {
        return QStringLiteral(
            "Изменения в форме услуги не сохранены и будут потеряны. Продолжить?");
    });
    m_leaveGuard->setLeaveLabel([] { return QStringLiteral("Выйти без сохранения"); });

    auto *header = new PageHeader(
        m_serviceId ? QStringLiteral("Редактирование услуги") : QStringLiteral("Новая услуга"),
        true, this);
    header->backButton()->setObjectName(QStringLiteral("service-form-back"));
    connect(header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = formPages(
        QStringLiteral("service-form"), QStringLiteral("Загрузка…"),
        [this](QWidget *body) {
            // Made before buildForm(), which registers its fields with it.
            m_validation = new FormValidation(body, QStringLiteral("service-form-summary"));
            buildForm(body);
        },
        this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_pages, 1);

    // A new service has nothing to wait for. An edit stays on the loading page until loadService()
    // sets this flag, on success and on failure alike.
    m_ready = !m_serviceId;
    // Needs the fields built above. It makes the untouched form count as unchanged, also while an
    // edit is still loading.
    takeSnapshot();
    if (m_serviceId)
        launchDetached(loadService(), QStringLiteral("service form load"));
    showBody();
}

ServiceFormScreen::~ServiceFormScreen()
{
    // Late reports of the fields and editors, while the children go, change nothing.
    m_disposed = true;
    // The child widgets are deleted by the QWidget destructor, after this class's own members are
    // gone, so a signal sent then would run a handler on destroyed members.
    for (FormTextField *field : { m_code, m_name, m_price, m_duration })
        disconnect(field->edit(), nullptr, this, nullptr);
    disconnect(m_description->edit(), nullptr, this, nullptr);
    disconnect(m_groups, nullptr, this, nullptr);
    disconnect(m_tags, nullptr, this, nullptr);
}

FormTextField *ServiceFormScreen::addText(
    QWidget *body, const QString &key, const QString &label, const QString &hint)
{
    auto *field = new FormTextField(QStringLiteral("service-form-") + key, QString(), body);
    field->setLabel(label);
    field->setValidateWhileTyping(false);
    field->edit()->setPlaceholderText(hint);
    // Return in one of these fields does the same as the save button; save() itself turns away a
    // second call while one is running.
    connect(field->edit(), &QLineEdit::returnPressed, this,
        [this] { launchDetached(save(), QStringLiteral("service save")); });
    return field;
}

// Builds the widgets once. Later loads and retries do not rebuild them but put new values in
// through fill(), so the connections made here hold for the life of the screen.
void ServiceFormScreen::buildForm(QWidget *body)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);

    // Built in both modes; showBody() shows it only for an edit whose service has not loaded.
    // save() refuses to write in that same state.
    auto *card = new Card(body);
    card->setObjectName(QStringLiteral("service-form-not-loaded"));
    card->setTint(&kit::negativeColor);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setSpacing(8);
    cardLayout->addWidget(new ThemedLabel(
        QStringLiteral("Данные услуги не загружены"), &ColorScheme::error, 16, card, QFont::Bold));
    auto *cardText
        = new ThemedLabel(QStringLiteral("Сохранение отключено, чтобы не затереть существующую "
                                         "услугу пустыми значениями. Повторите загрузку."),
            &ColorScheme::onSurface, 14, card);
    cardText->setWordWrap(true);
    cardLayout->addWidget(cardText);
    auto *retry = new QPushButton(QStringLiteral("Повторить загрузку"), card);
    retry->setObjectName(QStringLiteral("service-form-retry"));
    retry->setProperty("variant", QStringLiteral("tonal"));
    connect(retry, &QPushButton::clicked, this, &ServiceFormScreen::retryLoad);
    cardLayout->addWidget(retry, 0, Qt::AlignLeft);
    m_notLoadedCard = card;
    column->addWidget(card);
    column->addSpacing(8);

    m_code = addText(
        body, QStringLiteral("code"), QStringLiteral("Код *"), QStringLiteral("SRV_INSTALL_01"));
    m_code->setRule(serviceCodeError);
    m_validation->add(m_code);
    column->addWidget(m_code);

    m_name = addText(body, QStringLiteral("name"), QStringLiteral("Название *"),
        QStringLiteral("Установка памятника"));
    m_name->setRule(serviceNameError);
    m_validation->add(m_name);
    column->addWidget(m_name);

    m_category
        = new Choice(QStringLiteral("service-form-category"), QStringLiteral("Категория *"), body);
    // The label is only shown; the name kept as item data is what select() looks up and what is
    // stored and sent.
    for (ServiceCategory category : allServiceCategories)
        m_category->addOption(serviceCategoryLabel(category), serviceCategoryName(category));
    // QComboBox::activated comes from the user's choice, not from select(), and also when the same
    // entry is picked again. So categoryChosen tells a deliberate "installation" from the default
    // that stands in for an unrecognised stored category.
    connect(m_category->box(), &QComboBox::activated, this, [this](int index) {
        m_values.category = m_category->box()->itemData(index).toString();
        m_loaded.categoryChosen = true;
    });
    // A category is always set; the check stays for the rule's sake.
    m_validation->add(m_category, [this] {
        const bool chosen = !m_values.category.isEmpty();
        if (!chosen)
            m_category->setHint(QStringLiteral("Выберите категорию"), &ColorScheme::error);
        return chosen;
    });
    column->addWidget(m_category);

    m_price = addText(
        body, QStringLiteral("price"), QStringLiteral("Цена *"), QStringLiteral("5000.00"));
    m_price->setSuffix(QStringLiteral("BYN"));
    m_price->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_price->setRule(servicePriceError);
    m_validation->add(m_price);
    column->addWidget(m_price);

    m_priceType
        = new Choice(QStringLiteral("service-form-price-type"), QStringLiteral("Тип цены"), body);
    for (PriceType type : allPriceTypes)
        m_priceType->addOption(priceTypeLabel(type), priceTypeName(type));
    // As with the category, the flag records that the user made the choice, which lets
    // serviceChangeMap() replace an unrecognised stored price type.
    connect(m_priceType->box(), &QComboBox::activated, this, [this](int index) {
        m_values.priceType = m_priceType->box()->itemData(index).toString();
        m_loaded.priceTypeChosen = true;
    });
    column->addWidget(m_priceType);

    m_unit = new Choice(QStringLiteral("service-form-unit"), QStringLiteral("Единица"), body);
    for (const ServiceUnitChoice &unit : serviceUnitChoices())
        m_unit->addOption(unit.label, unit.code);
    // No flag is kept for the unit: serviceChangeMap() compares it with the loaded one instead.
    connect(m_unit->box(), &QComboBox::activated, this,
        [this](int index) { m_values.unit = m_unit->box()->itemData(index).toString(); });
    column->addWidget(m_unit);

    m_duration = addText(
        body, QStringLiteral("duration"), QStringLiteral("Длительность"), QStringLiteral("2.0"));
    m_duration->setSuffix(QStringLiteral("ч"));
    m_duration->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_duration->setRule(serviceDurationError);
    m_validation->add(m_duration);
    column->addWidget(m_duration);

    m_description = new FormTextArea(QStringLiteral("service-form-description"), body);
    m_description->setLabel(QStringLiteral("Описание"));
    m_description->edit()->setPlaceholderText(QStringLiteral("Подробное описание услуги..."));
    const QFontMetrics metrics(m_description->edit()->font());
    // Four lines of text plus 16 pixels: a line spacing of 17 gives 4 * 17 + 16 = 84.
    m_description->edit()->setFixedHeight(4 * metrics.lineSpacing() + 16);
    column->addWidget(m_description);

    m_groups = new LinkedGroupsEditor(body);
    column->addWidget(m_groups);
    m_tags = new TagsEditor(body);
    column->addSpacing(8);
    column->addWidget(m_tags);
    // The editor reports the list it wants; editList() stores it in m_values and hands it back to
    // the editor, so the two stay equal.
    connect(m_groups, &ServiceListEditor::changed, this, [this](const QStringList &items) {
        editList(m_groups, &ServiceFormValues::linkedGroups, items);
    });
    connect(m_tags, &ServiceListEditor::changed, this,
        [this](const QStringList &items) { editList(m_tags, &ServiceFormValues::tags, items); });
    // Text typed into an editor but not yet added is in neither list, so it is tracked apart and
    // counted by isDirty(); otherwise leaving would drop it without a question.
    connect(m_groups, &ServiceListEditor::pendingTextChanged, this,
        [this](bool pending) { m_groupsPending = pending; });
    connect(m_tags, &ServiceListEditor::pendingTextChanged, this,
        [this](bool pending) { m_tagsPending = pending; });
    connect(m_groups, &ServiceListEditor::notice, this, &ServiceFormScreen::showNotice);
    connect(m_tags, &ServiceListEditor::notice, this, &ServiceFormScreen::showNotice);

    column->addWidget(switchRow(QStringLiteral("service-form-active"), QStringLiteral("Активна"),
        QStringLiteral("Неактивные услуги не отображаются в каталоге"), QMargins(0, 8, 0, 12), body,
        &m_active));
    connect(m_active, &QAbstractButton::toggled, this, [this](bool on) { m_values.active = on; });

    m_submit = new BusyButton(body);
    m_submit->setObjectName(QStringLiteral("service-form-save"));
    m_submit->setLabel(m_serviceId ? QStringLiteral("Сохранить") : QStringLiteral("Создать"));
    connect(m_submit, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("service save")); });
    column->addWidget(m_submit);
    column->addWidget(m_validation->summary());
    column->addStretch(1);
}

// Puts the current state together from two sources. The five texts are read from their widgets,
// because typing does not update m_values, whose copies date from the last fill(); the choices,
// lists, switch and images come from m_values, which their handlers keep current.
ServiceFormValues ServiceFormScreen::values() const
{
    ServiceFormValues values = m_values;
    values.code = m_code->text();
    values.name = m_name->text();
    values.description = m_description->text();
    values.price = m_price->text();
    values.duration = m_duration->text();
    return values;
}

bool ServiceFormScreen::isDirty() const
{
    // Texts are compared as typed, not as numbers: a price loaded as "5000" and changed to
    // "5000.00" counts as a change.
    return m_groupsPending || m_tagsPending || values() != m_snapshot;
}

void ServiceFormScreen::takeSnapshot()
{
    // Taken through values(), so that both sides of the later comparison have been read back from
    // the same widgets. Call it after fill(), not before.
    m_snapshot = values();
}

void ServiceFormScreen::editList(
    ServiceListEditor *editor, QStringList ServiceFormValues::*list, const QStringList &items)
{
    m_values.*list = items;
    editor->setItems(items);
}

// Puts a whole set of values into the form. m_loaded must be set first, because the hints at the
// end are made from its unrecognised values.
void ServiceFormScreen::fill(const ServiceFormValues &values)
{
    m_values = values;
    m_code->setText(values.code);
    m_name->setText(values.name);
    m_description->setText(values.description);
    m_price->setText(values.price);
    m_duration->setText(values.duration);
    // A long text shows from its start, not scrolled to its end.
    for (FormTextField *field : { m_code, m_name, m_price, m_duration })
        field->edit()->setCursorPosition(0);
    m_category->select(values.category);
    m_priceType->select(values.priceType);
    m_unit->select(values.unit);
    {
        // m_values already holds this value, so the switch need not report it back.
        const QSignalBlocker blocker(m_active);
        m_active->setChecked(values.active);
    }
    m_groups->setItems(values.linkedGroups);
    m_tags->setItems(values.tags);
    // The box shows the form's default in this case, so the hint names the stored value it could
    // not show.
    m_category->setHint(m_loaded.unrecognisedCategory ? QStringLiteral("Категория «")
                + *m_loaded.unrecognisedCategory + QStringLiteral("» устарела — выберите заново")
                                                      : QString(),
        &ColorScheme::onSurfaceVariant);
    m_priceType->setHint(m_loaded.unrecognisedPriceType ? QStringLiteral("Тип цены «")
                + *m_loaded.unrecognisedPriceType + QStringLiteral("» устарел — выберите заново")
                                                        : QString(),
        &ColorScheme::onSurfaceVariant);
}

// Returns the form to its defaults, after a failed load and before a new attempt. m_loaded is
// cleared before fill() so that no old hint comes back, and the new snapshot keeps the blank form
// from counting as changed.
void ServiceFormScreen::resetBlank()
{
    m_loaded = ServiceFormLoaded {};
    m_serviceLoaded = false;
    fill(ServiceFormValues {});
    takeSnapshot();
}

// Derives what is visible from m_ready, m_saving and m_serviceLoaded. It has to be called after
// these change, since nothing else brings the page, the card and the button in line with them.
void ServiceFormScreen::showBody()
{
    m_notLoadedCard->setVisible(m_serviceId && !m_serviceLoaded);
    m_submit->setState(m_saving, !(m_serviceId && !m_serviceLoaded));
    if (!m_ready) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    // While the screen is still hidden the wish for focus is kept, and showEvent() takes it up.
    if (m_focusPending && isVisible())
        focusFirstField();
}

QCoro::Task<void> ServiceFormScreen::loadService()
{
    // The screen may be destroyed during the wait: self then turns null, and the id is a copy of
    // its own.
    QPointer<ServiceFormScreen> self(this);
    ProviderContainer &container = m_container;
    const QString id = *m_serviceId;
    m_loading = true;
    // The two variables tell three outcomes apart: service set is a success, failure set means the
    // load threw, and neither set means the limit ran out. The failure text below is therefore
    // given !failure as its timeout flag.
    std::optional<CatalogService> service;
    std::exception_ptr failure;
    try {
        service = co_await awaitWithin(container.read(clockProvider), serviceFormLimit,
            container.read(catalogServiceProvider(id).future()));
    } catch (...) {
        failure = std::current_exception();
    }
    // self is not yet null while this class's destructor runs; m_disposed covers that time.
    if (!self || m_disposed)
        co_return;
    m_loading = false;

    if (!service) {
        resetBlank();
        // A failed load also ends the loading page. The user gets the blank form with its card and
        // the retry, while m_serviceLoaded stays false and keeps save() from writing blanks over
        // the stored service.
        m_ready = true;
        showBody();
        showRetryNotice(serviceFormLoadFailureText(failure, !failure));
        co_return;
    }

    ServiceFormValues values;
    ServiceFormLoaded loaded;
    values.code = service->code;
    values.name = service->name;
    values.description = service->description.value_or(QString());
    values.price = formatNumberForInput(service->price);
    values.duration = service->duration ? formatNumberForInput(*service->duration) : QString();
    // An unrecognised category leaves the default "installation" in values and is remembered in
    // loaded, so the hint can name it and an unrelated edit does not replace it.
    if (serviceCategoryFromName(service->category))
        values.category = service->category;
    else
        loaded.unrecognisedCategory = service->category;
    if (priceTypeFromName(service->priceType))
        values.priceType = service->priceType;
    else
        loaded.unrecognisedPriceType = service->priceType;
    if (serviceUnitCodes.contains(service->unit))
        values.unit = service->unit;
    values.active = service->active;
    values.tags = service->tags;
    values.linkedGroups = service->linkedProductGroups;
    // No field here edits the images; they are carried along so that the save sends back the list
    // that was loaded.
    values.images = service->images;
    loaded.code = service->code;
    // Taken from values and not from the service. If the stored unit is not in serviceUnitCodes,
    // both sides are "pcs", they compare equal, and the save leaves the stored unit alone.
    loaded.unit = values.unit;
    loaded.linkedGroups = service->linkedProductGroups;
    loaded.tags = service->tags;

    // The order matters: fill() reads m_loaded for its hints, takeSnapshot() reads the filled
    // fields, and showBody() reads the two flags.
    m_loaded = loaded;
    fill(values);
    m_serviceLoaded = true;
    m_ready = true;
    takeSnapshot();
    showBody();
}

void ServiceFormScreen::retryLoad()
{
    // Both the card's button and the snack bar's action lead here, so m_loading keeps a second
    // load from starting beside the first.
    if (!m_serviceId || m_disposed || m_loading)
        return;
    if (m_retryNotice)
        m_retryNotice->dismiss();
    // Done before loadService() reads the provider again, so that the retry asks anew and does not
    // meet the earlier result.
    m_container.invalidate(catalogServiceProvider(*m_serviceId));
    resetBlank();
    m_ready = false;
    showBody();
    launchDetached(loadService(), QStringLiteral("service form load"));
}

void ServiceFormScreen::setSaving(bool saving)
{
    // Set before showBody(), which passes it on to the button.
    m_saving = saving;
    // The whole form stops taking input while the write runs.
    m_pages->widget(1)->setEnabled(!saving);
    showBody();
}

void ServiceFormScreen::showNotice(const QString &text)
{
    SnackBar::show(this, text, *m_container.read(clockProvider));
}

void ServiceFormScreen::showRetryNotice(const QString &text)
{
    // Stays until it is closed, so it is kept in m_retryNotice for retryLoad() to dismiss when the
    // retry was started from the card instead. The action holds a QPointer because the notice may
    // outlast the screen.
    m_retryNotice = SnackBar::show(this, text, *m_container.read(clockProvider),
        SnackBar::Options { .actionText = QStringLiteral("Повторить"),
            .onAction =
                [self = QPointer<ServiceFormScreen>(this)] {
                    if (self)
                        self->retryLoad();
                },
            .untilClosed = true });
}

// Runs one save from validation to leaving. Nothing is written if a field is refused, the code is
// taken or the screen is gone before the write starts. Paths that end with the screen still there
// clear the saving state, or the form would stay disabled.
QCoro::Task<void> ServiceFormScreen::save()
{
    if (m_disposed || !m_ready || m_saving)
        co_return;
    if (m_serviceId && !m_serviceLoaded) {
        showRetryNotice(QStringLiteral("Данные услуги не загружены — повторите загрузку."));
        co_return;
    }
    if (!m_validation->validateAll())
        co_return;
    setSaving(true);
    const std::optional<double> price = tryParseLocaleNumber(m_price->text());
    // An empty field means no duration and is sent as null by an edit.
    const std::optional<double> duration = m_duration->text().trimmed().isEmpty()
        ? std::nullopt
        : tryParseLocaleNumber(m_duration->text());
    if (!m_validation->validateAll()) {
        setSaving(false);
        co_return;
    }
    // Copied before the first wait, so the write sends the values that were validated and does not
    // read the widgets again.
    const ServiceFormValues values = this->values();
    const QString code = values.code.trimmed();

    QPointer<ServiceFormScreen> self(this);
    ProviderContainer &container = m_container;
    const std::optional<QString> serviceId = m_serviceId;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::shared_ptr<ServiceRepository> repository;
    std::exception_ptr failure;
    bool inTime = true;
    try {
        repository = container.read(serviceRepositoryProvider);
        // The check comes before the write and is skipped when an edit keeps its own code, which
        // saves reading the whole list.
        if (serviceCodeNeedsCheck(serviceId.has_value(), m_loaded.code, code)
            && co_await codeAlreadyTaken(repository, clock, code, serviceId)) {
            if (self) {
                showNotice(
                    QStringLiteral("Услуга с кодом ") + code + QStringLiteral(" уже существует"));
                setSaving(false);
            }
            co_return;
        }
        // The screen went during the code check and the write has not started, so the save is
        // dropped. Past this point m_loaded may be read again.
        if (!self)
            co_return;
        // An edit sends a change map, which can leave stored values untouched; a new service has
        // none and sends every field.
        if (serviceId) {
            const Json changes = serviceChangeMap(values, price.value_or(0), duration, m_loaded);
            // An empty result means that the limit ran out. The call itself goes on and may still
            // succeed, so the user is told that the save is not confirmed, not that it failed.
            inTime = (co_await awaitWithin(clock, serviceFormLimit,
                          keepingRepository(
                              repository, repository->updateService(*serviceId, changes))))
                         .has_value();
        } else {
            const QString description = values.description.trimmed();
            CreateCatalogServiceDto dto;
            dto.code = code;
            dto.name = values.name.trimmed();
            // A blank description is stored as absent, not as an empty text.
            dto.description
                = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
            dto.category = values.category;
            dto.price = price.value_or(0);
            dto.priceType = values.priceType;
            dto.unit = values.unit;
            dto.duration = duration;
            dto.linkedProductGroups = values.linkedGroups;
            dto.images = values.images;
            dto.tags = values.tags;
            dto.active = values.active;
            inTime = (co_await awaitWithin(clock, serviceFormLimit,
                          keepingRepository(repository, repository->createService(dto))))
                         .has_value();
        }
    } catch (...) {
        failure = std::current_exception();
    }

    // Success needs both: no exception and an answer within the limit. Otherwise the code further
    // down picks the text from whichever of the two went wrong.
    if (!failure && inTime) {
        // The write went through: what lists and cards show follows even when the form has
        // closed meanwhile.
        invalidateCatalogItemCaches(container, serviceId);
        if (!self)
            co_return;
        // Set before leave(), since the values still differ from the snapshot and the guard would
        // otherwise ask about unsaved changes.
        m_leaveAllowed = true;
        // Fetched before leaving, which may destroy this screen. The message goes on the window so
        // that it can be seen on the page that follows.
        const QPointer<QWidget> host = window();
        m_leaveGuard->leave();
        if (host)
            SnackBar::show(host,
                serviceId ? QStringLiteral("Услуга обновлена") : QStringLiteral("Услуга создана"),
                *clock);
        // If leaving did not destroy the screen, it must take input again.
        if (self)
            setSaving(false);
        co_return;
    }
    if (!self)
        co_return;
    // The fields keep what was typed, so the user can try again once the form is enabled below.
    SnackBar::show(this, serviceFormSaveFailureText(failure, !inTime), *clock,
        SnackBar::Options { .duration = std::chrono::seconds(4) });
    setSaving(false);
}

// Gives the first field focus when the form was ready before it became visible, as a new service
// is. The zero timer waits until the show event has been handled; the conditions are tested again
// because they may have changed by then, and the timer is dropped if the screen goes first.
void ServiceFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusPending && m_ready)
        QTimer::singleShot(0, this, [this] {
            if (m_focusPending && m_ready && isVisible())
                focusFirstField();
        });
}

void ServiceFormScreen::focusFirstField()
{
    // Cleared for good, so a later reload or a second showing does not pull the focus away from
    // where the user is.
    m_focusPending = false;
    m_code->edit()->setFocus(Qt::OtherFocusReason);
}

} // namespace lapidor
