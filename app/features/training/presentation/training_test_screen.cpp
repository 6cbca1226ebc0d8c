/*
 * Runs one test attempt from the server's start reply to the scored verdict. The constructor
 * builds the loading and list pages and launches start(), whose reply lets fillQuestions() lay out
 * the boxes and the submit button. The boxes report to toggle(), answers() gathers the ticks and
 * submit() sends them. render() derives the page on show, the title and the button's state from
 * m_start, m_result, m_busy and m_error, so both coroutines update those fields first and call it
 * afterwards.
 */
#include "features/training/presentation/training_test_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/training/data/training_providers.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

TrainingTestScreen::TrainingTestScreen(
    ProviderContainer &container, std::optional<QString> assignmentId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_assignmentId(std::move(assignmentId))
    , m_header(new PageHeader(QStringLiteral("Тест"), true, this))
    , m_pages(new QStackedWidget(this))
    , m_loading(nullptr)
    , m_listPage(nullptr)
    , m_list(nullptr)
    , m_errorLabel(nullptr)
    , m_submit(nullptr)
    , m_resultPage(nullptr)
{
    setObjectName(QStringLiteral("training-test-screen"));
    connect(m_header, &PageHeader::backRequested, this, &TrainingTestScreen::backRequested);

    auto *spinner = new CircularProgress(this);
    m_loading = centred(spinner, m_pages);
    m_loading->setObjectName(QStringLiteral("test-loading"));
    m_pages->addWidget(m_loading);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("test-questions"));
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(16, 16, 16, 16);
    m_list->setSpacing(0);
    m_errorLabel = new ThemedLabel(QString(), &ColorScheme::error, 14, content);
    m_errorLabel->setTone(kit::negativeColor);
    m_errorLabel->setObjectName(QStringLiteral("test-error"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(0, 0, 0, 12);
    m_errorLabel->hide();
    // The error label goes in first, so a failed submit is reported above the questions, which
    // fillQuestions() appends later.
    m_list->addWidget(m_errorLabel);
    m_listPage = pageScrollArea(
        contentColumn(content, ContentWidth::Text), QStringLiteral("test-scroll"), m_pages);
    m_pages->addWidget(m_listPage);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_pages, 1);

    // m_busy is still true by default and m_start is empty, so this shows the loading page;
    // start() itself renders only once its reply or failure is in.
    render();
    const TaskOwnerScope owner(&m_container);
    launchDetached(start(), QStringLiteral("training test start"));
}

// Walks m_answerOrder rather than m_ticks, because a QHash gives its keys in no dependable order.
TestAnswers TrainingTestScreen::answers() const
{
    TestAnswers answers;
    for (const QString &id : m_answerOrder) {
        QList<int> positions(m_ticks.value(id).begin(), m_ticks.value(id).end());
        // A QSet has no fixed order either; without the sort the same ticks could produce
        // different content for the key in submit().
        std::sort(positions.begin(), positions.end());
        answers.append({ id, positions });
    }
    return answers;
}

QCoro::Task<void> TrainingTestScreen::start()
{
    const QPointer<TrainingTestScreen> self(this);
    m_busy = true;
    m_error.reset();
    try {
        TestStart started
            = co_await m_container.read(trainingStoreProvider)->startTest(m_assignmentId);
        if (self)
            m_start = std::move(started);
    } catch (...) {
        if (self)
            m_error = userErrorText(std::current_exception());
    }
    // The QPointer turns null if the screen is destroyed during the wait, so members may be
    // touched only after this test. The same holds in submit().
    if (!self)
        co_return;
    m_busy = false;
    if (m_start)
        fillQuestions();
    else
        m_list->addStretch(1); // the failure alone, at the top
    render();
}

QCoro::Task<void> TrainingTestScreen::submit()
{
    // Without m_start there is no attempt id to send, and m_busy keeps a second submit from
    // overlapping the first.
    if (!m_start || m_busy)
        co_return;
    const QPointer<TrainingTestScreen> self(this);
    m_busy = true;
    m_error.reset();
    // With m_busy set and m_error cleared, this disables the button and hides the previous failure
    // before the request goes out.
    render();
    // The boxes stay enabled during the request, so the answers are copied once; the key and the
    // request then describe the same ticks even if the user changes some meanwhile.
    const TestAnswers sent = answers();
    QStringList content { m_start->attemptId };
    for (const auto &[questionId, positions] : sent) {
        QStringList ticked;
        for (int position : positions)
            ticked.append(QString::number(position));
        content.append(questionId + QLatin1Char(':') + ticked.join(QLatin1Char(',')));
    }
    // The key is built from the attempt id and each question's ticks, parted by a zero character
    // so that neighbouring fields cannot run together. Attempt "a1" with positions 0 and 2 ticked
    // in "q1" gives "a1", zero, "q1:0,2". Changing a tick after a failure changes this content.
    const QString key = m_submitKey.keyFor(content.join(QChar(0)).toUtf8());
    try {
        TestResult result = co_await m_container.read(trainingStoreProvider)
                                ->submitTest(m_start->attemptId, sent, key);
        if (self)
            m_result = result;
    } catch (...) {
        if (self)
            m_error = userErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_busy = false;
    render();
    // The submit button went off while it ran (and is gone with the result): the focus comes back
    // into the page, not to the page behind it.
    const QWidget *focused = QApplication::focusWidget();
    if (isVisible() && (!focused || !isAncestorOf(focused))) {
        // render() has already run: after a verdict the result page exists, and after a failure
        // m_submit is enabled again, which it must be to take the focus.
        QWidget *next = m_resultPage
            ? m_resultPage->findChild<QPushButton *>(QStringLiteral("test-back"))
            : m_submit;
        if (next)
            next->setFocus(Qt::OtherFocusReason);
    }
}

void TrainingTestScreen::toggle(const QString &questionId, int position)
{
    if (!m_ticks.contains(questionId)) {
        m_answerOrder.append(questionId);
        m_ticks.insert(questionId, {});
    }
    QSet<int> &ticks = m_ticks[questionId];
    // QSet::remove() returns true when the position was there, so each call flips it: 2 is added
    // by the first call and removed by the second. This matches the boxes only because they start
    // unticked. A question whose last tick is cleared keeps its place in m_answerOrder and still
    // gets an entry in the answers.
    if (!ticks.remove(position))
        ticks.insert(position);
}

// The questions are laid out once per attempt; the boxes keep their own ticks.
void TrainingTestScreen::fillQuestions()
{
    int number = 0;
    for (const TestQuestion &question : m_start->questions) {
        ++number;
        auto *tile = new QWidget;
        tile->setObjectName(QStringLiteral("test-question-") + QString::number(number));
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 16);
        column->setSpacing(4);
        auto *text
            = new ThemedLabel(QString::number(number) + QStringLiteral(". ") + question.question,
                &ColorScheme::onSurface, 14, tile, QFont::Medium);
        text->setWordWrap(true);
        column->addWidget(text);
        for (const TestOption &option : question.options) {
            auto *box = new QCheckBox(option.text, tile);
            box->setObjectName(QStringLiteral("test-") + question.id + QLatin1Char('-')
                + QString::number(option.position));
            // The id and position are captured by value, since the loop's references are gone by
            // the time a box is toggled.
            connect(box, &QCheckBox::toggled, this,
                [this, id = question.id, position = option.position] { toggle(id, position); });
            column->addWidget(box);
        }
        m_list->addWidget(tile);
    }
    m_list->addSpacing(16);
    m_submit = new QPushButton(QStringLiteral("Завершить тест"));
    m_submit->setObjectName(QStringLiteral("test-submit"));
    m_submit->setProperty("variant", QStringLiteral("filled"));
    connect(m_submit, &QPushButton::clicked, this, [this] {
        const TaskOwnerScope owner(&m_container);
        launchDetached(submit(), QStringLiteral("training test submit"));
    });
    auto *row = new QHBoxLayout;
    row->addWidget(m_submit);
    row->addStretch(1);
    // The button was made without a parent; adding its row to m_list places it under the
    // questions' widget, which then owns it.
    m_list->addLayout(row);
    m_list->addStretch(1);
}

void TrainingTestScreen::render()
{
    // The kind of test is known only from the start reply, so the general title stays while
    // loading and after a failed start.
    if (!m_start)
        m_header->setTitle(QStringLiteral("Тест"));
    else
        m_header->setTitle(m_start->isAttest() ? QStringLiteral("Аттестационный тест")
                                               : QStringLiteral("Учебный тест"));
    // A verdict outranks the other states. The early return also leaves m_submit disabled, as
    // submit() left it, so the finished attempt is not sent again from the button.
    if (m_result) {
        if (!m_resultPage) {
            m_resultPage = resultView(*m_result);
            m_pages->addWidget(m_resultPage);
        }
        m_pages->setCurrentWidget(m_resultPage);
        return;
    }
    // Only the start shows the loading page; during a submit m_start is set, so the questions stay
    // in view.
    if (m_busy && !m_start) {
        m_pages->setCurrentWidget(m_loading);
        return;
    }
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    // m_submit is null until fillQuestions() has run, and stays null when the start failed.
    if (m_submit)
        m_submit->setEnabled(!m_busy);
    m_pages->setCurrentWidget(m_listPage);
}

// Builds the verdict page without a parent; render() adds it to m_pages, which takes ownership,
// and keeps it in m_resultPage so that it is built once.
QWidget *TrainingTestScreen::resultView(const TestResult &result)
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("test-result"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    auto *icon
        = new ToneIcon(result.passed ? QStringLiteral("check_circle") : QStringLiteral("cancel"),
            64, result.passed ? kit::positiveColor : kit::negativeColor, view);
    icon->setObjectName(QStringLiteral("test-verdict-icon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *score = new ThemedLabel(QStringLiteral("Результат: ") + QString::number(result.score)
            + QStringLiteral(" из ") + QString::number(result.total),
        &ColorScheme::onSurface, 22, view);
    score->setObjectName(QStringLiteral("test-score"));
    score->setAlignment(Qt::AlignHCenter);
    column->addWidget(score);
    column->addSpacing(8);
    auto *verdict
        = new ThemedLabel(result.passed ? QStringLiteral("Зачтено") : QStringLiteral("Не зачтено"),
            &ColorScheme::onSurface, 14, view);
    verdict->setObjectName(QStringLiteral("test-verdict"));
    verdict->setAlignment(Qt::AlignHCenter);
    column->addWidget(verdict);
    // The line about blocking errors appears only for a count above zero.
    if (result.blockingErrors > 0) {
        auto *blocking = new ThemedLabel(
            QStringLiteral("Грубых ошибок: ") + QString::number(result.blockingErrors),
            &ColorScheme::onSurface, 14, view);
        blocking->setObjectName(QStringLiteral("test-blocking"));
        blocking->setAlignment(Qt::AlignHCenter);
        column->addWidget(blocking);
    }
    column->addSpacing(24);
    auto *back = new QPushButton(QStringLiteral("Назад"), view);
    back->setObjectName(QStringLiteral("test-back"));
    back->setProperty("variant", QStringLiteral("filled"));
    connect(back, &QPushButton::clicked, this, &TrainingTestScreen::backRequested);
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

} // namespace lapidor
