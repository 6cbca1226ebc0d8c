/*
 * Builds the engraving controls of one person (name texts, dates, portrait and its placement) as
 * views over the configurator model, which holds the data. Typed text goes to the model through
 * editText(), single actions such as a picked date or a portrait through update(), and refresh()
 * carries the design back into the widgets. Persons are addressed by index and looked up anew on
 * each access, so a person that no longer exists reads as empty. PersonBlock hands refresh() down
 * to its parts, and GrDatesRow judges both dates together after either one is edited.
 */
#include "features/configurator/presentation/person_fields.h"

#include "core/async/detached.h"
#include "core/platform/image_picker_provider.h"
#include "core/state/providers.h"
#include "core/theme/material_icons.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "features/configurator/domain/person_dates.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/picture_row.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int personFieldGap = 8;
// Only the width is bounded: a portrait is taller than wide.
constexpr QSize portraitPickBox { 700, 70000 };
constexpr int portraitPickQuality = 85;

// The engraving texts sit several to a block: a lower field than a form's.
FormTextField *denseField(const QString &name, const QString &label, QWidget *parent)
{
    auto *field = new FormTextField(name, QString(), parent);
    field->setLabel(label);
    field->edit()->setMinimumHeight(40);
    return field;
}

QDate todayOn(const ConfiguratorModel &model)
{
    // The day comes from the provided clock, so the date messages and the calendar's range agree
    // on what today is.
    return model.container().read(clockProvider)->now().toQDateTime().date();
}

QVBoxLayout *personColumn(QWidget *owner)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    return column;
}

// The design's text in the field; an equal text leaves it (and its cursor) alone.
void showDesignText(FormTextField *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// Two widgets of equal width, 8 px apart.
QHBoxLayout *equalPair(QWidget *left, QWidget *right)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(personFieldGap);
    row->addWidget(left, 1);
    row->addWidget(right, 1);
    return row;
}

// The picture's bytes, from memory or from the file the picker names; empty when unreadable.
QByteArray pickedPictureBytes(const PickedFile &file)
{
    // Bytes in memory win even when they are empty; the path is tried only when there are none.
    if (file.bytes)
        return *file.bytes;
    QFile disk(file.path);
    if (file.path.isEmpty() || !disk.open(QIODevice::ReadOnly))
        return {};
    return disk.readAll();
}

} // namespace

// Ties a text field to one member of one person. The index is resolved at each call instead of
// keeping a pointer, which could dangle when the persons change; for a missing person the reader
// gives an empty string and the writer does nothing.
DesignText personText(int index, QString MonumentPerson::*member)
{
    return {
        [index, member](const ConfiguratorState &s) {
            const MonumentPerson *person = personAt(s, index);
            return person ? person->*member : QString();
        },
        [index, member](ConfiguratorState &s, const QString &text) {
            if (MonumentPerson *person = personAt(s, index))
                person->*member = text;
        },
    };
}

// ---- GrTextField ----

GrTextField::GrTextField(ConfiguratorModel &model, const QString &name, const QString &label,
    DesignText text, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_text(std::move(text))
    , m_field(denseField(name, label, this))
{
    auto *column = personColumn(this);
    column->addWidget(m_field);
    // Focus given to the wrapper lands in the inner field, so callers need not know about it.
    setFocusProxy(m_field);
    // textEdited fires for the user's typing only. With textChanged, the setText() done by
    // refresh() would be written back to the model as if it had been typed.
    connect(m_field->edit(), &QLineEdit::textEdited, this, [this](const QString &typed) {
        // The writer and the text are copied into the edit, so it does not depend on this widget
        // if the model runs it later.
        m_model.editText([write = m_text.write, typed](ConfiguratorState &s) { write(s, typed); });
    });
    connect(m_field->edit(), &QLineEdit::returnPressed, this, [this] { m_model.flushText(); });
    refresh();
}

void GrTextField::refresh()
{
    showDesignText(m_field, m_text.read(m_model.state()));
}

QLineEdit *GrTextField::edit() const
{
    return m_field->edit();
}

// ---- GrDateField ----

GrDateField::GrDateField(ConfiguratorModel &model, const QString &name, const QString &label,
    DesignText text, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_text(std::move(text))
    , m_field(denseField(name, label, this))
{
    auto *column = personColumn(this);
    column->setSpacing(0);
    column->addWidget(m_field);
    m_note = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 12, this);
    m_note->setObjectName(name + QStringLiteral("-note"));
    m_note->setWordWrap(true);
    // Caps the note at two lines with 2 px to spare: a line spacing of 15 gives 2 * 15 + 2 = 32.
    m_note->setMaximumHeight(2 * m_note->fontMetrics().lineSpacing() + 2);
    m_note->setContentsMargins(16, 0, 16, 0);
    m_note->hide();
    column->addWidget(m_note);
    setFocusProxy(m_field);

    QLineEdit *edit = m_field->edit();
    edit->setPlaceholderText(QStringLiteral("дд.мм.гггг"));
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    // The field shows the message the row hands it; it never works one out by itself.
    m_field->setValidateWhileTyping(false);
    // The typed text is ignored because a date's message may depend on the other date, which this
    // field does not know. GrDatesRow works the message out and setMessages() stores it here.
    m_field->setRule([this](const QString &) { return m_message; });
    QAction *calendar = edit->addAction(materialIcon(QStringLiteral("calendar_today"), 16),
        QLineEdit::TrailingPosition);
    calendar->setObjectName(name + QStringLiteral("-calendar"));
    calendar->setToolTip(QStringLiteral("Выбрать дату"));
    connect(calendar, &QAction::triggered, this,
        [this] { launchDetached(pickFromCalendar(), QStringLiteral("pick a person's date")); });
    connect(edit, &QLineEdit::textEdited, this, &GrDateField::maskEdit);
    connect(edit, &QLineEdit::returnPressed, this, [this] { m_model.flushText(); });
    refresh();
}

void GrDateField::maskEdit(const QString &typed)
{
    QLineEdit *edit = m_field->edit();
    // The mask needs the cursor as the keystroke left it, so it is read before the text is
    // replaced.
    const MaskedDateEdit masked = maskDateEdit(typed, edit->cursorPosition());
    // setText() emits textChanged but not textEdited, so this does not call maskEdit() again.
    if (masked.text != typed)
        edit->setText(masked.text);
    // Comes after setText(), which moves the cursor to the end; without it, typing in the middle
    // of a date would jump there.
    edit->setCursorPosition(masked.cursor);
    m_touched = true;
    // The design is written before edited() goes out, because the row's handler reads both dates
    // from the model and not from the fields.
    m_model.editText([write = m_text.write, text = masked.text](ConfiguratorState &s) { write(s, text); });
    Q_EMIT edited();
}

QCoro::Task<void> GrDateField::pickFromCalendar()
{
    // The field can be destroyed while the calendar is open, so it is checked after the await
    // before a member is used. Closing the calendar without a date changes nothing.
    QPointer<GrDateField> self(this);
    const GrDatePickerRange range = grDatePickerRange(todayOn(m_model));
    const std::optional<QDate> picked
        = co_await pickDateInWindow(this, DatePickerSpec { range.initial, range.first, range.last });
    if (!self || !picked)
        co_return;
    // Set before update(), so that a refresh following the change already shows the date's error.
    m_touched = true;
    m_model.update([write = m_text.write, text = formatGrDate(*picked)](ConfiguratorState &s) {
        write(s, text);
    });
}

void GrDateField::refresh()
{
    showDesignText(m_field, m_text.read(m_model.state()));
}

void GrDateField::setMessages(const std::optional<QString> &error, const std::optional<QString> &note)
{
    // Stored before validate(), whose rule returns it.
    m_message = error;
    // Until the user has typed or picked a date, an error is kept but not shown, so a design
    // opened with a bad date does not greet them in red. The note below appears regardless.
    if (m_touched)
        m_field->validate();
    m_note->setText(note.value_or(QString()));
    m_note->setVisible(note.has_value());
}

std::optional<QString> GrDateField::errorText() const
{
    return m_field->errorText();
}

QString GrDateField::noteText() const
{
    // isVisible() is also false while a parent is hidden, so a note in a hidden block reads as
    // empty.
    return m_note->isVisible() ? m_note->text() : QString();
}

QLineEdit *GrDateField::edit() const
{
    return m_field->edit();
}

// ---- GrDatesRow ----

GrDatesRow::GrDatesRow(ConfiguratorModel &model, int personIndex, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_index(personIndex)
{
    // The index counts from 0 and the object names from 1: index 0 gives "person1-born" and
    // "person1-died".
    const QString prefix = QStringLiteral("person%1-").arg(personIndex + 1);
    m_born = new GrDateField(model, prefix + QStringLiteral("born"), QStringLiteral("Дата рождения"),
        personText(personIndex, &MonumentPerson::born), this);
    m_died = new GrDateField(model, prefix + QStringLiteral("died"), QStringLiteral("Дата смерти"),
        personText(personIndex, &MonumentPerson::died), this);
    auto *row = equalPair(m_born, m_died);
    row->setAlignment(Qt::AlignTop);
    setLayout(row);
    // Either edit checks the pair again, since changing one date can make or clear a message on
    // the other.
    connect(m_born, &GrDateField::edited, this, &GrDatesRow::showMessages);
    connect(m_died, &GrDateField::edited, this, &GrDatesRow::showMessages);
    showMessages();
}

void GrDatesRow::refresh()
{
    m_born->refresh();
    m_died->refresh();
    showMessages();
}

void GrDatesRow::showMessages()
{
    const MonumentPerson *person = personAt(m_model.state(), m_index);
    // With no such person there is nothing to judge, and the last messages stay.
    if (!person)
        return;
    const DatesRowMessages messages = datesRowMessages(person->born, person->died, todayOn(m_model));
    // The birth date has no note of its own; passing none keeps its note label hidden.
    m_born->setMessages(messages.bornError, std::nullopt);
    m_died->setMessages(messages.diedError, messages.diedNote);
}

// ---- PortraitRow ----

PortraitRow::PortraitRow(ConfiguratorModel &model, int personIndex, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_index(personIndex)
{
    auto *column = personColumn(this);
    m_row = new PictureRow(QSize(46, 58),
        PictureRow::Texts { QStringLiteral("Добавить фото (портрет)"), QStringLiteral("add_a_photo"),
            QStringLiteral("Фото для гравировки, персона %1").arg(personIndex + 1),
            QStringLiteral("Убрать фото") },
        this);
    m_row->setObjectName(QStringLiteral("person%1-portrait").arg(personIndex + 1));
    column->addWidget(m_row);
    connect(m_row, &PictureRow::pickRequested, this,
        [this] { launchDetached(pickPortrait(), QStringLiteral("pick a portrait")); });
    connect(m_row, &PictureRow::removeRequested, this, [this] {
        m_model.update([index = m_index](ConfiguratorState &s) { clearPortrait(s, index); });
    });
    refresh();
}

void PortraitRow::refresh()
{
    const MonumentPerson *person = personAt(m_model.state(), m_index);
    // A missing person is shown like one without a portrait, with empty picture bytes.
    m_row->setPicture(person ? person->portraitBytes : QByteArray());
}

QCoro::Task<void> PortraitRow::pickPortrait()
{
    // The row goes with the screen: a picture that comes back after that is dropped.
    QPointer<PortraitRow> self(this);
    // Both are taken before the await, after which the row and its way to the model may be gone.
    // The shared pointers keep the picker and the clock alive until the coroutine ends.
    const std::shared_ptr<Clock> clock = m_model.container().read(clockProvider);
    const std::shared_ptr<ImagePicker> picker = m_model.container().read(imagePickerProvider);
    QString notice;
    try {
        const std::optional<PickedFile> file = co_await picker->pickImage(
            ImageSource::Gallery, portraitPickBox, portraitPickQuality);
        // A row that is gone and a cancelled pick both end quietly, with no notice.
        if (!self || !file)
            co_return;
        const QByteArray bytes = pickedPictureBytes(*file);
        // A refused picture leaves the design and any earlier portrait as they were. An unreadable
        // file arrives here as empty bytes and goes through the same check.
        if (const std::optional<QString> refusal = portraitRefusal(bytes)) {
            notice = *refusal;
        } else {
            // Bytes and name are captured by value, as the picked file is local to this coroutine.
            m_model.update([index = m_index, bytes, name = file->name](ConfiguratorState &s) {
                storePortrait(s, index, bytes, name);
            });
            co_return;
        }
    } catch (...) {
        // The failure becomes a notice and does not leave the coroutine. It is shown after the
        // handler, together with refusals; success has already returned by then.
        notice = portraitPickFailedText(userErrorText(std::current_exception()));
    }
    // Checked again, because the picker may throw after the row has been destroyed.
    if (self)
        SnackBar::show(self->window(), notice, *clock);
}

// ---- PersonTexts ----

PersonTexts::PersonTexts(ConfiguratorModel &model, int personIndex, QWidget *parent)
    : QWidget(parent)
{
    const QString prefix = QStringLiteral("person%1-").arg(personIndex + 1);
    auto *column = personColumn(this);
    m_surname = new GrTextField(model, prefix + QStringLiteral("surname"), QStringLiteral("Фамилия"),
        personText(personIndex, &MonumentPerson::surname), this);
    column->addWidget(m_surname);
    m_firstName = new GrTextField(model, prefix + QStringLiteral("first-name"), QStringLiteral("Имя"),
        personText(personIndex, &MonumentPerson::firstName), this);
    m_patronymic = new GrTextField(model, prefix + QStringLiteral("patronymic"),
        QStringLiteral("Отчество"), personText(personIndex, &MonumentPerson::patronymic), this);
    column->addLayout(equalPair(m_firstName, m_patronymic));
    m_dates = new GrDatesRow(model, personIndex, this);
    column->addWidget(m_dates);
}

void PersonTexts::refresh()
{
    m_surname->refresh();
    m_firstName->refresh();
    m_patronymic->refresh();
    m_dates->refresh();
}

// ---- PersonBlock ----

PersonBlock::PersonBlock(ConfiguratorModel &model, int personIndex, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_index(personIndex)
{
    setObjectName(QStringLiteral("person-block-%1").arg(personIndex + 1));
    auto *column = personColumn(this);
    // Overrides the zero margins set by personColumn() with 8 px above, which sets one person's
    // block apart from the one before.
    column->setContentsMargins(0, 8, 0, 0);
    column->addWidget(new ThemedLabel(QStringLiteral("Человек %1").arg(personIndex + 1),
        &ColorScheme::onSurface, 14, this, QFont::DemiBold));
    m_portrait = new PortraitRow(model, personIndex, this);
    column->addWidget(m_portrait);
    m_placement = new NudgeRow(QStringLiteral("Портрет %1:").arg(personIndex + 1), this);
    m_placement->setObjectName(QStringLiteral("person%1-placement").arg(personIndex + 1));
    // Moving and resizing share nudgePersonPortrait(): a move passes a size step of 0, a resize
    // passes 0 for both shifts, so neither disturbs the other.
    connect(m_placement, &NudgeRow::moved, this, [this](double dx, double dy) {
        m_model.update([index = m_index, dx, dy](ConfiguratorState &s) {
            nudgePersonPortrait(s, index, dx, dy, 0);
        });
    });
    connect(m_placement, &NudgeRow::resized, this, [this](double step) {
        m_model.update([index = m_index, step](ConfiguratorState &s) {
            nudgePersonPortrait(s, index, 0, 0, step);
        });
    });
    column->addWidget(m_placement);
    m_texts = new PersonTexts(model, personIndex, this);
    column->addWidget(m_texts);
    refresh();
}

void PersonBlock::refresh()
{
    const ConfiguratorState &s = m_model.state();
    const MonumentPerson *person = personAt(s, m_index);
    // A person can exist in the design and still be beyond the chosen count. With a count of 2,
    // the blocks at index 0 and 1 show and the one at index 2 hides.
    const bool shown = person && m_index < s.persons.personCount;
    setVisible(shown);
    // A hidden block leaves its fields stale and also avoids reading a null person; the refresh()
    // that shows it again brings them up to date.
    if (!shown)
        return;
    m_portrait->refresh();
    // Without a portrait there is nothing to move or resize, so the nudge row appears only once a
    // picture is stored.
    m_placement->setVisible(person->hasPortrait());
    m_texts->refresh();
}

} // namespace lapidor
