/*
 * Builds the page for a new or stored bundle, keeps its lines and tags beside the widgets, and
 * writes the result through the repository. The lines change only through setLines, which redraws
 * the tiles, the amounts and the save button together. isDirty compares the current values with a
 * snapshot taken at construction and again after a load, and the leave guard asks it before the
 * page closes. Loading, picking, editing and saving are coroutines that can outlive the widget, so
 * each checks a QPointer after its co_await before it touches a member.
 */
#include "features/bundles/presentation/bundle_form_screen.h"

#include "core/async/detached.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/utils/money_text.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_leave_guard.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/form_validation.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/bundles/presentation/bundle_add_line_sheet.h"
#include "features/bundles/presentation/bundle_form_parts.h"
#include "features/bundles/presentation/bundle_screen_providers.h"
#include "features/services/presentation/service_list_editors.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

const QString bundlesLocation = QStringLiteral("/bundles");

} // namespace

BundleFormScreen::BundleFormScreen(ProviderContainer &container, AppRouter &router,
    std::optional<QString> bundleId, const QString &pageKey, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_bundleId(std::move(bundleId))
    , m_texts(BundleFormTexts::of(*container.read(sProvider)))
{
    setObjectName(QStringLiteral("bundle-form-screen"));
    m_leaveGuard
        = new FormLeaveGuard(this, router, pageKey, bundlesLocation, QStringLiteral("bundle-form"));
    // m_disposed is tested first because isDirty reads child widgets, which must not happen once
    // destruction has begun. m_leaveAllowed silences the question after a successful save, when
    // the values still differ from the snapshot.
    m_leaveGuard->setUnsaved([this] { return !m_disposed && !m_leaveAllowed && isDirty(); });
    m_leaveGuard->setSaving([this] { return m_saving; });
    m_leaveGuard->setTitle([this] { return m_texts.leaveTitle; });
    m_leaveGuard->setQuestion([this] { return m_texts.leaveText; });
    m_leaveGuard->setStayLabel([this] { return m_texts.stay; });
    m_leaveGuard->setLeaveLabel([this] { return m_texts.leave; });

    auto *header = new PageHeader(m_bundleId ? m_texts.titleEdit : m_texts.titleNew, true, this);
    header->backButton()->setObjectName(QStringLiteral("bundle-form-back"));
    connect(header, &PageHeader::backRequested, m_leaveGuard, &FormLeaveGuard::leave);

    m_pages = new QStackedWidget(this);
    // Page 0 of the stack is the progress view and page 1 the form. showBody and setSaving address
    // them by these numbers, so the order of the two addWidget calls matters.
    auto *progress = new StateView(m_pages);
    progress->setObjectName(QStringLiteral("bundle-form-progress"));
    progress->showLoading(QString());
    m_pages->addWidget(progress);

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("bundle-form-body"));
    // Must exist before buildForm, which registers the fields with it and places its summary in
    // the column.
    m_validation = new FormValidation(body, QStringLiteral("bundle-form-summary"));
    buildForm(body);
    QScrollArea *scroll = pageScrollArea(
        contentColumn(body, ContentWidth::Form), QStringLiteral("bundle-form-scroll"), m_pages);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_pages->addWidget(scroll);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(m_pages, 1);

    // A new bundle has nothing to wait for. An edit becomes ready only at the end of loadBundle.
    m_ready = !m_bundleId;
    // Taken after buildForm has set the defaults, so an untouched new form, with its active switch
    // on, is not dirty.
    m_snapshot = values();
    showLines();
    showAmounts();
    if (m_bundleId)
        launchDetached(loadBundle(), QStringLiteral("bundle form load"));
    showBody();
}

BundleFormScreen::~BundleFormScreen()
{
    // Late reports of the fields while the children go change nothing.
    m_disposed = true;
    // The child widgets are deleted by the base class destructor, after members such as m_lines
    // are gone. A textChanged arriving then would run showAmounts on a destroyed list, so the
    // connections are cut here.
    for (FormTextField *field : { m_code, m_name, m_discount })
        disconnect(field->edit(), nullptr, this, nullptr);
    disconnect(m_description->edit(), nullptr, this, nullptr);
    disconnect(m_tags, nullptr, this, nullptr);
}

// Makes a one-line field for the code, the name and the discount. The key completes the object
// name: "code" gives "bundle-form-code".
FormTextField *BundleFormScreen::addText(
    QWidget *body, const QString &key, const QString &label, const QString &hint)
{
    auto *field = new FormTextField(QStringLiteral("bundle-form-") + key, QString(), body);
    field->setLabel(label);
    field->setValidateWhileTyping(false);
    field->edit()->setPlaceholderText(hint);
    field->edit()->setAccessibleName(label);
    return field;
}

void BundleFormScreen::buildForm(QWidget *body)
{
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 32);
    column->setSpacing(8);

    m_code = addText(body, QStringLiteral("code"), m_texts.codeLabel, QStringLiteral("BND_001"));
    // Trims as bundleCreation and bundleChangeMap do; otherwise a code of spaces would pass here
    // and be sent empty.
    m_code->setRule([this](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return m_texts.enterCode;
        return std::nullopt;
    });
    m_validation->add(m_code);
    column->addWidget(m_code);

    m_name = addText(body, QStringLiteral("name"), m_texts.nameLabel, m_texts.nameHint);
    m_name->setRule([this](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return m_texts.enterName;
        return std::nullopt;
    });
    m_validation->add(m_name);
    column->addWidget(m_name);

    m_description = new FormTextArea(QStringLiteral("bundle-form-description"), body);
    m_description->setLabel(m_texts.descriptionLabel);
    m_description->edit()->setPlaceholderText(m_texts.descriptionHint);
    m_description->edit()->setAccessibleName(m_texts.descriptionLabel);
    // Tab moves on to the next control instead of typing a tab character into the description.
    m_description->edit()->setTabChangesFocus(true);
    const QFontMetrics metrics(m_description->edit()->font());
    // Room for three text lines plus 16 px: with a line spacing of 18 px the field is 70 px high.
    m_description->edit()->setFixedHeight(3 * metrics.lineSpacing() + 16);
    column->addWidget(m_description);

    auto *contentsRow = new QHBoxLayout;
    contentsRow->setContentsMargins(0, 8, 0, 0);
    contentsRow->addWidget(
        new ThemedLabel(m_texts.contents, &ColorScheme::onSurface, 16, body, QFont::Bold), 1);
    QPushButton *add = iconTextButton(m_texts.add, QStringLiteral("add"),
        QStringLiteral("bundle-form-add"), QStringLiteral("tonal"), body);
    // The slot cannot wait for the sheet, so the coroutine is started detached. The other buttons
    // of this form do the same.
    connect(add, &QPushButton::clicked, this,
        [this] { launchDetached(pickLine(), QStringLiteral("bundle form add line")); });
    contentsRow->addWidget(add);
    column->addLayout(contentsRow);

    auto *linesCard = new Card(body);
    linesCard->setObjectName(QStringLiteral("bundle-form-lines"));
    m_linesLayout = new QVBoxLayout(linesCard);
    m_linesLayout->setContentsMargins(16, 4, 8, 4);
    m_linesLayout->setSpacing(0);
    // Kept as the parent of the tiles, dividers and empty text that showLines creates again on
    // each change.
    m_linesCard = linesCard;
    column->addWidget(linesCard);

    auto *totals = new Card(body, Card::Look::Filled);
    totals->setObjectName(QStringLiteral("bundle-form-totals"));
    auto *grid = new QVBoxLayout(totals);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setSpacing(6);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(
        new ThemedLabel(m_texts.total, &ColorScheme::onSurface, 16, totals, QFont::Medium), 1);
    m_total = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, totals, QFont::Bold);
    m_total->setObjectName(QStringLiteral("bundle-form-total"));
    totalRow->addWidget(m_total);
    grid->addLayout(totalRow);
    // A widget and not a bare layout, so that showAmounts can hide the whole row through the
    // label's parentWidget. Putting the label into another parent would make it hide the wrong
    // thing.
    auto *discountedRow = new QWidget(totals);
    auto *discountedLayout = new QHBoxLayout(discountedRow);
    discountedLayout->setContentsMargins(0, 0, 0, 0);
    auto *discountedLabel = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, discountedRow);
    discountedLabel->setObjectName(QStringLiteral("bundle-form-discounted-label"));
    m_discountedLabel = discountedLabel;
    discountedLayout->addWidget(discountedLabel, 1);
    m_discounted
        = new ThemedLabel(QString(), &ColorScheme::onSurface, 16, discountedRow, QFont::Bold);
    m_discounted->setObjectName(QStringLiteral("bundle-form-discounted"));
    m_discounted->setTone(&kit::positiveColor);
    discountedLayout->addWidget(m_discounted);
    grid->addWidget(discountedRow);
    column->addWidget(totals);
    column->addSpacing(8);

    m_discount
        = addText(body, QStringLiteral("discount"), m_texts.discountLabel, QStringLiteral("10"));
    m_discount->setSuffix(QStringLiteral("%"));
    m_discount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_discount->setRule([this](const QString &text) { return bundleDiscountError(text, m_texts); });
    m_validation->add(m_discount);
    // textChanged also fires for setText, so the amounts follow both typing and fill. The tiles
    // don't depend on this field and are left as they are.
    connect(m_discount->edit(), &QLineEdit::textChanged, this, [this] { showAmounts(); });
    column->addWidget(m_discount);

    m_tags = new ServiceListEditor(ServiceListEditor::Texts { QStringLiteral("bundle-form-tags"),
                                       m_texts.tagsHeading, m_texts.tagField, m_texts.tagHint },
        body);
    // values() reads the tags from m_tagList, not from the editor, so the copy must be updated on
    // each change. The editor is then given the same list to keep the two equal.
    connect(m_tags, &ServiceListEditor::changed, this, [this](const QStringList &tags) {
        m_tagList = tags;
        m_tags->setItems(tags);
    });
    column->addWidget(m_tags);

    column->addWidget(switchRow(QStringLiteral("bundle-form-active"), m_texts.active,
        m_texts.activeHint, QMargins(0, 8, 0, 12), body, &m_active));
    // Set before the constructor takes its snapshot; set later, it would make a new form count as
    // changed.
    m_active->setChecked(true);

    m_submit = new BusyButton(body);
    m_submit->setObjectName(QStringLiteral("bundle-form-save"));
    m_submit->setLabel(m_bundleId ? m_texts.save : m_texts.create);
    connect(m_submit, &QPushButton::clicked, this,
        [this] { launchDetached(save(), QStringLiteral("bundle save")); });
    column->addWidget(m_submit);
    // Tells why the save button is disabled; showBody shows it exactly while there are no lines.
    m_needLine = new ThemedLabel(m_texts.needLine, &ColorScheme::error, 12, body);
    m_needLine->setObjectName(QStringLiteral("bundle-form-need-line"));
    m_needLine->setWordWrap(true);
    column->addWidget(m_needLine);
    column->addWidget(m_validation->summary());
    column->addStretch(1);

    // Enter in a one-line field saves, as the main button does.
    for (FormTextField *field : { m_code, m_name, m_discount })
        connect(field->edit(), &QLineEdit::returnPressed, this,
            [this] { launchDetached(save(), QStringLiteral("bundle save")); });
}

// Gives the texts as typed, without trimming, so a space added at the end of the name already
// counts as a change. Trimming is left to bundleCreation and bundleChangeMap.
BundleFormValues BundleFormScreen::values() const
{
    BundleFormValues values;
    values.code = m_code->text();
    values.name = m_name->text();
    values.description = m_description->text();
    values.discount = m_discount->text();
    values.active = m_active->isChecked();
    values.lines = m_lines;
    values.tags = m_tagList;
    return values;
}

bool BundleFormScreen::isDirty() const
{
    // Compares contents, not a record of edits: typing a letter and deleting it again leaves the
    // form clean. The order of lines and tags counts too.
    return values() != m_snapshot;
}

void BundleFormScreen::addLine(const BundleLineItem &line)
{
    // A merge adds no new tile, only a larger quantity in an old one, so the user gets a notice
    // about it.
    AddedLine added = addBundleLine(m_lines, line);
    setLines(std::move(added.lines));
    if (added.merged)
        showNotice(m_texts.merged);
}

void BundleFormScreen::fill(const BundleFormValues &values)
{
    // Setting the discount may run showAmounts while m_lines still holds the old lines. That
    // passing result is corrected by setLines, which therefore comes last.
    m_code->setText(values.code);
    m_name->setText(values.name);
    m_description->setText(values.description);
    m_discount->setText(values.discount);
    // Shows the beginning of a long text instead of its end.
    for (FormTextField *field : { m_code, m_name, m_discount })
        field->edit()->setCursorPosition(0);
    m_active->setChecked(values.active);
    m_tagList = values.tags;
    m_tags->setItems(values.tags);
    setLines(values.lines);
}

void BundleFormScreen::setLines(QList<BundleLineItem> lines)
{
    // Stored first, because the three calls below all read m_lines.
    m_lines = std::move(lines);
    showLines();
    showAmounts();
    showBody();
}

void BundleFormScreen::showLines()
{
    while (QLayoutItem *item = m_linesLayout->takeAt(0)) {
        // Out of the tree at once; a tile's own press may be what changed the lines.
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt hands the layout item to the caller, so it is deleted here. Deleting the item
        // doesn't delete its widget, which is why the widget gets its own deleteLater above.
        delete item;
    }
    if (m_lines.isEmpty()) {
        auto *empty
            = new ThemedLabel(m_texts.noLines, &ColorScheme::onSurfaceVariant, 14, m_linesCard);
        empty->setObjectName(QStringLiteral("bundle-form-no-lines"));
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(56);
        m_linesLayout->addWidget(empty);
        return;
    }
    for (int i = 0; i < m_lines.size(); ++i) {
        // Dividers stand only between tiles: three lines give two dividers.
        if (i > 0)
            m_linesLayout->addWidget(new Divider(Qt::Horizontal, m_linesCard));
        // The tile's handlers capture its index. That holds because any change of the lines
        // rebuilds all tiles with fresh indexes; moving or removing a single tile without a
        // rebuild would leave the others pointing at the wrong line.
        auto *tile = new BundleLineTile(m_lines.at(i), m_texts, m_linesCard);
        connect(tile, &BundleLineTile::editRequested, this,
            [this, i] { launchDetached(editLine(i), QStringLiteral("bundle form edit line")); });
        // Removed at once, without a question.
        connect(tile, &BundleLineTile::removeRequested, this, [this, i] {
            if (i >= m_lines.size())
                return;
            // Works on a copy and passes it to setLines, so the tiles, amounts and button can't
            // fall behind the list.
            QList<BundleLineItem> lines = m_lines;
            lines.removeAt(i);
            setLines(std::move(lines));
        });
        m_linesLayout->addWidget(tile);
    }
}

void BundleFormScreen::showAmounts()
{
    const double total = bundleTotal(m_lines);
    // Read on each keystroke, before the field's rule has been checked, so the text may be empty
    // or half typed.
    const std::optional<double> discount = readBundleDiscount(m_discount->text());
    const std::optional<double> discounted = bundleDiscountedPrice(total, discount);
    m_total->setText(formatMoneyWhole(total));
    // The row shows only when there is a discounted price. The dereference of discount below
    // relies on bundleDiscountedPrice giving none when the discount is none.
    m_discountedLabel->parentWidget()->setVisible(discounted.has_value());
    if (discounted) {
        m_discountedLabel->setText(m_texts.withDiscount(*discount));
        m_discounted->setText(formatMoneyWhole(*discounted));
    }
}

void BundleFormScreen::showBody()
{
    m_needLine->setVisible(m_lines.isEmpty());
    // The button is busy during a write and enabled only with at least one line. save() tests both
    // again, since Enter in a field calls it without the button.
    m_submit->setState(m_saving, !m_lines.isEmpty());
    if (!m_ready) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentIndex(1);
    // The first focus is given once. When the form is ready before it is visible, the flag stays
    // set and showEvent takes over.
    if (m_focusPending && isVisible()) {
        m_focusPending = false;
        m_code->edit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> BundleFormScreen::loadBundle()
{
    QPointer<BundleFormScreen> self(this);
    ProviderContainer &container = m_container;
    const QString id = *m_bundleId;
    std::optional<CatalogBundle> bundle;
    std::exception_ptr failure;
    try {
        // The future is awaited inside the try so that a failed load arrives as an exception.
        bundle = co_await container.read(catalogBundleProvider(id).future());
    } catch (...) {
        // Kept for later, because the form may be gone by now and must be checked before a notice
        // is shown.
        failure = std::current_exception();
    }
    // The QPointer clears only when the base class destructor runs; m_disposed covers the time
    // from the start of this class's own destructor.
    if (!self || m_disposed)
        co_return;
    if (bundle && !m_filled) {
        fill(bundleFormValues(*bundle));
        m_filled = true;
        // Read back from the widgets and not taken from the bundle, so a text that a field alters
        // on entry doesn't make the form dirty.
        m_snapshot = values();
    } else if (failure) {
        showNotice(m_texts.loadErrorPrefix + bundleFailureText(failure));
    }
    // Set after a failure too, or the progress page would stay forever. The form then opens empty
    // but can't be saved: without lines save() stops, and with added lines they differ from the
    // empty snapshot.
    m_ready = true;
    showBody();
}

void BundleFormScreen::setSaving(bool saving)
{
    // Set before showBody, which passes it to the button.
    m_saving = saving;
    // The whole form stops taking input while the write runs.
    m_pages->widget(1)->setEnabled(!saving);
    showBody();
}

void BundleFormScreen::showNotice(const QString &text)
{
    SnackBar::show(this, text, *m_container.read(clockProvider));
}

QCoro::Task<void> BundleFormScreen::pickLine()
{
    // m_picking keeps a second press from opening another sheet while the first is still waiting
    // for an answer.
    if (m_disposed || m_saving || m_picking)
        co_return;
    QPointer<BundleFormScreen> self(this);
    m_picking = true;
    const std::optional<BundleLineItem> line
        = co_await pickBundleLineInSheet(this, m_container, m_texts);
    if (!self)
        co_return;
    // Reset before the result is looked at, so that closing the sheet without a choice also frees
    // the add button.
    m_picking = false;
    if (line && !m_disposed)
        addLine(*line);
}

QCoro::Task<void> BundleFormScreen::editLine(int index)
{
    if (m_disposed || m_saving || index < 0 || index >= m_lines.size())
        co_return;
    QPointer<BundleFormScreen> self(this);
    // A copy, because m_lines can be replaced while the dialog is open. It is both the dialog's
    // starting value and the mark by which the line is recognised afterwards.
    const BundleLineItem before = m_lines.at(index);
    const std::optional<BundleLineItem> changed
        = co_await editBundleLineInWindow(this, before, m_texts);
    if (!self || !changed || m_disposed)
        co_return;
    // The line may have moved meanwhile; change it only where it still stands.
    if (index >= m_lines.size() || !(m_lines.at(index) == before))
        co_return;
    QList<BundleLineItem> lines = m_lines;
    lines[index] = *changed;
    setLines(std::move(lines));
}

QCoro::Task<void> BundleFormScreen::save()
{
    // Guards the Enter key, which gets here even when the button is disabled, and keeps a second
    // write from starting during the first.
    if (m_disposed || !m_ready || m_saving || m_lines.isEmpty())
        co_return;
    if (!m_validation->validateAll())
        co_return;
    // Taken once before the write, so what was checked is also what is sent.
    const BundleFormValues values = this->values();
    // Any difference counts, also a changed quantity or order. A line removed and then added again
    // with equal values at its old place passes.
    if (m_bundleId && values.lines != m_snapshot.lines) {
        showNotice(m_texts.linesLocked);
        co_return;
    }
    setSaving(true);

    // What the code needs after the co_await is copied into locals, since the form may be deleted
    // during the write. The container is only referenced and so must outlive the form.
    QPointer<BundleFormScreen> self(this);
    ProviderContainer &container = m_container;
    const std::optional<QString> bundleId = m_bundleId;
    const BundleFormTexts texts = m_texts;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        const std::shared_ptr<BundleRepository> repository
            = container.read(bundleRepositoryProvider);
        // An edit sends only the change map, a new bundle the whole record with its lines and
        // amounts.
        if (bundleId)
            co_await repository->updateBundle(*bundleId, bundleChangeMap(values));
        else
            co_await repository->createBundle(bundleCreation(values));
    } catch (...) {
        failure = std::current_exception();
    }

    if (!failure) {
        // The write went through: the list and the card follow even when the form has gone.
        container.invalidate(catalogBundlesProvider);
        // The single bundle is held under its own id, so an edit must drop it as well, or opening
        // it again could show the old values.
        if (bundleId)
            container.invalidate(catalogBundleProvider(*bundleId));
        if (!self)
            co_return;
        // Has to come before leave(): the values still differ from the snapshot, and the guard
        // would ask about unsaved changes that are already stored.
        m_leaveAllowed = true;
        // Taken before leaving, so that the message can appear in the window that remains. The
        // QPointer covers the case that the window goes away too.
        const QPointer<QWidget> host = window();
        m_leaveGuard->leave();
        if (host)
            SnackBar::show(host, bundleId ? texts.updated : texts.created, *clock);
        // The form may still exist after leave(), and then it must take input again.
        if (self)
            setSaving(false);
        co_return;
    }
    if (!self)
        co_return;
    // The form stays open with its values, so the user can correct them and save again.
    SnackBar::show(this, texts.errorPrefix + bundleFailureText(failure), *clock,
        SnackBar::Options { .duration = std::chrono::seconds(4) });
    setSaving(false);
}

void BundleFormScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Waits for the next turn of the event loop, when showing is finished. The conditions are
    // tested again there because showBody may have set the focus, or the page may have been
    // hidden, in between. With this as the context, the call is dropped if the form is destroyed
    // first.
    if (m_focusPending && m_ready)
        QTimer::singleShot(0, this, [this] {
            if (m_focusPending && m_ready && isVisible()) {
                m_focusPending = false;
                m_code->edit()->setFocus(Qt::OtherFocusReason);
            }
        });
}

} // namespace lapidor
