/*
 * Shows the training home page: a progress card and sections for assignments, lessons, the test,
 * drills and results. The constructor lays everything out and then observes one provider for each
 * part that has data, so a new value rebuilds only its own part. refresh() and openLesson() do not
 * touch the rows; they invalidate providers, and the new values come back through the same
 * observers. Drill and attestation pages come from the factories in m_pages, either of which may
 * be absent, while the test page is created here directly.
 */
#include "features/training/presentation/training_screen.h"

#include "core/async/detached.h"
#include "core/async/task_registry.h"
#include "core/auth/auth_providers.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/training/data/training_providers.h"
#include "features/training/presentation/training_labels.h"
#include "features/training/presentation/training_section.h"
#include "features/training/presentation/training_test_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Exact, case-sensitive match; with any other role, an empty one included, the attestation button
// is hidden.
bool mayAttest(const QString &role)
{
    return role == QLatin1String("ADMIN") || role == QLatin1String("MANAGER");
}

ThemedLabel *line(
    const QString &text, QWidget *parent, int pixelSize = 14, QFont::Weight weight = QFont::Normal)
{
    auto *label = new ThemedLabel(text, &ColorScheme::onSurface, pixelSize, parent, weight);
    label->setWordWrap(true);
    return label;
}

// A row that shows without reacting: no focus, no hover, no press.
void makeInert(ListTile *tile)
{
    // Ignoring the mouse does not cover the keyboard, so the focus is switched off as well.
    tile->setFocusPolicy(Qt::NoFocus);
    tile->setAttribute(Qt::WA_TransparentForMouseEvents);
    tile->setCursor(Qt::ArrowCursor);
}

// Plain digits without a group separator: 1500 gives "1500".
QString count(qint64 value)
{
    return QString::number(value);
}

} // namespace

// m_progressLines is built as the layout of m_progress, so m_progress has to be initialised first.
// Members are initialised in the order the class declares them, not in the order of this list,
// which matters when the declarations are moved.
TrainingScreen::TrainingScreen(ProviderContainer &container, TrainingPages pages, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_pages(std::move(pages))
    , m_header(new PageHeader(QStringLiteral("Тренажёр"), true, this))
    , m_attestations(nullptr)
    , m_progress(new Card)
    , m_progressLines(new QVBoxLayout(m_progress))
    , m_assignments(new TrainingSection(
          QStringLiteral("Мои назначения"), QStringLiteral("training-assignments")))
    , m_lessons(new TrainingSection(QStringLiteral("Уроки"), QStringLiteral("training-lessons")))
    , m_drills(new TrainingSection(QStringLiteral("Тренировки"), QStringLiteral("training-drills")))
    , m_results(
          new TrainingSection(QStringLiteral("Мои результаты"), QStringLiteral("training-results")))
{
    setObjectName(QStringLiteral("training-screen"));
    connect(m_header, &PageHeader::backRequested, this, &TrainingScreen::backRequested);
    // Asks m_pages and not the parameter, which has been moved from. Without this factory there is
    // no button and m_attestations stays null.
    if (m_pages.attestations) {
        m_attestations = iconButton(QStringLiteral("fact_check"), QStringLiteral("Аттестации"),
            QStringLiteral("training-attestations"), m_header);
        connect(m_attestations, &QToolButton::clicked, this, &TrainingScreen::openAttestations);
        m_header->addAction(m_attestations);
    }
    QToolButton *refreshButton = iconButton(QStringLiteral("refresh"), QStringLiteral("Обновить"),
        QStringLiteral("training-refresh"), m_header);
    connect(refreshButton, &QToolButton::clicked, this, &TrainingScreen::refresh);
    m_header->addAction(refreshButton);
    // Pulling the page down, on the desktop.
    auto *refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 counts only while the focus is in this page or one of its children. The default context
    // would let it fire from anywhere in the window.
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &TrainingScreen::refresh);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("training-list"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    m_progressLines->setContentsMargins(0, 0, 0, 0);
    m_progressLines->setSpacing(4);
    column->addWidget(m_progress);
    column->addSpacing(16);
    column->addWidget(m_assignments);
    column->addWidget(m_lessons);

    // This section has no provider behind it: its one row is fixed and set here once.
    auto *test = new TrainingSection(QStringLiteral("Тест"), QStringLiteral("training-test"));
    auto *start = new QPushButton(QStringLiteral("Пройти учебный тест"));
    start->setObjectName(QStringLiteral("training-test-start"));
    start->setProperty("variant", QStringLiteral("filled"));
    // No assignment id: this test is taken freely. The rows of assigned tests pass theirs.
    connect(start, &QPushButton::clicked, this, [this] { openTest(std::nullopt); });
    auto *startRow = new QWidget;
    auto *startLine = new QHBoxLayout(startRow);
    startLine->setContentsMargins(0, 0, 0, 0);
    startLine->addWidget(start);
    // Takes up the spare width, so the button keeps its own size at the left.
    startLine->addStretch(1);
    test->showWidgets({ startRow });
    column->addWidget(test);
    column->addWidget(m_drills);
    column->addWidget(m_results);
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(pageScrollArea(contentColumn(content, ContentWidth::Text),
                          QStringLiteral("training-scroll"), this),
        1);

    // The observers come after the layout because their callbacks use the widgets built above.
    // This one needs the null check since it dereferences the button; observing the role lets the
    // button follow a change of it.
    if (m_attestations) {
        observe(this, m_container, currentRoleProvider,
            [this](const QString &role) { m_attestations->setVisible(mayAttest(role)); });
    }
    observe(this, m_container, trainingMeProvider,
        [this](const AsyncValue<TrainingMe> &value) { showProgress(value); });
    observe(this, m_container, trainingAssignmentsProvider,
        [this](const AsyncValue<QList<TrainingAssignment>> &value) {
            m_assignments->show<TrainingAssignment>(value, QStringLiteral("Назначений нет"),
                [this](const TrainingAssignment &item) { return assignmentRow(item); });
        });
    observe(this, m_container, trainingLessonsProvider,
        [this](const AsyncValue<QList<TrainingLesson>> &value) {
            m_lessons->show<TrainingLesson>(value, QStringLiteral("Уроков пока нет"),
                [this](const TrainingLesson &item) { return lessonRow(item); });
        });
    observe(this, m_container, trainingScenariosProvider,
        [this](const AsyncValue<QList<TrainingScenario>> &value) {
            m_drills->show<TrainingScenario>(value, QStringLiteral("Сценариев пока нет"),
                [this](const TrainingScenario &item) { return scenarioRow(item); });
        });
    observe(this, m_container, trainingResultsProvider,
        [this](const AsyncValue<QList<TrainingResult>> &value) {
            // resultRow() numbers the rows as they are built, so the count starts over with each
            // value. Three results are named result-0 to result-2; without the reset a rebuild
            // would go on at result-3.
            m_resultRows = 0;
            m_results->show<TrainingResult>(value, QStringLiteral("Попыток пока нет"),
                [this](const TrainingResult &item) { return resultRow(item); });
        });
}

// Every part fetches again; each keeps what it shows until its new value comes.
void TrainingScreen::refresh()
{
    m_container.invalidate(trainingMeProvider);
    m_container.invalidate(trainingLessonsProvider);
    m_container.invalidate(trainingScenariosProvider);
    m_container.invalidate(trainingAssignmentsProvider);
    m_container.invalidate(trainingResultsProvider);
}

// Empties the card and fills it again for each value, in one of three forms: the failure text, a
// loading bar or the figures.
void TrainingScreen::showProgress(const AsyncValue<TrainingMe> &value)
{
    discardLaidOutWidgets(m_progressLines);
    // The error is asked first, so a value that has one shows the failure whatever valueOrNull()
    // would return. A value without an error that carries data shows the figures, even if a reload
    // is under way.
    const TrainingMe *me = value.hasError() ? nullptr : value.valueOrNull();
    // The object name tells the state too: "training-progress" stands only for a card with
    // figures, while loading and failure share the pending name.
    m_progress->setObjectName(
        me ? QStringLiteral("training-progress") : QStringLiteral("training-progress-pending"));
    if (!me) {
        if (value.hasError()) {
            auto *failure
                = new ThemedLabel(QStringLiteral("Не загрузилось: ") + userErrorText(value.error()),
                    &ColorScheme::error, 14, m_progress);
            failure->setObjectName(QStringLiteral("training-progress-error"));
            failure->setWordWrap(true);
            m_progressLines->addWidget(failure);
        } else {
            m_progressLines->addWidget(
                thinLoadingBar(QStringLiteral("training-progress-loading"), m_progress));
        }
        return;
    }
    const TrainingProgress &progress = me->progress;
    m_progressLines->addWidget(line(QStringLiteral("Мой прогресс"), m_progress, 16, QFont::Medium));
    m_progressLines->addSpacing(4);
    // With 3 lessons read of 8 this gives "Уроки: 3 из 8".
    m_progressLines->addWidget(line(QStringLiteral("Уроки: ") + count(progress.lessonsRead)
            + QStringLiteral(" из ") + count(progress.lessonsTotal),
        m_progress));
    m_progressLines->addWidget(line(QStringLiteral("Тест пройден: ")
            + (progress.testPassed ? QStringLiteral("да") : QStringLiteral("нет")),
        m_progress));
    m_progressLines->addWidget(line(QStringLiteral("Тренировки: ") + count(progress.drillsPassed)
            + QStringLiteral(" из ") + count(progress.drillsNeeded),
        m_progress));
    m_progressLines->addSpacing(4);
    // The clearance is taken as received and not worked out from the three lines above, so its
    // rule is not to be looked for here.
    ThemedLabel *cleared
        = line(progress.clearedForCalls ? QStringLiteral("Допуск к звонкам открыт")
                                        : QStringLiteral("Допуск к звонкам ещё не открыт"),
            m_progress, 14, QFont::DemiBold);
    cleared->setObjectName(QStringLiteral("training-cleared"));
    if (progress.clearedForCalls)
        cleared->setTone(kit::positiveColor);
    else
        cleared->setRole(&ColorScheme::error);
    m_progressLines->addWidget(cleared);
}

// Builds one assignment row; one that is no longer active still shows its kind and status but
// cannot be opened.
QWidget *TrainingScreen::assignmentRow(const TrainingAssignment &assignment)
{
    // An assignment without a title is shown by its reference, so the row does not come out blank.
    auto *tile = new ListTile(assignment.title.isEmpty() ? assignment.ref : assignment.title);
    tile->setObjectName(QStringLiteral("assignment-") + assignment.id);
    tile->setSubtitle(trainingKindLabel(assignment.kind) + QStringLiteral(" · ")
        + assignmentStatusLabel(assignment.status));
    if (!assignment.isActive()) {
        makeInert(tile);
        return tile;
    }
    tile->setChevron(true);
    // A lesson is read from the lessons below; only tests and drills open from here.
    if (assignment.kind == QLatin1String("test")) {
        // A test is opened with the id of the assignment, a drill below with its ref, which serves
        // as the scenario id; the two must not be swapped. Both are captured by value because the
        // record is only a reference during this call.
        connect(tile, &ListTile::activated, this, [this, id = assignment.id] { openTest(id); });
    } else if (assignment.kind == QLatin1String("drill")) {
        connect(tile, &ListTile::activated, this, [this, ref = assignment.ref] { openDrill(ref); });
    }
    return tile;
}

// Builds a lesson row whose icon tells read from unread. Read lessons open as well, so they can be
// read again.
QWidget *TrainingScreen::lessonRow(const TrainingLesson &lesson)
{
    auto *tile = new ListTile(lesson.title);
    tile->setObjectName(QStringLiteral("lesson-") + lesson.id);
    if (lesson.read) {
        tile->setLeadingIcon(QStringLiteral("check_circle"));
        tile->setLeadingIconTone(kit::positiveColor);
    } else {
        tile->setLeadingIcon(QStringLiteral("radio_button_unchecked"));
    }
    // Captures a copy of the whole lesson: the click comes long after this call, and the dialog
    // needs its title, text and read flag.
    connect(tile, &ListTile::activated, this, [this, lesson] {
        // The scope must exist before openLesson() is called, as the coroutine runs at once up to
        // its first wait.
        const TaskOwnerScope owner(&m_container);
        launchDetached(openLesson(lesson), QStringLiteral("training lesson"));
    });
    return tile;
}

QWidget *TrainingScreen::scenarioRow(const TrainingScenario &scenario)
{
    auto *tile = new ListTile(scenario.title);
    tile->setObjectName(QStringLiteral("scenario-") + scenario.id);
    // Without a goal the subtitle is left unset.
    if (!scenario.goal.isEmpty())
        tile->setSubtitle(scenario.goal);
    tile->setChevron(true);
    connect(tile, &ListTile::activated, this, [this, id = scenario.id] { openDrill(id); });
    return tile;
}

// Builds a row for display only, such as "Тест: 7 из 10" for a score of 7 out of 10.
QWidget *TrainingScreen::resultRow(const TrainingResult &result)
{
    auto *tile = new ListTile(trainingKindLabel(result.kind) + QStringLiteral(": ")
        + count(result.score) + QStringLiteral(" из ") + count(result.total));
    // Results are named by their position, counted from 0. The order in which rows are built
    // therefore decides the names, and the count relies on the reset in the constructor.
    tile->setObjectName(QStringLiteral("result-") + QString::number(m_resultRows++));
    tile->setSubtitle(result.passed ? QStringLiteral("Зачтено") : QStringLiteral("Не зачтено"));
    tile->setLeadingIcon(result.passed ? QStringLiteral("check_circle") : QStringLiteral("cancel"));
    tile->setLeadingIconTone(result.passed ? kit::positiveColor : kit::negativeColor);
    makeInert(tile);
    return tile;
}

void TrainingScreen::openTest(std::optional<QString> assignmentId)
{
    auto *page = new TrainingTestScreen(m_container, std::move(assignmentId));
    // The test page only signals that it wants to go back, so it is closed from here. With the
    // page itself as the receiver, the connection ends when the page is destroyed.
    connect(page, &TrainingTestScreen::backRequested, page, &QWidget::close);
    openPageOver(this, page);
}

// Without a drill factory a click on a drill row or an assigned drill does nothing.
void TrainingScreen::openDrill(const QString &scenarioId)
{
    if (m_pages.drill)
        openPageOver(this, m_pages.drill(m_container, scenarioId));
}

void TrainingScreen::openAttestations()
{
    if (m_pages.attestations)
        openPageOver(this, m_pages.attestations(m_container));
}

// Shows a lesson in a dialog and, when the reader confirms, marks it read on the server. The
// lesson is taken by value because the coroutine outlives the click: a refresh may meanwhile
// replace the row, and with it the copy its handler holds.
QCoro::Task<void> TrainingScreen::openLesson(TrainingLesson lesson)
{
    const QPointer<TrainingScreen> self(this);
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("training-lesson-dialog"));
    dialog->setTitle(lesson.title);
    auto *body = plainLabel(lesson.body, nullptr, true);
    body->setObjectName(QStringLiteral("lesson-body"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dialog->setContent(body); // a long lesson scrolls inside the dialog
    dialog->addAction(QStringLiteral("Закрыть"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("lesson-close"));
    // A lesson already read offers only the closing button, so it is not marked a second time.
    if (!lesson.read) {
        dialog
            ->addAction(QStringLiteral("Отметить прочитанным"), InWindowDialog::ActionRole::Confirm)
            ->setObjectName(QStringLiteral("lesson-read-") + lesson.id);
    }
    const bool markRead = co_await showInWindow(dialog);
    // The page may have been destroyed while the dialog was open, so self is checked before any
    // member is used.
    if (!markRead || !self)
        co_return;
    // Container and clock are fetched while the page is known to exist, as members may not be read
    // after the next wait without a new check. The shared pointer keeps the clock alive during the
    // request.
    ProviderContainer *container = &m_container;
    const std::shared_ptr<Clock> clock = container->read(clockProvider);
    try {
        co_await container->read(trainingStoreProvider)->markLessonRead(lesson.id);
    } catch (...) {
        // A failure is told only while the page is still there to show it. Nothing is invalidated
        // in that case, so the lesson stays unread in the list.
        if (self) {
            SnackBar::show(self,
                QStringLiteral("Не сохранилось: ") + userErrorText(std::current_exception()),
                *clock);
        }
        co_return;
    }
    if (!self)
        co_return;
    // Both are needed: the lessons give the row its new icon, and the progress holds the count of
    // lessons read, which would otherwise keep its old figure on the card.
    container->invalidate(trainingLessonsProvider);
    container->invalidate(trainingMeProvider);
}

} // namespace lapidor
