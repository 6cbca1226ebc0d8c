/*
 * Shows one bundle in full and carries out its deletion. The screen observes the bundle's
 * provider, and each state that arrives puts the loading view, an error or a newly built body into
 * the page frame; retry only invalidates the provider and lets the observer do the rest. The line
 * table fills a grid and keeps the same texts in a list for lookup, and a sideways scroll area
 * wraps it. Deleting goes from the menu through a queued call to a dialog, then to a detached
 * coroutine that can outlive both dialog and screen, so it works from guarded pointers and local
 * copies.
 */
#include "features/bundles/presentation/bundle_detail_screen.h"

#include "core/async/detached.h"
#include "core/network/path_encoding.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/utils/money_text.h"
#include "core/widgets/card.h"
#include "core/widgets/detail_page_frame.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/image_pager.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/widget_helpers.h"
#include "features/bundles/data/bundle_providers.h"
#include "features/bundles/presentation/bundle_price_block.h"
#include "features/bundles/presentation/bundle_screen_providers.h"

#include <QGridLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int bodyMargin = 24;

// The closing row's background: a light tint of the primary colour.
class TintedRow final : public QWidget
{
public:
    explicit TintedRow(QWidget *parent)
        : QWidget(parent)
    {
        // The tint is only a backdrop, so mouse events pass through it to whatever lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read at each paint, so a repaint after a theme change picks up the new
        // primary colour.
        QColor tint = kit::colors().primary;
        tint.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(rect(), 8, 8);
    }
};

// A scroll area that pans its content sideways and is as high as the content, plus the
// scroll bar while one is needed.
class SidewaysScroll final : public QScrollArea
{
public:
    SidewaysScroll(QWidget *content, QWidget *parent)
        : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // Resizable content is stretched to the area's width but not squeezed below its minimum
        // size hint; that remainder is what the area pans over.
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidget(content);
        // The vertical policy is Fixed, so the height comes from the hints alone, and the
        // height-for-width flag makes a layout ask heightForWidth() for it.
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }

    // Long names wrap: the height follows the width the content gets, plus the bar while the
    // content is wider than the area.
    int heightForWidth(int width) const override
    {
        // Worked through: content at least 600 wide in an area of 400 is measured at 600, and the
        // bar's height is added. In an area of 800 it is measured at 800 with no bar. Measuring at
        // 400 would count line wraps that the content, held at 600, does not have.
        const int least = widget()->minimumSizeHint().width();
        const int bar = least > width ? horizontalScrollBar()->sizeHint().height() : 0;
        const int contentWidth = std::max(least, width);
        const int contentHeight = widget()->hasHeightForWidth()
            ? widget()->heightForWidth(contentWidth)
            : widget()->sizeHint().height();
        return contentHeight + bar;
    }

    QSize sizeHint() const override
    {
        const int width = widget()->sizeHint().width();
        return { width, heightForWidth(width) };
    }

    // A minimum width of 0 lets the surrounding layout make the area narrower than its content,
    // which is when panning starts. The height is taken for the current width.
    QSize minimumSizeHint() const override { return { 0, heightForWidth(width()) }; }

protected:
    // The bar shows exactly when the height makes room for it.
    void resizeEvent(QResizeEvent *event) override
    {
        // This replaces the constructor's as-needed policy with the same strict comparison
        // heightForWidth() makes. With no frame and no vertical bar, the viewport size in the
        // event is as wide as the area, so both reach the same answer: 600 in 400 shows the bar,
        // 600 in 600 does not.
        setHorizontalScrollBarPolicy(widget()->minimumSizeHint().width() > event->size().width()
                ? Qt::ScrollBarAlwaysOn
                : Qt::ScrollBarAlwaysOff);
        QScrollArea::resizeEvent(event);
    }
};

ThemedLabel *heading(const QString &text, QWidget *parent)
{
    return new ThemedLabel(text, &ColorScheme::onSurface, 16, parent, QFont::Bold);
}

// Returns an empty named box and hands its layout back through column. The caller fills that
// layout and must still add the box to the page.
QWidget *section(const QString &name, QWidget *parent, QVBoxLayout **column)
{
    auto *box = new QWidget(parent);
    box->setObjectName(name);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(0, 8, 0, 0);
    (*column)->setSpacing(8);
    return box;
}

QString lineIcon(const BundleLineItem &line)
{
    return !bundleLineIsService(line) ? QStringLiteral("inventory_2")
                                                     : QStringLiteral("build");
}

void showNotice(QWidget *host, const QString &text, Clock &clock)
{
    // The callers pass a guarded pointer, which turns null once the window is gone; the notice is
    // then dropped.
    if (host)
        SnackBar::show(host, text, clock); // 4 s
}

// Both parameters are taken by value, so they live in the coroutine's frame. The shared pointer
// keeps the repository alive until the deletion ends, even if its provider lets go of it
// meanwhile.
QCoro::Task<void> deleteKeepingRepository(std::shared_ptr<BundleRepository> repository, QString id)
{
    co_await repository->deleteBundle(std::move(id));
}

} // namespace

// ---- BundleLineTable ----

BundleLineTable::BundleLineTable(const CatalogBundle &bundle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bundle-line-table"));
    const BundleDetailTexts texts;
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(Name, 1);
    // The name column takes the spare width, but its wrapping labels could otherwise shrink to a
    // sliver. This floor adds to the table's minimum width, and below that the surrounding scroll
    // area pans.
    grid->setColumnMinimumWidth(Name, 160);

    const auto numberAlign = Qt::AlignRight | Qt::AlignVCenter;
    // Makes one text cell for the header, line and total rows alike. Only the outer columns get
    // the 12 pixel side margin, which keeps text off the table's edges, and columns from Quantity
    // onwards are right-aligned.
    const auto place = [&](int row, int column, const QString &text, bool bold, bool header) {
        auto *label = new ThemedLabel(text,
            header ? &ColorScheme::onSurfaceVariant : &ColorScheme::onSurface, header ? 12 : 14,
            this, bold ? QFont::Bold : (header ? QFont::Medium : QFont::Normal));
        label->setTextFormat(Qt::PlainText);
        label->setContentsMargins(column == Type ? 12 : 0, 10, column == Total ? 12 : 0, 10);
        if (column == Name)
            label->setWordWrap(true);
        grid->addWidget(label, row, column, column >= Quantity ? numberAlign : Qt::AlignVCenter);
    };

    // Titles, cells and totals are indexed by the Column enum, so their order and length must
    // change together with it.
    const QStringList titles { texts.columnType, texts.columnName, texts.columnQuantity,
        texts.columnPrice, texts.columnDiscount, texts.columnTotal };
    for (int column = 0; column < ColumnCount; ++column)
        place(0, column, titles[column], false, true);

    // Grid row 0 is the header, which m_cells leaves out, so grid row n belongs to m_cells[n - 1].
    // Two lines take grid rows 1 and 2 and the total row 3, and rowCount() is 3.
    int row = 1;
    for (const BundleLineItem &line : bundle.items) {
        // The optional is tested before it is read. A missing discount and a discount of 0 both
        // show "-".
        const bool discounted = line.discount && *line.discount > 0;
        const QStringList cells { lineIcon(line), line.itemName, QString::number(line.quantity),
            formatMoneyWhole(line.unitPrice),
            discounted ? bundlePercentText(*line.discount) : QStringLiteral("-"),
            formatMoneyWhole(bundleLineTotal(line)) };
        m_cells.append(cells);
        // The icon starts without a parent; adding it to iconRow below gives it to iconCell.
        auto *icon = new ToneIcon(
            cells[Type], 20, [] { return kit::colors().onSurfaceVariant; }, nullptr);
        icon->setAccessibleName(
            !bundleLineIsService(line) ? texts.product : texts.service);
        // In from the edge like the column's title.
        auto *iconCell = new QWidget(this);
        auto *iconRow = new QHBoxLayout(iconCell);
        iconRow->setContentsMargins(12, 0, 0, 0);
        iconRow->addWidget(icon);
        grid->addWidget(iconCell, row, Type, Qt::AlignLeft | Qt::AlignVCenter);
        for (int column = Name; column < ColumnCount; ++column)
            place(row, column, cells[column], column == Total, false);
        ++row;
    }

    // The stored total, not a sum of the rows: the server's figure is the one sold.
    const QStringList totals { QString(), texts.totalRow, QString(), QString(), QString(),
        formatMoneyWhole(bundle.totalPrice) };
    m_cells.append(totals);
    // The tint must be created before the two labels of this row: later siblings are stacked above
    // earlier ones, so the texts paint over it.
    grid->addWidget(new TintedRow(this), row, 0, 1, ColumnCount);
    place(row, Name, totals[Name], true, false);
    place(row, Total, totals[Total], true, false);
}

// Row 0 is the first bundle line, not the header. Any index outside the table gives an empty
// string, which is also what the unused cells of the total row hold.
QString BundleLineTable::cellText(int row, int column) const
{
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= ColumnCount)
        return {};
    return m_cells[row][column];
}

// ---- BundleDetailScreen ----

BundleDetailScreen::BundleDetailScreen(
    ProviderContainer &container, AppRouter &router, QString bundleId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_bundleId(std::move(bundleId))
    , m_frame(new DetailPageFrame(m_texts.title, QStringLiteral("bundle-detail"), this))
{
    // The initialiser list has already read m_texts.title to build the frame, so m_texts must stay
    // declared ahead of m_frame in the class.
    setObjectName(QStringLiteral("bundle-detail-screen"));
    m_frame->stateView()->retryButton()->setText(m_texts.retry);
    connect(m_frame, &DetailPageFrame::backRequested, this, [this] { back(); });
    connect(m_frame, &DetailPageFrame::menuRequested, this, [this] { openMenu(); });
    connect(m_frame, &DetailPageFrame::retryRequested, this,
        [this] { m_container.invalidate(catalogBundleProvider(m_bundleId)); });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_frame);

    // This comes last because showBundle() writes into m_frame, which has to be built and wired up
    // before a state arrives.
    observe(this, m_container, catalogBundleProvider(m_bundleId),
        [this](const AsyncValue<CatalogBundle> &value) { showBundle(value); });
}

BundleDetailScreen::~BundleDetailScreen() = default;

StateView *BundleDetailScreen::stateView() const
{
    return m_frame->stateView();
}

QToolButton *BundleDetailScreen::menuButton() const
{
    return m_frame->menuButton();
}

QWidget *BundleDetailScreen::body() const
{
    return m_frame->body();
}

ImagePager *BundleDetailScreen::gallery() const
{
    // The body is replaced with each loaded value, so the part is looked up afresh instead of kept
    // in a member. The result is null before loading, and also when the bundle has no pictures.
    return body() ? body()->findChild<ImagePager *>() : nullptr;
}

BundleLineTable *BundleDetailScreen::lineTable() const
{
    return body() ? body()->findChild<BundleLineTable *>() : nullptr;
}

BundlePriceBlock *BundleDetailScreen::priceBlock() const
{
    return body() ? body()->findChild<BundlePriceBlock *>() : nullptr;
}

QStringList BundleDetailScreen::tagTexts() const
{
    QStringList texts;
    // The section is found by its object name and only the pills inside it are read, so its
    // heading is not included. Without a body or without tags the list stays empty.
    if (QWidget *tags
        = body() ? body()->findChild<QWidget *>(QStringLiteral("bundle-detail-tags")) : nullptr) {
        for (const Pill *pill : tags->findChildren<Pill *>())
            texts.append(pill->text());
    }
    return texts;
}

void BundleDetailScreen::showBundle(const AsyncValue<CatalogBundle> &value)
{
    // An error wins over a value: a state that carries both shows the error page instead of the
    // older bundle. Loading is shown only when there is neither.
    if (value.hasValue() && !value.hasError())
        buildBody(value.value());
    else if (value.hasError())
        m_frame->showError(m_texts.loadErrorPrefix + bundleFailureText(value.error()));
    else
        m_frame->showLoading();
}

// Builds the whole page from scratch for one value. The body has no parent while it is filled and
// goes to the frame in the last step, once it is complete.
void BundleDetailScreen::buildBody(const CatalogBundle &bundle)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (bundle.images.isEmpty()) {
        auto *none = new NoImagesBlock(QStringLiteral("inventory_2"), body);
        none->setObjectName(QStringLiteral("bundle-no-images"));
        column->addWidget(none);
    } else {
        auto *gallery = new ImagePager(m_container, bundle.images, m_texts.pictures, body);
        gallery->setObjectName(QStringLiteral("bundle-gallery"));
        column->addWidget(gallery);
    }

    auto *content = new QWidget(body);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(bodyMargin, bodyMargin, bodyMargin, bodyMargin);
    sections->setSpacing(12);

    auto *name = new ThemedLabel(bundle.name, &ColorScheme::onSurface, 24, content, QFont::Bold);
    name->setObjectName(QStringLiteral("bundle-detail-name"));
    auto *code = new ThemedLabel(
        m_texts.codePrefix + bundle.code, &ColorScheme::onSurfaceVariant, 14, content);
    code->setObjectName(QStringLiteral("bundle-detail-code"));
    for (ThemedLabel *label : { name, code }) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        sections->addWidget(label);
    }
    sections->addWidget(new BundlePriceBlock(bundle, BundlePriceBlock::Size::Screen, content));

    auto *status = new QWidget(content);
    status->setObjectName(QStringLiteral("bundle-detail-status"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    const bool active = bundle.active;
    // The colour function outlives this call, so it captures a copy of the flag; capturing the
    // bundle reference could leave it dangling.
    statusRow->addWidget(new ToneIcon(
        active ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 20,
        [active] { return active ? kit::positiveColor() : kit::colors().error; }, status));
    statusRow->addWidget(new ThemedLabel(
        active ? m_texts.active : m_texts.inactive, &ColorScheme::onSurface, 14, status));
    statusRow->addStretch(1);
    sections->addWidget(status);

    auto *linesHeading
        = heading(BundleDetailTexts::linesHeading(int(bundle.items.size())), content);
    linesHeading->setObjectName(QStringLiteral("bundle-lines-heading"));
    linesHeading->setContentsMargins(0, 8, 0, 0);
    sections->addWidget(linesHeading);
    auto *linesCard = new Card(content);
    auto *linesColumn = new QVBoxLayout(linesCard);
    if (bundle.items.isEmpty()) {
        linesCard->setObjectName(QStringLiteral("bundle-no-lines"));
        linesColumn->addWidget(
            new ThemedLabel(m_texts.noLines, &ColorScheme::onSurfaceVariant, 14, linesCard));
    } else {
        linesColumn->setContentsMargins(8, 8, 8, 8);
        // The table is made without a parent because the scroll area takes ownership of it in
        // setWidget().
        linesColumn->addWidget(new SidewaysScroll(new BundleLineTable(bundle), linesCard));
    }
    sections->addWidget(linesCard);

    QVBoxLayout *sectionColumn = nullptr;
    // A missing description and an empty one are treated alike: no heading and no box.
    // sectionColumn is set anew by each section() call, so it is valid only after one.
    if (bundle.description && !bundle.description->isEmpty()) {
        QWidget *box
            = section(QStringLiteral("bundle-detail-description"), content, &sectionColumn);
        sectionColumn->addWidget(heading(m_texts.description, box));
        auto *text = new ThemedLabel(*bundle.description, &ColorScheme::onSurface, 14, box);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        sectionColumn->addWidget(text);
        sections->addWidget(box);
    }
    if (!bundle.tags.isEmpty()) {
        QWidget *box = section(QStringLiteral("bundle-detail-tags"), content, &sectionColumn);
        sectionColumn->addWidget(heading(m_texts.tags, box));
        auto *chips = new QWidget(box);
        auto *flow = new FlowLayout(chips, 8, 8);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &tag : bundle.tags)
            flow->addWidget(Pill::tag(tag, 13, chips));
        sectionColumn->addWidget(chips);
        sections->addWidget(box);
    }
    column->addWidget(content);
    column->addStretch(1);

    m_frame->showBody(body);
}

void BundleDetailScreen::back()
{
    // With nothing to return to, for example when the card was opened directly by its path, the
    // list is opened instead.
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(QStringLiteral("/bundles"));
}

void BundleDetailScreen::openMenu()
{
    PopupMenu *menu = PopupMenu::open(m_frame->menuButton(),
        { PopupMenuEntry { QStringLiteral("edit"), m_texts.edit, QStringLiteral("edit") },
            PopupMenuEntry {
                QStringLiteral("delete"), m_texts.remove, QStringLiteral("delete"), true } },
        QStringLiteral("bundle-detail-actions"));
    connect(menu, &PopupMenu::chosen, this, [this](const QString &value) {
        if (value == QLatin1String("edit")) {
            // The id is encoded so that one containing a slash, such as "a/b", stays a single
            // segment between "/bundles/" and "/edit".
            m_router.push(QStringLiteral("/bundles/") + encodePathSegment(m_bundleId)
                + QStringLiteral("/edit"));
        } else if (value == QLatin1String("delete")) {
            showDeleteDialog();
        }
    });
}

void BundleDetailScreen::showDeleteDialog()
{
    // After the menu has closed; nothing when the card has gone by then.
    QMetaObject::invokeMethod(
        this, [this] { openDeleteDialog(); }, Qt::QueuedConnection);
}

void BundleDetailScreen::openDeleteDialog()
{
    // Notices go to the window of the moment the dialog was asked for.
    const QPointer<QWidget> host = window();
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("bundle-delete-dialog"));
    dialog->setTitle(m_texts.deleteTitle);
    dialog->setText(m_texts.deleteText);
    // A tap outside closes it even while the deletion runs; the deletion still ends and
    // reports.
    dialog->setClosesOnScrimClick(true);
    dialog->addAction(m_texts.cancel, InWindowDialog::ActionRole::Cancel);
    dialog->addAction(m_texts.remove, InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("bundle-delete-confirm"));
    // Confirming leaves the dialog up while the deletion runs; runDelete() reports the outcome to
    // it through done().
    dialog->setCloseOnConfirm(false);
    const QPointer<InWindowDialog> guard(dialog);
    connect(dialog, &InWindowDialog::confirmRequested, this, [this, guard, host] {
        // Busy disables both buttons and is never cleared: one dialog, one deletion.
        if (!guard || guard->isBusy())
            return;
        // Set before the deletion starts, so a second confirmation stops at the check above.
        guard->setBusy(true);
        launchDetached(runDelete(guard, host), QStringLiteral("delete bundle"));
    });
    dialog->open();
}

// Runs detached, so after the co_await the screen, the dialog and the window may each be gone.
// Everything needed later is therefore taken into locals first, and no member may be touched after
// that point without checking self. The container and the router are held by reference and must
// outlive the deletion.
QCoro::Task<void> BundleDetailScreen::runDelete(
    QPointer<InWindowDialog> dialog, QPointer<QWidget> host)
{
    const QPointer<BundleDetailScreen> self(this);
    ProviderContainer &container = m_container;
    AppRouter &router = m_router;
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const BundleDetailTexts texts = m_texts;
    std::exception_ptr failure;
    try {
        // m_bundleId is copied into the call's own parameter before anything suspends, so the
        // running deletion does not depend on this screen.
        co_await deleteKeepingRepository(container.read(bundleRepositoryProvider), m_bundleId);
    } catch (...) {
        // The exception is kept instead of handled here, so that the dialog is told the outcome on
        // both paths before they part.
        failure = std::current_exception();
    }
    if (dialog)
        dialog->done(!failure);
    if (failure) {
        showNotice(host, BundleDetailTexts::deleteFailure(failure), *clock);
        co_return;
    }
    // Reached only after success: the list's data is marked stale, while a failed deletion has
    // returned above and leaves it as it was.
    container.invalidate(catalogBundlesProvider);
    // Back from the card only while it is still shown: a page the user went to meanwhile
    // stays.
    if (self && router.canPop())
        router.pop();
    showNotice(host, texts.deleted, *clock);
}

} // namespace lapidor
