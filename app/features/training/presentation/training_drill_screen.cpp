/*
 * Runs one drill as two coroutines over a single page. The constructor builds the widgets, shows
 * the loading view and launches start(), which stores the server's DrillStart and lays out the
 * client card and goal. The check button launches finish(), which sends the reply and lays out the
 * review. Both requests go through answerOrError, so a failure arrives as text in m_error and not
 * as an exception. render() works out title, visibility and enabled state from m_start, m_result,
 * m_busy and m_error, and has to be called after these change.
 */
#include "features/training/presentation/training_drill_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/page_header.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/widget_helpers.h"
#include "features/training/data/training_providers.h"
#include "features/training/presentation/training_page_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// Bounds of the reply field's height, counted in text lines.
constexpr int replyMinLines = 3;
constexpr int replyMaxLines = 8;

// A label over a text, 12 px below; nothing at all when the text is empty.
QWidget *textBlock(const QString &name, const QString &label, const QString &text, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(name);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(4);
    column->addWidget(new ThemedLabel(label, &ColorScheme::onSurface, 14, block, QFont::Medium));
    auto *body = new ThemedLabel(text, &ColorScheme::onSurface, 14, block);
    body->setObjectName(name + QStringLiteral("-text"));
    body->setWordWrap(true);
    column->addWidget(body);
    // A hidden widget takes no room in its layout, so an empty text leaves neither a label nor the
    // 12 px margin behind.
    block->setVisible(!text.isEmpty());
    return block;
}

// An icon in a tone before a title and, when given, a line under it.
QWidget *toneRow(const QString &name, const QString &icon, QColor (*tone)(), const QString &title,
    const QString &subtitle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(16);
    // Aligned to the top so that the icon stays beside the first line when the title wraps.
    line->addWidget(new ToneIcon(icon, 24, tone, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new ThemedLabel(title, &ColorScheme::onSurface, 16, row);
    heading->setObjectName(name + QStringLiteral("-title"));
    heading->setWordWrap(true);
    texts->addWidget(heading);
    if (!subtitle.isEmpty()) {
        auto *below = new ThemedLabel(subtitle, &ColorScheme::onSurfaceVariant, 14, row);
        below->setObjectName(name + QStringLiteral("-subtitle"));
        below->setWordWrap(true);
        texts->addWidget(below);
    }
    line->addLayout(texts, 1);
    return row;
}

} // namespace

// The widgets listed as null here are created in the body. render() dereferences them, so it may
// run only once all of them exist.
TrainingDrillScreen::TrainingDrillScreen(
    ProviderContainer &container, QString scenarioId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_scenarioId(std::move(scenarioId))
    , m_header(new PageHeader(QStringLiteral("Тренировка"), true, this))
    , m_body(new QStackedWidget(this))
    , m_loading(nullptr)
    , m_errorLabel(nullptr)
    , m_blocks(nullptr)
    , m_reply(nullptr)
    , m_check(nullptr)
    , m_review(nullptr)
{
    setObjectName(QStringLiteral("training-drill-screen"));
    closeOnEscape(this);
    connect(m_header, &PageHeader::backRequested, this, &QWidget::close);

    auto *loading = new StateView(m_body);
    loading->setObjectName(QStringLiteral("drill-loading"));
    loading->showLoading(QString());
    m_loading = loading;
    // The loading view must be added before the scroll area: render() picks the pages by index, 0
    // for loading and 1 for content.
    m_body->addWidget(m_loading);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    m_errorLabel = pageErrorLabel(QStringLiteral("drill-error"), content);
    column->addWidget(m_errorLabel);

    // Empty for now; it holds the place above the reply for the blocks that showStart() adds once
    // the run is known.
    m_blocks = new QVBoxLayout;
    m_blocks->setSpacing(0);
    column->addLayout(m_blocks);

    m_reply = new FormTextArea(QStringLiteral("drill-input"), content);
    m_reply->setLabel(QStringLiteral("Что вы скажете клиенту"));
    m_reply->setVisibleLines(replyMinLines);
    // The field grows with the reply up to eight lines, then scrolls.
    connect(m_reply->edit(), &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit's document reports its height in lines, not pixels, so it can be clamped
        // directly: 1 line gives 3, 5 give 5, 12 give 8.
        const int lines = int(m_reply->edit()->document()->size().height());
        m_reply->setVisibleLines(std::clamp(lines, replyMinLines, replyMaxLines));
    });
    column->addWidget(m_reply);
    column->addSpacing(12);

    m_check = filledButton(QStringLiteral("Проверить"), QStringLiteral("drill-check"), content);
    connect(m_check, &QPushButton::clicked, this, [this] {
        // A QCoro task starts running on the call itself, so the scope has to be in place before
        // finish() is called.
        const TaskOwnerScope owner(&m_container);
        launchDetached(finish(), QStringLiteral("training drill finish"));
    });
    column->addWidget(m_check, 0, Qt::AlignLeft);

    m_review = new QWidget(content);
    m_review->setObjectName(QStringLiteral("drill-review"));
    column->addWidget(m_review);
    column->addStretch(1);
    m_body->addWidget(pageScrollArea(content, QStringLiteral("drill-scroll"), m_body));

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(m_header);
    page->addWidget(m_body, 1);

    // Raised before the first render(), which shows the loading page only while busy without a
    // run.
    m_busy = true;
    render();
    const TaskOwnerScope owner(&m_container);
    launchDetached(start(), QStringLiteral("training drill start"));
}

TrainingDrillScreen::~TrainingDrillScreen() = default;

// Asks the server for a run. On failure m_start stays empty, and the content page then shows the
// error line with the reply and the button hidden.
QCoro::Task<void> TrainingDrillScreen::start()
{
    const QPointer<TrainingDrillScreen> self(this);
    const std::shared_ptr<TrainingStore> store = m_container.read(trainingStoreProvider);
    m_busy = true;
    m_error.reset();
    render();
    // The error pointer leads into this page; answerOrError writes through it only while its
    // QPointer is still set.
    std::optional<DrillStart> started = co_await answerOrError(
        store->startDrill(m_scenarioId), QPointer<QObject>(self), &m_error);
    // The page may have been destroyed during the request, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    if (started) {
        m_start = std::move(started);
        showStart();
    }
    m_busy = false;
    render();
    // Comes after render(), which has just made the field visible. Without a run the field is
    // hidden and gets no focus.
    if (m_start)
        m_reply->edit()->setFocus(Qt::OtherFocusReason);
}

// Sends the reply for review. A blank reply, a missing run or a request still going ends it at
// once, without a message. The trimmed text is copied first, so typing during the request does not
// change what is sent.
QCoro::Task<void> TrainingDrillScreen::finish()
{
    const QString reply = m_reply->text().trimmed();
    if (!m_start || reply.isEmpty() || m_busy)
        co_return;
    const QPointer<TrainingDrillScreen> self(this);
    const std::shared_ptr<TrainingStore> store = m_container.read(trainingStoreProvider);
    m_busy = true;
    m_error.reset();
    render();
    // The zero character keeps the two parts apart: "r1" with "2x" and "r12" with "x" would both
    // read "r12x" if simply joined. The reply is already trimmed, so extra spaces at its ends do
    // not change the input of the key.
    const QString key
        = m_finishKey.keyFor((QStringList { m_start->runId, reply }).join(QChar(0)).toUtf8());
    std::optional<DrillResult> result = co_await answerOrError(
        store->finishDrill(m_start->runId, reply, key), QPointer<QObject>(self), &m_error);
    if (!self)
        co_return;
    // m_result is set first because showReview() reads it.
    if (result) {
        m_result = std::move(result);
        showReview();
    }
    m_busy = false;
    render();
    // The check button went off while it ran (and is gone after a review): the focus comes back
    // into the page, not to whatever stands behind it.
    const QWidget *focused = QApplication::focusWidget();
    if (isVisible() && (!focused || !isAncestorOf(focused))) {
        // The back button after a review, the check button after a failure. render() has to come
        // before this, as a disabled or hidden button would not take the focus.
        QWidget *next = m_result ? static_cast<QWidget *>(m_header->backButton()) : m_check;
        next->setFocus(Qt::OtherFocusReason);
    }
}

// Needs m_start. The parent is taken from the reply field because the content widget is not kept
// as a member.
void TrainingDrillScreen::showStart()
{
    QWidget *content = m_reply->parentWidget();
    m_blocks->addWidget(textBlock(QStringLiteral("drill-client"), QStringLiteral("Клиент"),
        m_start->scenario.clientCard, content));
    m_blocks->addWidget(textBlock(
        QStringLiteral("drill-goal"), QStringLiteral("Цель"), m_start->scenario.goal, content));
    m_blocks->addSpacing(12);
}

// Needs m_result and may run only once, since it gives m_review its layout. That holds because
// render() hides the check button as soon as there is a result.
void TrainingDrillScreen::showReview()
{
    const DrillResult &result = *m_result;
    auto *column = new QVBoxLayout(m_review);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *verdict = new ThemedLabel(
        result.passed ? QStringLiteral("Тренировка зачтена") : QStringLiteral("Не зачтено"),
        &ColorScheme::onSurface, 18, m_review, QFont::Bold);
    verdict->setTone(result.passed ? kit::positiveColor : kit::negativeColor);
    verdict->setObjectName(QStringLiteral("drill-verdict"));
    verdict->setWordWrap(true);
    column->addWidget(verdict);
    column->addSpacing(12);
    for (qsizetype i = 0; i < result.review.blocking.size(); ++i) {
        const ReviewBlock &block = result.review.blocking[i];
        // Without a quote the subtitle stays empty and toneRow() leaves the line out, instead of
        // showing a bare pair of quotation marks.
        column->addWidget(toneRow(QStringLiteral("drill-block-") + QString::number(i),
            QStringLiteral("block"), kit::negativeColor, block.rule,
            block.quote.isEmpty() ? QString()
                                  : QStringLiteral("«") + block.quote + QStringLiteral("»"),
            m_review));
    }
    for (qsizetype i = 0; i < result.review.good.size(); ++i) {
        column->addWidget(
            toneRow(QStringLiteral("drill-good-") + QString::number(i), QStringLiteral("check"),
                kit::positiveColor, result.review.good[i], QString(), m_review));
    }
    column->addSpacing(8);
    column->addWidget(textBlock(QStringLiteral("drill-growth"), QStringLiteral("Что доработать"),
        result.review.growth, m_review));
    column->addWidget(textBlock(QStringLiteral("drill-phrase"),
        QStringLiteral("Подсказка по фразе"), result.review.phrase, m_review));
    // Unlike the two blocks above, which exist hidden when empty, the note label is created only
    // when there is a text.
    if (!result.review.note.isEmpty()) {
        auto *note
            = new ThemedLabel(result.review.note, &ColorScheme::onSurfaceVariant, 12, m_review);
        note->setObjectName(QStringLiteral("drill-note"));
        note->setWordWrap(true);
        column->addWidget(note);
    }
}

void TrainingDrillScreen::render()
{
    m_header->setTitle(m_start ? m_start->scenario.title : QStringLiteral("Тренировка"));
    // Loading shows only until there is a run. During finish() m_start is set, so the content page
    // with the reply stays on screen.
    m_body->setCurrentIndex(m_busy && !m_start ? 0 : 1);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // The reply and the button are there only between the start of the run and its review.
    const bool answering = m_start && !m_result;
    m_reply->setVisible(answering);
    m_check->setVisible(answering);
    m_check->setEnabled(!m_busy);
    m_review->setVisible(m_result.has_value());
}

} // namespace lapidor
