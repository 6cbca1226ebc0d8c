/*
 * Lists the saved versions of an order's estimate and compares them with the estimate as it is in
 * the order handed in on opening. The constructor observes the versions provider, and each state
 * it reports goes to showVersions, which empties the body and builds the list, the failure or the
 * loading view anew. The list starts with a summary that compares the newest version with the
 * order. A click on a row reaches openVersion, which shows that version's lines and its own
 * comparison. Nothing here writes to the order or its versions.
 */
#include "features/orders/presentation/order_versions_screen.h"

#include "core/state/async_value.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/utils/display_time.h"
#include "core/utils/unit_labels.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/pressable_card.h"
#include "core/widgets/section_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "features/orders/data/order_history_providers.h"
#include "features/orders/domain/history_texts.h"
#include "features/orders/domain/order_version.h"
#include "features/orders/presentation/order_history_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// The round badge with a version's number.
class VersionSeqBadge final : public QWidget
{
public:
    // The number is turned into text once, so painting just draws it.
    VersionSeqBadge(qint64 seq, QWidget *parent) : QWidget(parent), m_text(QString::number(seq))
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Colours are read at each paint and not stored, so a repaint picks up the current scheme.
        const ColorScheme &c = kit::colors();
        // No pen, so the circle gets no outline; the text needs a pen again and sets its own
        // below.
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.primaryContainer);
        painter.drawEllipse(rect());
        QFont font = painter.font();
        // Sized in pixels to match the badge, whose 40 by 40 size is fixed in pixels too.
        font.setPixelSize(15);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(c.onPrimaryContainer);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// Used for both the row and the dialog's title, so a version shows the same date in the two
// places.
QString versionRowDate(const OrderVersion &version)
{
    return displayDate(version.at);
}

// The role is a pointer to a member of ColorScheme, so callers name a colour of the scheme instead
// of passing a fixed one. Object names may repeat: the rows of a list share theirs.
ThemedLabel *versionText(const QString &text, const char *name, QWidget *parent,
    ThemedLabel::Role role = &ColorScheme::onSurface, int size = 14)
{
    auto *label = new ThemedLabel(text, role, size, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    return label;
}

// A row of the dialog: a text at the start and one at the end.
QWidget *versionDenseRow(const QString &start, const QString &end, const char *name, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(12);
    auto *left = new ThemedLabel(start, &ColorScheme::onSurface, 14, row, weight);
    left->setWordWrap(true);
    auto *right = new ThemedLabel(end, &ColorScheme::onSurface, 14, row, weight);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // The start text takes the spare width and wraps; the end text keeps its own width and stays
    // level with the first line.
    line->addWidget(left, 1);
    line->addWidget(right, 0, Qt::AlignTop);
    return row;
}

} // namespace

OrderVersionsScreen::OrderVersionsScreen(ProviderContainer &container, Order order, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_order(std::move(order))
    , m_body(new QWidget(this))
{
    setObjectName(QStringLiteral("order-versions-screen"));
    // The body gets its place on the page before the versions are observed, because showVersions
    // fills it.
    layOutHistoryPage(this, QStringLiteral("Версии сметы · ") + m_order.orderNumber, m_body);
    observe(this, container, orderVersionsProvider(m_order.id),
        [this](const AsyncValue<QList<OrderVersion>> &versions) { showVersions(versions); });
}

void OrderVersionsScreen::showVersions(const AsyncValue<QList<OrderVersion>> &versions)
{
    // Each state starts from an emptied body, so no pointer to a widget inside it may be kept from
    // one call to the next.
    QVBoxLayout *layout = resetHistoryBody(m_body);
    versions.when(
        [&](const QList<OrderVersion> &unsorted) {
            // Returning here also protects list.first() below, which needs at least one version.
            if (unsorted.isEmpty()) {
                auto *note = versionText(QStringLiteral(
                    "Версий нет. Первая сохранится при печати договора, счёта или акта; "
                    "следующая — при печати после правки сметы."),
                    "versions-empty", m_body, &ColorScheme::onSurfaceVariant);
                note->setAlignment(Qt::AlignCenter);
                note->setMaximumWidth(480);
                // Equal stretches above and below centre the note vertically.
                layout->addStretch(1);
                layout->addWidget(note, 0, Qt::AlignHCenter);
                layout->addStretch(1);
                return;
            }
            // The provider's list is const, so a copy is sorted, highest number first: 1, 3, 2
            // becomes 3, 2, 1. The summary below relies on this order to find the newest version
            // at the front.
            QList<OrderVersion> list = unsorted;
            std::stable_sort(list.begin(), list.end(),
                [](const OrderVersion &a, const OrderVersion &b) { return a.seq > b.seq; });
            auto *scroll = new QScrollArea(m_body);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            auto *content = new QWidget;
            auto *rows = new QVBoxLayout(content);
            rows->setContentsMargins(16, 16, 16, 16);
            rows->setSpacing(8);

            // A reference into the sorted copy, valid as long as the list is not changed.
            const OrderVersion &newest = list.first();
            // The version goes in as the older side and the order as the newer one; openVersion
            // uses the same order of arguments.
            const EstimateDiff diff = diffEstimates(newest.lines, newest.totalKopecks,
                versionLinesOf(m_order), orderTotalKopecks(m_order));
            auto *card = new Card(content);
            card->setObjectName(QStringLiteral("versions-summary-card"));
            QString summary;
            if (diff.isEmpty()) {
                summary = QStringLiteral("Текущая смета совпадает с версией %1.").arg(newest.seq);
            } else {
                // The tint is set just when the estimate differs, so the card stands out when the
                // newest version is out of date.
                card->setTint(&kit::pendingColor);
                // The three values go into one arg call, which fills the places in a single pass;
                // a percent sign inside a document title is then not mistaken for a place to fill.
                summary = QStringLiteral("Смета изменена после версии %1 (%2): %3. Новая версия "
                                         "сохранится при печати документа.")
                              .arg(QString::number(newest.seq), versionDocumentTitle(newest.docType),
                                  kopecksMoneyText(diff.totalDeltaKopecks, m_order.currency));
            }
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->addWidget(versionText(summary, "versions-summary", card));
            rows->addWidget(card);
            for (const OrderVersion &version : list)
                rows->addWidget(versionRow(version, content));
            // Takes up the height left over, so a short list stays at the top instead of spreading
            // out.
            rows->addStretch(1);
            scroll->setWidget(contentColumn(content, ContentWidth::Text));
            layout->addWidget(scroll);
        },
        [&](const std::exception_ptr &error) {
            auto *failed = new StateView(m_body);
            failed->retryButton()->setObjectName(QStringLiteral("versions-retry"));
            failed->showLoadFailure(
                QString(), error, QStringLiteral("Версии не загрузились — повторить"));
            // Retrying drops the provider's failed result; the new state comes back through the
            // observer to showVersions, which replaces this view.
            connect(failed, &StateView::retryRequested, this,
                [this] { m_container.invalidate(orderVersionsProvider(m_order.id)); });
            layout->addWidget(failed, 1);
        },
        [&] {
            auto *state = new StateView(m_body);
            state->showLoading();
            layout->addWidget(state);
        });
}

QWidget *OrderVersionsScreen::versionRow(const OrderVersion &version, QWidget *parent)
{
    auto *row = new PressableCard(parent);
    row->setObjectName(QStringLiteral("version-%1").arg(version.seq));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(16);
    line->addWidget(new VersionSeqBadge(version.seq, row), 0, Qt::AlignVCenter);
    // The title grows from the parts that exist: document, number if there is one, then the total.
    // The subtitle is joined from a list, so a version without an author leaves no dangling
    // separator.
    QString title = versionDocumentTitle(version.docType);
    if (version.docNumber)
        title += QStringLiteral(" № ") + *version.docNumber;
    title += QStringLiteral(" · ") + kopecksMoneyText(version.totalKopecks, version.currency);
    QStringList parts { versionRowDate(version), QString::number(version.lines.size()) + QStringLiteral(" поз.") };
    if (version.byName)
        parts << *version.byName;
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(versionText(title, "version-title", row, &ColorScheme::onSurface, 16));
    texts->addWidget(versionText(parts.join(QStringLiteral(" · ")), "version-subtitle", row,
        &ColorScheme::onSurfaceVariant));
    // The inner layout was made without a parent; adding it here hands it to the row's layout.
    line->addLayout(texts, 1);
    // The title is drawn by a child label, so the row itself needs a name for assistive tools.
    row->setAccessibleName(title);
    // The click comes long after the list in showVersions is gone, so the handler keeps its own
    // copy of the version.
    const OrderVersion shown = version;
    connect(row, &PressableCard::activated, this, [this, shown] { openVersion(shown); });
    return row;
}

void OrderVersionsScreen::openVersion(const OrderVersion &version)
{
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("version-dialog"));
    dialog->setTitle(QStringLiteral("Версия %1 от %2").arg(QString::number(version.seq), versionRowDate(version)));
    // The panel is 480 wide at most and otherwise 32 narrower than the window: a window of 1000
    // gives 480, one of 400 gives 368.
    dialog->setPanelShape([](int windowWidth) { return std::min(480, windowWidth - 32); }, 28, 24);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 8, 0);
    column->setSpacing(0);
    const QString currency = version.currency;
    for (const VersionLine &line : version.lines)
        column->addWidget(versionDenseRow(line.name,
            displayQuantity(line.qty) + u' ' + unitLabel(line.uom) + QStringLiteral(" · ")
                + kopecksMoneyText(line.totalKopecks, currency),
            "version-line", content));
    // The total is the one saved with the version; it is not added up from the lines above.
    column->addWidget(versionDenseRow(QStringLiteral("Итого"),
        kopecksMoneyText(version.totalKopecks, currency), "version-total", content, QFont::Medium));
    column->addSpacing(8);
    column->addWidget(new Divider(Qt::Horizontal, content));
    column->addSpacing(8);

    // Compares the version being shown, which need not be the newest, so the result can differ
    // from the summary card's.
    const EstimateDiff diff = diffEstimates(version.lines, version.totalKopecks,
        versionLinesOf(m_order), orderTotalKopecks(m_order));
    if (diff.isEmpty()) {
        column->addWidget(versionText(QStringLiteral("С текущей сметой совпадает."), "version-same", content));
    } else {
        column->addWidget(versionText(QStringLiteral("Сейчас в смете:"), "version-now", content,
            &ColorScheme::onSurface, 14));
        for (const VersionLine &line : diff.added)
            column->addWidget(versionText(QStringLiteral("+ ") + line.name, "version-diff", content));
        // Written as an escape because the minus sign U+2212 is easily confused with a hyphen in
        // the source.
        for (const VersionLine &line : diff.removed)
            column->addWidget(versionText(QStringLiteral("\u2212 ") + line.name, "version-diff", content));
        // Each entry pairs the line as saved with the line as it is now. The unit is printed once,
        // after the new quantity, and comes from the newer line: a quantity going from 2 to 3
        // reads "2 → 3" and then the unit.
        for (const auto &[older, newer] : diff.changed)
            column->addWidget(versionText(older.name + QStringLiteral(": ")
                    + displayQuantity(older.qty) + QStringLiteral(" → ")
                    + displayQuantity(newer.qty) + u' ' + unitLabel(newer.uom)
                    + QStringLiteral(", ") + kopecksMoneyText(older.totalKopecks, currency)
                    + QStringLiteral(" → ") + kopecksMoneyText(newer.totalKopecks, currency),
                "version-diff", content));
        column->addWidget(versionText(QStringLiteral("Разница: ")
                + kopecksMoneyText(diff.totalDeltaKopecks, currency),
            "version-diff-total", content, &ColorScheme::onSurface, 14));
    }
    dialog->setContent(content); // a long version scrolls inside the dialog
    dialog->addAction(QStringLiteral("Закрыть"), InWindowDialog::ActionRole::Confirm);
    dialog->open();
}

void OrderVersionsScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go to the base class, which ignores those it does not handle so that they travel
    // on to the parent widget.
    QWidget::keyPressEvent(event);
}

void openOrderVersionsScreen(QWidget *host, ProviderContainer &container, const Order &order)
{
    // The screen is created after the host test, so without a host there is no widget left
    // unowned. It keeps its own copy of the order, so the caller's may go away.
    if (host)
        openPageOver(host, new OrderVersionsScreen(container, order));
}

} // namespace lapidor
