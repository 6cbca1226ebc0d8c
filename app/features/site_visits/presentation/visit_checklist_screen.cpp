/*
 * Turns one visit's checklist into a form and the form back into a checklist. Answers live in two
 * places: chip answers in m_working, typed ones in their inputs, and currentChecklist() merges the
 * two whenever the state of the form is needed. A chip click or a text change ends in refresh(),
 * which redraws the summary, hints, chip marks and conditional rows from that merged copy. save()
 * checks the same merge and hands it out through saved(), while leave() closes without emitting.
 * refresh() does nothing until buildForm() has created the inputs, which m_built records.
 */
#include "features/site_visits/presentation/visit_checklist_screen.h"

#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor::site_visits {

namespace {

// A typed whole number, sign allowed; anything else is no answer.
std::optional<int> wholeNumberOf(const FormTextField *field)
{
    // toInt() also fails on empty text and on overflow, so "" and "2147483648" both give none,
    // while " 250 " gives 250.
    bool ok = false;
    const int value = field->text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Text made of spaces alone counts as no answer, so emptying an input clears the checklist value
// instead of storing an empty string.
std::optional<QString> textOf(const FormTextField *field)
{
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// A decimal comma reads as a point; a negative slope is no answer.
std::optional<double> slopeOf(const FormTextField *field)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text().trimmed().replace(u',', u'.'), &ok);
    // The C locale also parses "inf" and "nan", which the finite check turns away. "2,5" has
    // become 2.5 by now, and 0 is kept as an answer.
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// None becomes an empty input, which wholeNumberOf() reads back as none, so an unanswered number
// survives opening and saving the form.
QString intText(const std::optional<int> &value)
{
    return value ? QString::number(*value) : QString();
}

// A real number always shows its point: 2.0 stays "2.0".
QString realText(const std::optional<double> &value)
{
    if (!value)
        return QString();
    // The shortest text that reads back as the same number: 12.5 stays "12.5", without trailing
    // zeros. Text with an exponent, such as "1e-07", gets no ".0" below, because a fraction after
    // the exponent would no longer parse.
    QString text = QString::number(*value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// Lists the enum values 0 to count - 1 by casting, so E must number its values from zero without
// gaps. The count is passed by hand at the call sites in buildForm(): when an enum grows, a stale
// count leaves the new value without a chip, and too large a count casts to a value with no name.
template <typename E> QList<E> valuesOf(int count)
{
    QList<E> values;
    for (int i = 0; i < count; ++i)
        values << static_cast<E>(i);
    return values;
}

// Inclusive limit for the typed sizes: 2000 cm is the 20 m named in the refusal, so 2000 passes
// and 2001 does not.
constexpr int maxSizeCm = 2000;

} // namespace

// Keeps its own copy of the visit, and m_working starts from that visit's checklist, so the
// caller's data is untouched by editing. The first visible state comes from the refresh() at the
// end, once the inputs exist and m_built is set.
VisitChecklistScreen::VisitChecklistScreen(
    ProviderContainer &container, const SiteVisit &visit, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_visit(visit)
    , m_working(visit.checklist)
{
    setObjectName(QStringLiteral("visit-checklist-screen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *header = new PageHeader(QStringLiteral("Чек-лист: ") + m_visit.contactName, true, this);
    auto *saveButton = textButton(QStringLiteral("Сохранить"), QStringLiteral("cl-save"), header);
    header->addAction(saveButton);
    page->addWidget(header);
    connect(header, &PageHeader::backRequested, this, &VisitChecklistScreen::leave);
    connect(saveButton, &QPushButton::clicked, this, &VisitChecklistScreen::save);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 8, 16, 24);
    column->setSpacing(8);
    buildForm(column);
    // Set only after buildForm() returns, because refresh() reads the inputs through their
    // pointers, and those are null until each has been created.
    m_built = true;
    column->addStretch(1);
    page->addWidget(pageScrollArea(content, QStringLiteral("cl-scroll"), this), 1);
    refresh();
}

VisitChecklistScreen::~VisitChecklistScreen() = default;

// Creates the form from top to bottom, in the order it is shown. Each input is connected by
// addInput() before its starting text is set, so filling it already calls refresh(), which m_built
// turns into a no-op. Chips need no starting value here, as the first refresh() checks them from
// m_working.
void VisitChecklistScreen::buildForm(QVBoxLayout *column)
{
    const VisitChecklist &start = m_visit.checklist;
    m_summary = new Card(this, Card::Look::Filled);
    m_summary->setObjectName(QStringLiteral("cl-missing"));
    auto *summaryColumn = new QVBoxLayout(m_summary);
    m_summaryText = new ThemedLabel(QString(), &ColorScheme::onSurface, 14, m_summary);
    m_summaryText->setObjectName(QStringLiteral("cl-missing-text"));
    m_summaryText->setWordWrap(true);
    summaryColumn->addWidget(m_summaryText);
    column->addWidget(m_summary);
    m_notes = new QVBoxLayout;
    m_notes->setSpacing(4);
    column->addLayout(m_notes);

    // These flags only advise the input method. A hardware keyboard can still enter letters, so
    // the text is parsed again when it is read.
    const auto number = Qt::ImhDigitsOnly | Qt::ImhPreferNumbers;
    column->addWidget(new SectionHeader(QStringLiteral("Место и правила"), this));
    addChoice(column, QStringLiteral("Тип кладбища"), QStringLiteral("CemeteryType"), 3,
        &VisitChecklist::cemeteryType);
    m_account = addInput(
        column, QStringLiteral("cl-account"), QStringLiteral("Учётный номер участка"), Qt::ImhNone);
    m_account->setText(start.plotAccountNumber.value_or(QString()));
    m_height = addInput(
        column, QStringLiteral("cl-height"), QStringLiteral("Предельная высота, см"), number);
    m_height->setText(intText(start.maxHeightCm));
    m_rules = addInput(
        column, QStringLiteral("cl-rules"), QStringLiteral("Требования кладбища"), Qt::ImhNone);
    m_rules->setText(start.cemeteryRulesNote.value_or(QString()));

    column->addWidget(new SectionHeader(QStringLiteral("Участок"), this));
    m_length
        = addInput(nullptr, QStringLiteral("cl-length"), QStringLiteral("Длина, см *"), number);
    m_width = addInput(nullptr, QStringLiteral("cl-width"), QStringLiteral("Ширина, см *"), number);
    m_length->setText(intText(start.plotLengthCm));
    m_width->setText(intText(start.plotWidthCm));
    column->addWidget(pair(m_length, m_width));
    m_diagonal1
        = addInput(nullptr, QStringLiteral("cl-diag1"), QStringLiteral("Диагональ 1, см"), number);
    m_diagonal2
        = addInput(nullptr, QStringLiteral("cl-diag2"), QStringLiteral("Диагональ 2, см"), number);
    m_diagonal1->setText(intText(start.diagonal1Cm));
    m_diagonal2->setText(intText(start.diagonal2Cm));
    column->addWidget(pair(m_diagonal1, m_diagonal2));
    m_slope = addInput(column, QStringLiteral("cl-slope"), QStringLiteral("Уклон, %"),
        Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers);
    m_slope->setText(realText(start.slopePercent));
    addYesNo(column, QStringLiteral("Ограда есть"), &VisitChecklist::fenceExists);
    m_fenceLength = addInput(
        nullptr, QStringLiteral("cl-fence-l"), QStringLiteral("Внутри ограды: длина, см"), number);
    m_fenceWidth
        = addInput(nullptr, QStringLiteral("cl-fence-w"), QStringLiteral("ширина, см"), number);
    m_fenceLength->setText(intText(start.fenceInnerLengthCm));
    m_fenceWidth->setText(intText(start.fenceInnerWidthCm));
    // Kept as one widget so that refresh() can show or hide both fence sizes together.
    m_fenceRow = pair(m_fenceLength, m_fenceWidth);
    column->addWidget(m_fenceRow);

    QWidget *obstacles = setChips(QStringLiteral("Нет"), QStringLiteral("cl-Препятствия-none"),
        QStringLiteral("Obstacle"), 4, &VisitChecklist::obstacles);
    captioned(column, QStringLiteral("Препятствия"), obstacles);
    addChoice(column, QStringLiteral("Изголовье смотрит на"), QStringLiteral("HeadSide"), 5,
        &VisitChecklist::headSide);

    column->addWidget(new SectionHeader(QStringLiteral("Грунт и фундамент"), this));
    addChoice(column, QStringLiteral("Осадка"), QStringLiteral("SoilSettlement"), 4,
        &VisitChecklist::soilSettlement);
    addChoice(
        column, QStringLiteral("Грунт"), QStringLiteral("SoilType"), 6, &VisitChecklist::soilType);
    addYesNo(column, QStringLiteral("Высокие грунтовые воды"), &VisitChecklist::groundwaterHigh);
    addChoice(column, QStringLiteral("Фундамент"), QStringLiteral("FoundationProposal"), 5,
        &VisitChecklist::foundation);

    column->addWidget(new SectionHeader(QStringLiteral("Что стоит сейчас"), this));
    column->addWidget(setChips(QStringLiteral("Голый участок"), QStringLiteral("cl-bare"),
        QStringLiteral("ExistingItem"), 10, &VisitChecklist::existingItems));
    // addChoice() returns nothing, so the box it appends is found by position: the count before
    // the call is the index of the next item. Another item added to the column between these two
    // steps would make m_condition point at the wrong widget.
    const int conditionAt = column->count();
    addChoice(column, QStringLiteral("Состояние"), QStringLiteral("ExistingCondition"), 3,
        &VisitChecklist::existingCondition);
    m_condition = column->itemAt(conditionAt)->widget();
    addChoice(column, QStringLiteral("Демонтаж"), QStringLiteral("DemolitionScope"), 3,
        &VisitChecklist::demolition);
    m_weight = addInput(
        column, QStringLiteral("cl-weight"), QStringLiteral("Вес демонтажа, кг (оценка)"), number);
    m_weight->setText(intText(start.demolitionWeightKg));
    m_waste = addYesNo(column, QStringLiteral("Вывоз мусора"), &VisitChecklist::wasteRemoval);

    column->addWidget(new SectionHeader(QStringLiteral("Подъезд"), this));
    addChoice(column, QStringLiteral("Машина"), QStringLiteral("VehicleAccess"), 3,
        &VisitChecklist::vehicleAccess);
    m_carry
        = addInput(column, QStringLiteral("cl-carry"), QStringLiteral("Нести вручную, м"), number);
    m_carry->setText(intText(start.carryDistanceM));
    addYesNo(column, QStringLiteral("Нужен подъёмник"), &VisitChecklist::liftNeeded);

    column->addWidget(new SectionHeader(QStringLiteral("Заметки"), this));
    m_note = addInput(
        column, QStringLiteral("cl-note"), QStringLiteral("Заметка замерщика"), Qt::ImhNone);
    m_note->setText(start.surveyorNote.value_or(QString()));
}

// Makes an input that triggers refresh() on each text change, including changes made by setText().
// With a null column the field is left out of the layout, and the caller has to place it, as
// buildForm() does through pair().
FormTextField *VisitChecklistScreen::addInput(
    QVBoxLayout *column, const QString &key, const QString &label, Qt::InputMethodHints hints)
{
    auto *field = new FormTextField(key, QString(), this);
    field->setLabel(label);
    field->setValidateWhileTyping(false);
    field->edit()->setInputMethodHints(hints);
    // The summary and the warnings follow the typing.
    connect(field->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    if (column) // else it goes into a row of two
        column->addWidget(field);
    return field;
}

// Puts two inputs side by side at equal width. The layout moves them from the screen into the row,
// so hiding the row hides both.
QWidget *VisitChecklistScreen::pair(FormTextField *first, FormTextField *second)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(first, 1);
    layout->addWidget(second, 1);
    return row;
}

// Returns the outer box rather than the chips, so that hiding it takes the caption away too, which
// is how refresh() handles m_condition and m_waste.
QWidget *VisitChecklistScreen::captioned(
    QVBoxLayout *column, const QString &caption, QWidget *chips)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(6);
    layout->addWidget(new ThemedLabel(caption, &ColorScheme::onSurfaceVariant, 14, box));
    chips->setParent(box);
    layout->addWidget(chips);
    column->addWidget(box);
    return box;
}

// The row must already have its layout, since the chip is added through row->layout(). "selected"
// tells from a checklist whether the chip is on, and "change" writes its answer into one. The chip
// therefore keeps no answer of its own, and several chips of one question stay consistent because
// refresh() asks each again.
Chip *VisitChecklistScreen::addChip(QWidget *row, const QString &text, const QString &key,
    bool filter, std::function<bool(const VisitChecklist &)> selected,
    std::function<void(VisitChecklist &)> change)
{
    auto *chip = new Chip(text, filter ? Chip::Kind::Filter : Chip::Kind::Choice, row);
    chip->setObjectName(key);
    row->layout()->addWidget(chip);
    m_chips.append({ chip, std::move(selected) });
    connect(chip, &Chip::clicked, this, [this, change = std::move(change)] {
        // Built from the inputs too, so the typed values ride along with the new answer.
        VisitChecklist next = currentChecklist();
        // Touches only this chip's own question. m_working also takes in the typed values here,
        // but currentChecklist() overwrites them from the inputs on the next read, so they cannot
        // go stale.
        change(next);
        m_working = next;
        refresh();
    });
    return chip;
}

// One chip per enum value for a question with a single answer, reached through a pointer to the
// checklist member. An unanswered member equals no value, so no chip is checked. Choosing a value
// replaces the earlier one, and no chip here sets the member back to unanswered.
template <typename E>
void VisitChecklistScreen::addChoice(QVBoxLayout *column, const QString &caption,
    const QString &typeName, int count, std::optional<E> VisitChecklist::*answer)
{
    auto *chips = new QWidget(this);
    new FlowLayout(chips, 8, 8);
    for (const E value : valuesOf<E>(count)) {
        addChip(
            chips, label(value), QStringLiteral("cl-") + typeName + u'-' + code(value), false,
            [answer, value](const VisitChecklist &c) { return c.*answer == value; },
            [answer, value](VisitChecklist &c) { c.*answer = value; });
    }
    captioned(column, caption, chips);
}

// Two chips over an optional bool: none matches neither true nor false, so an unanswered question
// shows both unchecked. The object names are built from the caption, for example "cl-Ограда
// есть-Да", so rewording a caption also renames its chips.
QWidget *VisitChecklistScreen::addYesNo(
    QVBoxLayout *column, const QString &caption, std::optional<bool> VisitChecklist::*answer)
{
    auto *chips = new QWidget(this);
    new FlowLayout(chips, 8, 8);
    for (const bool yes : { true, false }) {
        const QString text = yes ? QStringLiteral("Да") : QStringLiteral("Нет");
        addChip(
            chips, text, QStringLiteral("cl-") + caption + u'-' + text, false,
            [answer, yes](const VisitChecklist &c) { return c.*answer == yes; },
            [answer, yes](VisitChecklist &c) { c.*answer = yes; });
    }
    return captioned(column, caption, chips);
}

// Chips for a question with several answers, held as an optional list with three states. None
// means unanswered, with no chip checked; an empty list checks the "none" chip; a filled list
// checks its members.
template <typename E>
QWidget *VisitChecklistScreen::setChips(const QString &noneText, const QString &noneKey,
    const QString &typeName, int count, std::optional<QList<E>> VisitChecklist::*set)
{
    auto *row = new QWidget(this);
    new FlowLayout(row, 8, 8);
    // Present and empty: answered, with nothing to name.
    addChip(
        row, noneText, noneKey, true,
        [set](const VisitChecklist &c) { return (c.*set) && (c.*set)->isEmpty(); },
        [set](VisitChecklist &c) { c.*set = QList<E>(); });
    for (const E value : valuesOf<E>(count)) {
        addChip(
            row, label(value), QStringLiteral("cl-") + typeName + u'-' + code(value), true,
            [set, value](const VisitChecklist &c) { return (c.*set) && (c.*set)->contains(value); },
            [set, value](VisitChecklist &c) {
                // An unanswered set starts as an empty list, so the first click gives a list of
                // one. Clicking the only member again leaves an empty list, not none: the question
                // stays answered and the "none" chip lights up. From the "none" state, adding a
                // value switches that chip off, as the list is no longer empty.
                QList<E> members = (c.*set).value_or(QList<E>());
                if (members.contains(value))
                    members.removeAll(value);
                else
                    members.append(value);
                c.*set = members;
            });
    }
    return row;
}

// Starts from the chip answers and replaces each typed field with what its input holds now. Hidden
// inputs are read as well, so a weight typed before the demolition answer hid it is still in the
// result. Text that does not parse comes back as none. A new input has to be added here too, or
// its text never reaches the checklist.
VisitChecklist VisitChecklistScreen::currentChecklist() const
{
    VisitChecklist current = m_working;
    current.plotAccountNumber = textOf(m_account);
    current.maxHeightCm = wholeNumberOf(m_height);
    current.cemeteryRulesNote = textOf(m_rules);
    current.plotLengthCm = wholeNumberOf(m_length);
    current.plotWidthCm = wholeNumberOf(m_width);
    current.diagonal1Cm = wholeNumberOf(m_diagonal1);
    current.diagonal2Cm = wholeNumberOf(m_diagonal2);
    current.slopePercent = slopeOf(m_slope);
    current.fenceInnerLengthCm = wholeNumberOf(m_fenceLength);
    current.fenceInnerWidthCm = wholeNumberOf(m_fenceWidth);
    current.demolitionWeightKg = wholeNumberOf(m_weight);
    current.carryDistanceM = wholeNumberOf(m_carry);
    current.surveyorNote = textOf(m_note);
    return current;
}

std::optional<QString> VisitChecklistScreen::sizeError() const
{
    // The fence sizes count even while the fence answer hides them.
    const std::pair<const FormTextField *, QString> sizes[] = {
        { m_length, QStringLiteral("Длина участка") },
        { m_width, QStringLiteral("Ширина участка") },
        { m_fenceLength, QStringLiteral("Длина ограды") },
        { m_fenceWidth, QStringLiteral("Ширина ограды") },
        { m_diagonal1, QStringLiteral("Диагональ") },
        { m_diagonal2, QStringLiteral("Диагональ") },
    };
    // Stops at the first refusal in the order listed, so one message is shown at a time.
    for (const auto &[field, name] : sizes) {
        const std::optional<int> value = wholeNumberOf(field);
        // An input without a number has no size to judge, so leaving one empty is not refused by
        // this check.
        if (!value)
            continue;
        if (*value <= 0)
            return name + QStringLiteral(" должен быть больше нуля");
        if (*value > maxSizeCm)
            return name + QStringLiteral(" больше 20 м — проверьте, это сантиметры");
    }
    return std::nullopt;
}

// Derives the whole display from one merged checklist, so it can run after each change without
// knowing what changed. It writes only to widgets, never to m_working.
void VisitChecklistScreen::refresh()
{
    if (!m_built) // the inputs are being filled
        return;
    const VisitChecklist current = currentChecklist();
    const QStringList missing = current.missing();
    if (missing.isEmpty()) {
        m_summary->setTint(&kit::positiveColor);
        m_summaryText->setText(
            QStringLiteral("Всё обязательное заполнено — можно отметить «Выполнен»."));
    } else {
        m_summary->setTint(&kit::pendingColor);
        m_summaryText->setText(
            QStringLiteral("Не хватает: ") + missing.join(QStringLiteral(", ")) + u'.');
    }
    // The hints are rebuilt each time, so the previous labels have to go first or they would pile
    // up with each typed character.
    discardLaidOutWidgets(m_notes);
    for (const QString &note : current.notes()) {
        auto *line = new ThemedLabel(note, &ColorScheme::onSurface, 14, this);
        line->setTone(&kit::pendingColor);
        line->setWordWrap(true);
        line->setObjectName(QStringLiteral("cl-note-hint"));
        m_notes->addWidget(line);
    }
    // Each chip of the form is asked again, because one answer can alter others: picking a value
    // has to uncheck its neighbour.
    for (const ChipState &state : std::as_const(m_chips))
        state.chip->setChecked(state.selected(current));

    // The limit depends on the cemetery type: 100 cm for a lawn one, 180 cm for the others. It is
    // helper text only and puts no bound on the typed height. Without a type there is no limit to
    // show.
    if (!current.cemeteryType)
        m_height->setHelperText(QString());
    else
        m_height->setHelperText(QStringLiteral("по правилам до ")
            + QString::number(*current.cemeteryType == CemeteryType::lawn ? 100 : 180)
            + QStringLiteral(" см"));
    // Comparing with true keeps the row hidden both for "no" and while the question is unanswered.
    m_fenceRow->setVisible(current.fenceExists == true);
    // The condition is asked only when something stands on the plot, so an unanswered set and an
    // empty one both hide it.
    m_condition->setVisible(current.existingItems && !current.existingItems->isEmpty());
    const bool demolishing = current.demolition && *current.demolition != DemolitionScope::none;
    m_weight->setVisible(demolishing);
    m_waste->setVisible(demolishing);
    m_carry->setVisible(current.vehicleAccess && *current.vehicleAccess != VehicleAccess::toPlot);
}

// The size check goes first, and checklistSaveError() is asked only when the sizes pass. A refusal
// is shown and the form stays open with its answers, ready for another attempt.
void VisitChecklistScreen::save()
{
    if (m_closing)
        return;
    const VisitChecklist current = currentChecklist();
    std::optional<QString> refusal = sizeError();
    if (!refusal)
        refusal = checklistSaveError(m_visit, current);
    if (refusal) {
        SnackBar::show(this, *refusal, *m_container.read(clockProvider));
        return;
    }
    // Set before emitting, so a second click or an Escape that arrives while a slot runs finds the
    // page already closing and saved() goes out once.
    m_closing = true;
    Q_EMIT saved(current);
    close();
}

// Used by the back button and Escape. It drops the edits without asking and without emitting, and
// after a save has begun it does nothing.
void VisitChecklistScreen::leave()
{
    if (m_closing)
        return;
    m_closing = true;
    close();
}

// Escape is handled here and not passed to the base class, so the key does not travel on to a
// parent. Other keys keep the default handling.
void VisitChecklistScreen::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lapidor::site_visits
