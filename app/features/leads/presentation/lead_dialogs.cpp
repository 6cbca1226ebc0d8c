/*
 * Builds the in-window dialogs for creating a lead, closing it as lost, reading its history and
 * picking a colleague, plus the row that offers the handover. The dialogs that return a choice
 * share one pattern: a shared optional is filled by the accept guard or by a row's handler, and
 * the coroutine returns it once showInWindow reports acceptance. Where a send function is given,
 * it reads that same optional, so the guard has to store the input first. LeadTransferTile only
 * emits the lead it holds; pickLeadColleague loads the staff before it builds its dialog.
 */
#include "features/leads/presentation/lead_dialogs.h"

#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/network/creation_key.h"
#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/utils/display_time.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/leads/domain/lead_funnel.h"
#include "features/leads/presentation/lead_failure_text.h"
#include "features/staff/data/staff_providers.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// Past this the history scrolls inside the dialog instead of growing it.
constexpr int historyMaxHeight = 420;

// Returns a widget without a parent and hands its layout back through column. Callers fill the
// layout, then pass the widget to the dialog, directly or inside dialogRows.
QWidget *leadFormColumn(QVBoxLayout **column)
{
    auto *content = new QWidget;
    *column = new QVBoxLayout(content);
    (*column)->setContentsMargins(0, 0, 0, 0);
    (*column)->setSpacing(4);
    return content;
}

// A list of rows in a dialog: on the dialog's own surface, scrolling once it grows long.
QScrollArea *dialogRows(QWidget *rows, const QString &name)
{
    QScrollArea *scroll = pageScrollArea(rows, name, nullptr);
    // QScrollArea turns autoFillBackground on for the widget it is given, so both flags are
    // cleared after the scroll area has been made; earlier, the setting on rows would be
    // overwritten.
    scroll->viewport()->setAutoFillBackground(false);
    rows->setAutoFillBackground(false);
    scroll->setMaximumHeight(historyMaxHeight);
    // The size hint is read here once, so the rows must already be in the layout. Rows 300 high
    // give a minimum of 300 and a maximum of 420; rows 900 high give 420 for both, and the rest
    // scrolls.
    scroll->setMinimumHeight(std::min(historyMaxHeight, rows->sizeHint().height()));
    return scroll;
}

// Turns optional form text into a value or none: "  abc " becomes "abc", while "   " becomes
// nullopt, so a stored optional never holds an empty string.
std::optional<QString> trimmedInput(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// A dense history row: icon, the description, and the time with who made the change.
QWidget *historyRow(const LeadLogEntry &entry, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("lead-history-entry"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(16);
    line->addWidget(
        new MutedIcon(entry.kind == LeadLogKind::owner ? QStringLiteral("person_outline")
                                                       : QStringLiteral("swap_horiz"),
            24, row),
        0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString title = entry.describe();
    auto *heading = new ThemedLabel(title, &ColorScheme::onSurface, 14, row);
    // Plain text keeps anything that looks like markup in the description from being interpreted
    // by the label. The same holds for the stamp below, which may carry a person's name.
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    QString stamp = displayStamp(entry.at);
    if (entry.byName && !entry.byName->isEmpty())
        stamp += QStringLiteral(" · ") + *entry.byName;
    auto *below = new ThemedLabel(stamp, &ColorScheme::onSurfaceVariant, 12, row);
    below->setTextFormat(Qt::PlainText);
    texts->addWidget(below);
    line->addLayout(texts, 1);
    // The row is a bare QWidget, so it gets the heading and the stamp as one accessible name, with
    // a line break between them.
    row->setAccessibleName(title + QLatin1Char('\n') + stamp);
    return row;
}

} // namespace

// Collects the form in the accept guard, sends it from the send callback and returns the stored
// input after acceptance. A null context gives none without building anything.
QCoro::Task<std::optional<NewLeadInput>> showNewLeadDialog(QWidget *context, NewLeadSend send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("new-lead-dialog"));
    dialog->setTitle(QStringLiteral("Новое обращение"));

    QVBoxLayout *column = nullptr;
    QWidget *content = leadFormColumn(&column);
    auto *name = new FormTextField(QStringLiteral("new-lead-name"), QString(), content);
    name->setLabel(QStringLiteral("Как обращаться *"));
    // With checking while typing off, the name rule is run by the guard's validate call, so an
    // untouched form does not open with an error.
    name->setValidateWhileTyping(false);
    name->setRule([](const QString &text) -> std::optional<QString> {
        if (text.trimmed().isEmpty())
            return QStringLiteral("Укажите имя");
        return std::nullopt;
    });
    column->addWidget(name);
    auto *phone = new FormTextField(QStringLiteral("new-lead-phone"), QString(), content);
    phone->setLabel(QStringLiteral("Телефон"));
    phone->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    column->addWidget(phone);

    auto *sourceLabel
        = new ThemedLabel(QStringLiteral("Откуда"), &ColorScheme::onSurfaceVariant, 12, content);
    column->addWidget(sourceLabel);
    auto *source = new QComboBox(content);
    source->setObjectName(QStringLiteral("new-lead-source"));
    source->setAccessibleName(QStringLiteral("Откуда"));
    source->setMinimumHeight(48);
    const QList<LeadSource> sources = allLeadSources();
    for (const LeadSource each : sources)
        source->addItem(leadSourceLabel(each));
    // Combo rows are added in the order of sources, so a row index is also an index into that
    // list. The guard relies on this to turn currentIndex back into a LeadSource.
    source->setCurrentIndex(int(sources.indexOf(LeadSource::phone)));
    sourceLabel->setBuddy(source);
    column->addWidget(source);
    column->addSpacing(8);

    auto *interest = new FormTextField(QStringLiteral("new-lead-interest"), QString(), content);
    interest->setLabel(QStringLiteral("Что нужно"));
    interest->edit()->setPlaceholderText(QStringLiteral("одиночный, двойной, комплекс…"));
    column->addWidget(interest);

    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Создать"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("new-lead-create"));

    // Held through a shared pointer because the guard, the send callback and this coroutine all
    // need the same optional, and the callbacks keep copies of what they capture.
    auto result = std::make_shared<std::optional<NewLeadInput>>();
    dialog->setAcceptGuard([=] {
        // The name is checked before anything is stored. On failure the focus moves to the name
        // field and returning false refuses the acceptance.
        if (!name->validate()) {
            name->edit()->setFocus(Qt::OtherFocusReason);
            return false;
        }
        *result = NewLeadInput { name->text().trimmed(), trimmedInput(phone->text()),
            trimmedInput(interest->text()),
            sources.value(source->currentIndex(), LeadSource::phone) };
        return true;
    });
    // One key object serves the whole life of the dialog, so repeated sends go through the same
    // CreationKey. Creating it inside the send callback would lose the link between a failed send
    // and its retry.
    auto key = std::make_shared<CreationKey>();
    dialog->setSend(
        [result, key, send] {
            const NewLeadInput &input = **result;
            // The fields are joined with a NUL character so that their borders count: "ab" and "c"
            // give other bytes than "a" and "bc". A missing phone or interest is written as an
            // empty string, which cannot clash with a real value because trimmedInput never yields
            // an empty one.
            const QByteArray content = QStringList { input.contactName, input.phone.value_or(QString()),
                input.interest.value_or(QString()), leadSourceLabel(input.source) }
                                           .join(QChar(0))
                                           .toUtf8();
            return send(input, key->keyFor(content));
        },
        QStringLiteral("Не удалось создать обращение: "));
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

// Builds a LeadTransition from the form and lets leadTransitionError judge it against current.
// Without send, the accepted transition is simply returned and the caller has to act on it.
QCoro::Task<std::optional<LeadTransition>> showLostDialog(QWidget *context, LeadStage current,
    std::shared_ptr<Clock> clock, std::function<QCoro::Task<void>(LeadTransition transition)> send)
{
    if (!context)
        co_return std::nullopt;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("lost-dialog"));
    dialog->setTitle(QStringLiteral("Причина проигрыша"));

    QVBoxLayout *column = nullptr;
    QWidget *content = leadFormColumn(&column);
    const QList<LostReason> reasons = allowedLostReasons(current);
    auto *reasonGroup = new QButtonGroup(content);
    for (int i = 0; i < reasons.size(); ++i) {
        auto *radio = new QRadioButton(lostReasonLabel(reasons[i]), content);
        radio->setObjectName(QStringLiteral("lost-reason-") + lostReasonCode(reasons[i]));
        // The button id is the index into reasons, which the guard uses to find the chosen reason
        // again. No radio is preselected, so checkedId gives -1 until the user picks one.
        reasonGroup->addButton(radio, i);
        column->addWidget(radio);
    }
    column->addSpacing(8);
    column->addWidget(new ThemedLabel(QStringLiteral("Подстадия для журнала (необязательно)"),
        &ColorScheme::onSurfaceVariant, 12, content));
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    const QList<LeadSubReason> subs { LeadSubReason::notQualified, LeadSubReason::noAnswer };
    QList<Chip *> chips;
    for (const LeadSubReason sub : subs) {
        auto *chip = new Chip(leadSubReasonLabel(sub), Chip::Kind::Choice, content);
        chip->setObjectName(QStringLiteral("lost-sub-") + leadSubReasonCode(sub));
        chip->setCheckable(true);
        chip->setDeselectable(true);
        chips.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    // At most one sub-reason; choosing the chosen one again leaves none.
    for (Chip *chip : chips) {
        // Unchecking the other chips makes them emit toggled(false), which the early return
        // ignores. Without it, clearing one chip would go on to clear the rest, including the one
        // just chosen.
        QObject::connect(chip, &Chip::toggled, content, [chip, chips](bool on) {
            if (!on)
                return;
            for (Chip *other : chips) {
                if (other != chip)
                    other->setChecked(false);
            }
        });
    }
    column->addLayout(chipRow);
    column->addSpacing(8);
    auto *comment = new FormTextField(QStringLiteral("lost-comment"), QString(), content);
    comment->setLabel(QStringLiteral("Комментарий"));
    comment->setValidateWhileTyping(false);
    column->addWidget(comment);

    dialog->setContent(content);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Закрыть обращение"), InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("lost-close"));

    auto result = std::make_shared<std::optional<LeadTransition>>();
    dialog->setAcceptGuard([=] {
        // The transition is assembled in a local and copied to the shared result only after the
        // rules accept it, so a refused form is never stored.
        LeadTransition transition;
        transition.to = LeadStage::lost;
        const int chosen = reasonGroup->checkedId();
        // With nothing checked, lostReason stays unset and the rule check below decides what that
        // means.
        if (chosen >= 0)
            transition.lostReason = reasons.value(chosen);
        transition.comment = comment->text();
        // chips and subs were filled in the same order, so index i names the same sub-reason in
        // both.
        for (int i = 0; i < chips.size(); ++i) {
            if (chips[i]->isChecked())
                transition.sub = subs[i];
        }
        // The rule's message, if there is one, is shown at the comment field whatever part of the
        // form it concerns. The clock is read on every attempt, so a dialog left open is judged at
        // the time of pressing.
        if (!comment->showFormError(leadTransitionError(current, transition, clock->now())))
            return false;
        *result = transition;
        return true;
    });
    if (send) {
        // The error function replaces the default wording: leadFailureText shows a rule's refusal
        // as it stands and puts the prefix before other errors only.
        dialog->setSend([result, send] { return send(**result); }, QString(),
            [](const std::exception_ptr &error) {
                return leadFailureText(QStringLiteral("Этап не изменён: "), error);
            });
    }
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

// The lead is taken by value because the coroutine suspends while the dialog is open, and a
// reference could outlive the caller's object.
QCoro::Task<void> showLeadHistoryDialog(QWidget *context, Lead lead)
{
    if (!context)
        co_return;
    auto *dialog = new InWindowDialog(context);
    dialog->setObjectName(QStringLiteral("lead-history-dialog"));
    dialog->setTitle(QStringLiteral("История: ") + lead.contactName);

    QVBoxLayout *column = nullptr;
    QWidget *rows = leadFormColumn(&column);
    column->setSpacing(0);
    if (lead.history.isEmpty()) {
        auto *none = new ThemedLabel(QStringLiteral("Записей нет: обращение заведено до журнала."),
            &ColorScheme::onSurfaceVariant, 14, rows);
        none->setObjectName(QStringLiteral("lead-history-empty"));
        none->setWordWrap(true);
        column->addWidget(none);
        dialog->setContent(rows);
    } else {
        // The list is walked backwards, so the entry appended last comes first in the dialog.
        for (auto entry = lead.history.crbegin(); entry != lead.history.crend(); ++entry)
            column->addWidget(historyRow(*entry, rows));
        dialog->setContent(dialogRows(rows, QStringLiteral("lead-history-list")));
    }
    // The only action has the Cancel role, and the outcome of showInWindow is ignored since there
    // is nothing to return.
    dialog->addAction(QStringLiteral("Закрыть"), InWindowDialog::ActionRole::Cancel);
    co_await showInWindow(dialog);
}

// ---- LeadTransferTile ----

LeadTransferTile::LeadTransferTile(ProviderContainer &container, const Lead &lead, QWidget *parent)
    : QWidget(parent)
    , m_lead(lead)
    , m_row(new ListTile(QStringLiteral("Передать коллеге"), this))
{
    m_row->setObjectName(QStringLiteral("lead-transfer"));
    m_row->setLeadingIcon(QStringLiteral("swap_horiz"));
    m_row->setSubtitle(QStringLiteral("Выбрать сотрудника организации"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_row);
    connect(m_row, &ListTile::activated, this,
        [this] { Q_EMIT transferChosen(TransferLeadFor { m_lead }); });
    // The stage is taken once from the tile's own copy of the lead, so a later change of stage
    // does not reach this tile. Only the head's sign-in is followed, and a closed lead keeps the
    // row hidden whatever that value is.
    const bool open = !isClosedLeadStage(m_lead.stage);
    observe(this, container, isOwnerProvider, [this, open](const bool &head) {
        m_row->setVisible(open && head);
        // The tile is hidden along with its row, so the surrounding layout gives it no space.
        setVisible(open && head);
    });
}

// Checking the row alone is enough here, because the observer sets the visibility of row and tile
// from the same condition.
ListTile *LeadTransferTile::row() const
{
    return m_row->isVisibleTo(this) ? m_row : nullptr;
}

// Loads the staff, drops the current owner and lets a tap on a row accept the dialog. The
// container is a reference, so everything needed from it is read before the first suspension; keep
// later reads out of the part after the await.
QCoro::Task<std::optional<LeadColleague>> pickLeadColleague(
    QWidget *context, ProviderContainer &container, Lead lead)
{
    const std::shared_ptr<StaffDirectory> directory = container.read(staffDirectoryProvider);
    if (!directory || !context)
        co_return std::nullopt;
    // The context widget may be destroyed while the list loads. The QPointer then turns null, and
    // it is checked both before the notice is shown and before the dialog is built.
    const QPointer<QWidget> host(context);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    QList<StaffEntry> staff;
    try {
        staff = co_await directory->list();
    } catch (...) {
        // The exception text is taken inside the handler, where std::current_exception still
        // refers to the failure.
        if (host) {
            SnackBar::show(host,
                QStringLiteral("Сотрудники не загрузились: ")
                    + userErrorText(std::current_exception()),
                *clock);
        }
        co_return std::nullopt;
    }
    if (!host)
        co_return std::nullopt;
    QList<StaffEntry> candidates;
    for (const StaffEntry &entry : staff) {
        // A lead without an owner leaves everyone in the list. With owner "b" and staff a, b and
        // c, the candidates are a and c.
        if (!lead.ownerId || entry.id != *lead.ownerId)
            candidates.append(entry);
    }

    auto *dialog = new InWindowDialog(host);
    dialog->setObjectName(QStringLiteral("lead-colleague-dialog"));
    dialog->setTitle(QStringLiteral("Передать «") + lead.contactName + QStringLiteral("»"));
    QVBoxLayout *column = nullptr;
    QWidget *rows = leadFormColumn(&column);
    column->setSpacing(0);
    auto result = std::make_shared<std::optional<LeadColleague>>();
    if (candidates.isEmpty()) {
        auto *none = new ThemedLabel(QStringLiteral("Других сотрудников в организации нет"),
            &ColorScheme::onSurfaceVariant, 14, rows);
        none->setObjectName(QStringLiteral("lead-colleague-none"));
        none->setWordWrap(true);
        column->addWidget(none);
        dialog->setContent(rows);
    } else {
        const QPointer<InWindowDialog> guard(dialog);
        for (const StaffEntry &entry : candidates) {
            auto *row = new ListTile(
                entry.name.isEmpty() ? QStringLiteral("Без имени") : entry.name, rows);
            row->setObjectName(QStringLiteral("lead-colleague-") + entry.id);
            row->setLeadingIcon(QStringLiteral("person_outline"));
            // The entry is captured by value, so the handler does not depend on the loop variable.
            // The result is stored before accept, since accepting lets the waiting coroutine go on
            // and read it. The stored name is the entry's own, even when it is empty and the row
            // shows a substitute.
            QObject::connect(row, &ListTile::activated, rows, [guard, result, entry] {
                *result = LeadColleague { entry.id, entry.name };
                if (guard)
                    guard->accept();
            });
            column->addWidget(row);
        }
        dialog->setContent(dialogRows(rows, QStringLiteral("lead-colleague-list")));
    }
    // The dialog adds no action buttons of its own, so a tap on a row is the accepting path here;
    // any other ending gives none.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    co_return *result;
}

} // namespace lapidor
