/*
 * Runs the form that creates a template, or edits one when an id is given. The constructor builds
 * the fields and takes a snapshot of them; for an edit it also starts a load, which fills the
 * fields and renews the snapshot. Unsaved changes are the difference between the current values
 * and that snapshot. Loading and saving are coroutines that can outlast the widget, so they copy
 * what they need before waiting and check a guarded pointer afterwards. showBody turns the
 * loading, failure and saving flags into what the user sees.
 */
#include "features/templates/presentation/template_form_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_pages.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "features/services/presentation/service_list_editors.h"
#include "features/templates/data/template_providers.h"
#include "features/templates/presentation/template_screen_texts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString formFallback = QStringLiteral("/templates");

// Nothing to say: the template form's tags editor ignores an empty or repeated tag silently.
QString noNotice(const QString &)
{
    return {};
}

} // namespace

TemplateFormScreen::TemplateFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> templateId, const QString &pageKey, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_templateId(std::move(templateId))
{
    setObjectName(QStringLiteral("template-form-screen"));
    m_leaveGuard
        = new FormLeaveGuard(this, router, pageKey, formFallback, QStringLiteral("template-form"));
    // The guard gets a function and not a value, so the answer is current when it asks. m_disposed
    // is tested first because isDirty reads child widgets, which must not be touched during
    // destruction. m_leaveAllowed lets a saved form go although its values still differ from the
    // snapshot.
    m_leaveGuard->setUnsaved([this] { return !m_disposed && !m_leaveAllowed && isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setQuestion([] { return templatetexts::leaveText; });

    auto *header = new PageHeader(
        m_templateId ? templatetexts::editTitle : templatetexts::newTitle, true, this);
    header->backButton()->setObjectName(QStringLiteral("template-form-back"));
    connect(header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = formPages(
        QStringLiteral("template-form"), QString(),
        [this](QWidget *body) {
            // The validation has to exist before buildForm runs, since each field is registered
            // with it as it is made.
            m_validation = new FormValidation(body, QStringLiteral("template-form-summary"));
            buildForm(body);
        },
        this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_pages, 1);

    // Reads the fields, so the builder given to formPages must have run by now. For a new template
    // this is the lasting baseline; for an edit loadTemplate replaces it after filling the form.
    takeSnapshot();
    if (m_templateId) {
        // Set before the launch: a template already at hand could let the task finish within the
        // call and clear the flag, and setting it afterwards would leave the form on the loading
        // page.
        m_loading = true;
        launchDetached(loadTemplate(), QStringLiteral("template form load"));
    }
    showBody();
}

TemplateFormScreen::~TemplateFormScreen()
{
    // Late reports of the fields and the editor, while the children go, change nothing.
    m_disposed = true;
    // The base destructor deletes the children after this class's own members, such as m_tagList,
    // have gone. A signal from a dying field must not reach this object then, so the connections
    // are cut here.
    for (FormTextField *field : { m_name, m_imageUrl, m_sortOrder })
        disconnect(field->edit(), nullptr, this, nullptr);
    disconnect(m_text->edit(), nullptr, this, nullptr);
    disconnect(m_tags, nullptr, this, nullptr);
}

// Makes a one-line field whose key completes its object name, registers it for validation and lets
// Enter start a save. Placing it in the layout is left to the caller.
FormTextField *TemplateFormScreen::addField(QWidget *body, const QString &key, const QString &label,
    const QString &hint, FormTextField::Rule rule)
{
    auto *field = new FormTextField(QStringLiteral("template-form-") + key, QString(), body);
    field->setLabel(label);
    field->setValidateWhileTyping(false);
    field->edit()->setPlaceholderText(hint);
    field->setRule(std::move(rule));
    m_validation->add(field);
    connect(field->edit(), &QLineEdit::returnPressed, this, &TemplateFormScreen::startSave);
    return field;
}

void TemplateFormScreen::buildForm(QWidget *body)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);

    auto *categoryBox = new QWidget(body);
    auto *categoryColumn = new QVBoxLayout(categoryBox);
    categoryColumn->setContentsMargins(0, 0, 0, 8);
    categoryColumn->setSpacing(4);
    categoryColumn->addWidget(new ThemedLabel(
        QStringLiteral("Категория *"), &ColorScheme::onSurfaceVariant, 12, categoryBox));
    m_category = new QComboBox(categoryBox);
    m_category->setObjectName(QStringLiteral("template-form-category"));
    m_category->setAccessibleName(QStringLiteral("Категория"));
    m_category->setMinimumHeight(48);
    for (TemplateCategory category : allTemplateCategories) {
        // The category travels as the item's data. values() and fill() look it up there and not by
        // position, so the order of the list can change without harm.
        m_category->addItem(materialIcon(templateCategoryIcon(category), 20),
            templateCategoryLabel(category), int(category));
    }
    categoryColumn->addWidget(m_category);
    categoryBox->setFocusProxy(m_category);
    column->addWidget(categoryBox);

    m_name = addField(body, QStringLiteral("name"), QStringLiteral("Название *"),
        QStringLiteral("Название шаблона"), templateNameError);
    column->addWidget(m_name);

    m_text = new FormTextArea(QStringLiteral("template-form-text"), body);
    m_text->setLabel(QStringLiteral("Текст"));
    m_text->setValidateWhileTyping(false);
    m_text->setRule(templateTextError);
    m_text->edit()->setPlaceholderText(QStringLiteral("Текст эпитафии или надписи..."));
    // Tab moves to the next field instead of putting a tab character into the text.
    m_text->edit()->setTabChangesFocus(true);
    // Five lines in the font the style gives it, with the document's and the frame's margins.
    QPlainTextEdit *textEdit = m_text->edit();
    textEdit->ensurePolished();
    const int textMargins = int(2 * textEdit->document()->documentMargin())
        + textEdit->contentsMargins().top() + textEdit->contentsMargins().bottom()
        + 2 * textEdit->frameWidth();
    // With a line spacing of 20 and margins of 12 this gives 5 * 20 + 12 + 4 = 116 pixels.
    textEdit->setFixedHeight(5 * textEdit->fontMetrics().lineSpacing() + textMargins + 4);
    m_validation->add(m_text);
    connect(m_text->edit(), &QPlainTextEdit::textChanged, this, &TemplateFormScreen::limitText);
    column->addWidget(m_text);

    m_imageUrl = addField(body, QStringLiteral("image-url"), QStringLiteral("URL изображения"),
        QStringLiteral("https://example.com/image.png"), templateImageUrlError);
    m_imageUrl->edit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(m_imageUrl);

    m_sortOrder = addField(body, QStringLiteral("sort-order"), QStringLiteral("Порядок сортировки"),
        QStringLiteral("0"), templateSortOrderError);
    m_sortOrder->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Matches the default in TemplateFormValues and is set before the constructor takes its
    // snapshot, so an untouched new form does not count as changed.
    m_sortOrder->setText(QStringLiteral("0"));
    column->addWidget(m_sortOrder);

    m_tags = new ServiceListEditor(
        ServiceListEditor::Texts { QStringLiteral("template-form-tags"), QStringLiteral("Теги"),
            QStringLiteral("Добавить тег"), QStringLiteral("Введите тег и нажмите Enter"),
            QString(), &noNotice },
        body);
    // Every change hands the whole new list over; the form keeps it and shows it back.
    connect(m_tags, &ServiceListEditor::changed, this, [this](const QStringList &tags) {
        // m_tagList is the list that counts: values() reads it and never asks the editor.
        m_tagList = tags;
        m_tags->setItems(tags);
    });
    column->addWidget(m_tags);

    column->addWidget(switchRow(QStringLiteral("template-form-popular"), templatetexts::popular,
        templatetexts::popularHint, QMargins(0, 8, 0, 12), body, &m_popular));

    // The button sits inside the form's body, so it is hidden with the form while the loading page
    // shows.
    m_submit = new BusyButton(body);
    m_submit->setObjectName(QStringLiteral("template-form-save"));
    m_submit->setLabel(m_templateId ? QStringLiteral("Сохранить") : QStringLiteral("Создать"));
    connect(m_submit, &QPushButton::clicked, this, &TemplateFormScreen::startSave);
    column->addWidget(m_submit);
    column->addWidget(m_validation->summary());
    column->addStretch(1);
}

// Cuts the text back to templateTextLimit after each change. The removal itself fires textChanged
// again, but that second call finds no excess and returns. The count includes outer spaces, so it
// is at least as strict as templateTextError, which trims first.
void TemplateFormScreen::limitText()
{
    QPlainTextEdit *edit = m_text->edit();
    const int excess = int(edit->toPlainText().size()) - templateTextLimit;
    if (excess <= 0)
        return;
    // What was just typed or pasted stands before the cursor: its overflow goes.
    QTextCursor cursor = edit->textCursor();
    const int end = cursor.position();
    // With 503 characters and the cursor at 120, the excess is 3 and characters 117 to 119 go.
    // With the cursor at 2 there is too little before it: start becomes 0 and the first 3
    // characters go. Either way 500 remain.
    const int start = std::max(0, end - excess);
    cursor.setPosition(start);
    cursor.setPosition(start == 0 ? excess : end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // textCursor() returned a copy, so the edit's own cursor is set explicitly to the place of the
    // cut.
    edit->setTextCursor(cursor);
}

// Collects the fields as typed, without trimming. A single added space therefore makes the form
// dirty, although the rules drop it when the data is sent.
TemplateFormValues TemplateFormScreen::values() const
{
    TemplateFormValues values;
    values.name = m_name->text();
    values.text = m_text->text();
    values.imageUrl = m_imageUrl->text();
    values.sortOrder = m_sortOrder->text();
    values.category = TemplateCategory(m_category->currentData().toInt());
    values.popular = m_popular->isChecked();
    values.tags = m_tagList;
    return values;
}

bool TemplateFormScreen::isDirty() const
{
    return values() != m_snapshot;
}

void TemplateFormScreen::takeSnapshot()
{
    m_snapshot = values();
}

// Only writes to the widgets and m_tagList. The caller has to take a snapshot afterwards, or the
// loaded values would count as unsaved changes.
void TemplateFormScreen::fill(const TemplateFormValues &values)
{
    m_name->setText(values.name);
    m_text->setText(values.text);
    m_imageUrl->setText(values.imageUrl);
    m_sortOrder->setText(values.sortOrder);
    // A long text shows from its start, not scrolled to its end.
    for (FormTextField *field : { m_name, m_imageUrl, m_sortOrder })
        field->edit()->setCursorPosition(0);
    m_category->setCurrentIndex(m_category->findData(int(values.category)));
    m_popular->setChecked(values.popular);
    m_tagList = values.tags;
    m_tags->setItems(values.tags);
}

// Fetches the template and fills the form with it, or offers a retry when that fails. It runs for
// the first load and for each retry, and both callers set m_loading beforehand.
QCoro::Task<void> TemplateFormScreen::loadTemplate()
{
    const QPointer<TemplateFormScreen> self(this);
    ProviderContainer &container = m_container;
    const QString id = *m_templateId;
    std::optional<EngravingTemplate> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await container.read(templateProvider(id).future());
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer covers a form already destroyed. m_disposed covers one whose destructor is
    // running, because a QPointer is cleared only later, in the base class.
    if (!self || m_disposed)
        co_return;
    m_loading = false;
    // m_loaded lets only the first successful load fill the fields, so a later one cannot
    // overwrite what the user has typed since.
    if (loaded && !m_loaded) {
        fill(TemplateFormValues::of(*loaded));
        m_loaded = true;
        m_loadFailed = false;
        takeSnapshot();
    } else if (!loaded) {
        m_loadFailed = true;
        // The notice stays until it is closed, which keeps the retry within reach. Its action
        // checks the pointer, since it may be pressed after the form has gone.
        m_loadNotice
            = SnackBar::show(this, templateLoadFailureText(failure), *container.read(clockProvider),
                SnackBar::Options { .actionText = QStringLiteral("Повторить"),
                    .onAction =
                        [self] {
                            if (self)
                                self->retryLoad();
                        },
                    .untilClosed = true });
    }
    showBody();
}

// Does nothing for a new template, during a load or after a successful one, so pressing retry
// twice starts a single load.
void TemplateFormScreen::retryLoad()
{
    if (!m_templateId || m_disposed || m_loading || m_loaded)
        return;
    // Without this the provider could answer with the failed result it already holds.
    m_container.invalidate(templateProvider(*m_templateId));
    m_loading = true;
    showBody();
    launchDetached(loadTemplate(), QStringLiteral("template form load"));
}

// Derives the visible page, the button and the focus from the flags, so it has to be called after
// m_loading, m_loadFailed or m_saving changes. Page 0 is the loading page and page 1 the form.
void TemplateFormScreen::showBody()
{
    m_pages->setCurrentIndex(m_loading ? 0 : 1);
    // An edit whose template never loaded would send blank values over it.
    m_submit->setState(m_saving, !m_loadFailed);
    m_submit->setToolTip(m_loadFailed ? templatetexts::notLoaded : QString());
    // The name field gets the focus once. When the form is ready before it is visible, the flag
    // stays set and showEvent does this instead.
    if (!m_loading && m_focusPending && isVisible()) {
        m_focusPending = false;
        m_name->edit()->setFocus(Qt::OtherFocusReason);
    }
}

void TemplateFormScreen::setSaving(bool saving)
{
    m_saving = saving;
    // The whole form stops taking input while the write runs.
    m_pages->widget(1)->setEnabled(!saving);
    showBody();
}

void TemplateFormScreen::startSave()
{
    launchDetached(save(), QStringLiteral("template save"));
}

// Validates the form, writes it and leaves the page. Reasons to refuse are tested before the form
// is locked, so a refused save leaves it ready for input.
QCoro::Task<void> TemplateFormScreen::save()
{
    if (m_disposed || m_loading || m_saving)
        co_return;
    // The button is disabled in this case, but Enter in a field comes here as well, so the check
    // is needed again.
    if (m_loadFailed) {
        SnackBar::show(this, templatetexts::notLoaded, *m_container.read(clockProvider));
        co_return;
    }
    if (!m_validation->validateAll())
        co_return;
    // Set before the first wait, so a second Enter or click meets m_saving and sends nothing
    // twice.
    setSaving(true);

    const QPointer<TemplateFormScreen> self(this);
    ProviderContainer &container = m_container;
    const std::optional<QString> templateId = m_templateId;
    // A copy of the form at this moment; together with the other locals it lets the task finish
    // without touching the form.
    const TemplateFormValues values = this->values();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        // Holding the repository here keeps it alive until the write ends, even if its provider is
        // rebuilt meanwhile.
        const std::shared_ptr<TemplateRepository> repository
            = container.read(templateRepositoryProvider);
        if (templateId)
            co_await repository->updateTemplate(*templateId, templateChangeMap(values));
        else
            co_await repository->createTemplate(templateCreateDto(values));
    } catch (...) {
        failure = std::current_exception();
    }
    // After a failure the form is unlocked with its content and snapshot untouched, so the user
    // can try again and is still asked before leaving with changes.
    if (failure) {
        if (self) {
            SnackBar::show(this, templateActionFailureText(failure), *clock);
            setSaving(false);
        }
        co_return;
    }
    // The write went through: the lists and the card follow even when the form has gone.
    container.invalidate(templatesProvider);
    container.invalidate(popularTemplatesProvider);
    // A newly created template has no id known here, so there is no single entry to refresh.
    if (templateId)
        container.invalidate(templateProvider(*templateId));
    if (!self)
        co_return;
    // The snapshot still dates from before the save, so without this the guard would be told that
    // the values just written are unsaved.
    m_leaveAllowed = true;
    // Taken before leaving, because the form may be out of its window or destroyed afterwards; the
    // notice has to appear on what remains.
    const QPointer<QWidget> host = window();
    m_leaveGuard->leave();
    if (host)
        SnackBar::show(host, templateId ? templatetexts::updated : templatetexts::created, *clock);
    if (self)
        setSaving(false);
}

void TemplateFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusPending && !m_loading) {
        // Waits for the next turn of the event loop, when the show has been dealt with. The
        // conditions are tested again because showBody may have set the focus, or the form may
        // have been hidden, in between.
        QTimer::singleShot(0, this, [this] {
            if (m_focusPending && !m_loading && isVisible()) {
                m_focusPending = false;
                m_name->edit()->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

} // namespace lapidor
