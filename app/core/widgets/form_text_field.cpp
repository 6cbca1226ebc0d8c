/*
 * Implements the single-line and multi-line fields of a form on shared helpers that lay out the
 * label, the edit and the line under it. An edit by the user marks the field as touched and,
 * unless that is switched off, runs validate(), which passes the outcome to showError(). That
 * keeps the message in m_error and swaps the help line for the error line. Text set by the program
 * is checked only once the user has touched the field, so a freshly filled form opens without
 * errors.
 */
#include "core/widgets/form_text_field.h"

#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace lapidor {

namespace {

// Starts hidden, because a visible empty label would still take up room in its layout.
ThemedLabel *smallLabel(QWidget *parent, ThemedLabel::Role role)
{
    auto *label = new ThemedLabel(QString(), role, 12, parent);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// The help and error lines share one line that stays reserved while both are empty; a
// trailing widget (a counter) sits at its end.
QWidget *supportingLine(QWidget *parent, QLabel *helper, QLabel *error, QWidget *trailing)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(16);
    auto *layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(helper);
    layout->addWidget(error);
    row->addLayout(layout, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop);
    // Hidden labels take no room, so this minimum keeps one line of text free. A message that
    // wraps to a second line still makes the field grow.
    line->setMinimumHeight(QFontMetrics(helper->font()).height());
    return line;
}

// The "invalid" property is there for style sheet selectors, which are not evaluated again when a
// property changes; unpolishing and polishing applies them anew. The early return spares that work
// on each keystroke that leaves the state as it was. A property never set reads as false, so a
// first call with false does nothing.
void markInvalid(QWidget *edit, bool invalid)
{
    if (edit->property("invalid").toBool() == invalid)
        return;
    edit->setProperty("invalid", invalid);
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    edit->update();
}

QVBoxLayout *fieldLayout(QWidget *field, QLabel *label, QWidget *edit, QWidget *supporting)
{
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(supporting);
    return layout;
}

// What both kinds of field set up alike: names, fonts, the lines under the edit, the layout.
void layOutField(QWidget *field, QWidget *edit, const QString &key, int minimumHeight,
    ThemedLabel *label, ThemedLabel *helper, ThemedLabel *errorLabel, QWidget *trailing = nullptr)
{
    edit->setObjectName(key);
    helper->setObjectName(key + QStringLiteral("-helper"));
    errorLabel->setObjectName(key + QStringLiteral("-error"));
    // Undoes the wrapping that smallLabel() turned on: the name of the field stays on one line.
    label->setWordWrap(false);
    QFont font = edit->font();
    font.setPixelSize(16);
    edit->setFont(font);
    edit->setMinimumHeight(minimumHeight);
    fieldLayout(field, label, edit, supportingLine(field, helper, errorLabel, trailing));
    // Focus given to the whole field lands in the edit. FormValidation follows this proxy to find
    // the control to focus.
    field->setFocusProxy(edit);
}

// The text also becomes the accessible name of the edit, which a screen reader would otherwise not
// connect with the label above it.
void showLabel(ThemedLabel *label, QWidget *edit, const QString &text)
{
    label->setText(text);
    label->setVisible(!text.isEmpty());
    edit->setAccessibleName(text);
}

// The text is stored even while an error covers it, so showFieldError() can bring the help line
// back once the error is gone.
void showHelper(ThemedLabel *helper, const QString &text, bool hasError)
{
    helper->setText(text);
    helper->setVisible(!text.isEmpty() && !hasError);
}

void showFieldError(ThemedLabel *errorLabel, ThemedLabel *helper, QWidget *edit,
    const std::optional<QString> &error)
{
    errorLabel->setText(error.value_or(QString()));
    errorLabel->setVisible(error.has_value());
    helper->setVisible(!error && !helper->text().isEmpty());
    markInvalid(edit, error.has_value());
}

} // namespace

QString formatFieldDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// The pattern checks only the shape, QDate the calendar: "1.2.2024" gives 1 February 2024,
// "31.02.2024" matches but yields an invalid date, and "01.02.24" fails on its two-digit year.
QDate parseFieldDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
}

FormTextField::FormTextField(const QString &key, const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_label(smallLabel(this, &ColorScheme::onSurfaceVariant))
    , m_edit(new QLineEdit(this))
    , m_helper(smallLabel(this, &ColorScheme::onSurfaceVariant))
    , m_errorLabel(smallLabel(this, &ColorScheme::error))
{
    // An invalid colour: the icon follows the theme's text colour when it is drawn.
    if (!iconName.isEmpty())
        m_edit->addAction(materialIcon(iconName, 24), QLineEdit::LeadingPosition);

    // textEdited, unlike textChanged, is not emitted by setText(), so filling the field from code
    // does not count as the user's input.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_interacted = true;
        if (m_validateWhileTyping)
            validate();
    });
    layOutField(this, m_edit, key, 48, m_label, m_helper, m_errorLabel);
}

QString FormTextField::text() const
{
    return m_edit->text();
}

void FormTextField::setText(const QString &text)
{
    m_edit->setText(text);
    // setText() on the edit emits no textEdited, so a touched field has to be checked here or it
    // would keep the message for its former text.
    if (m_interacted && m_validateWhileTyping)
        validate();
}

// The label is made on first use, together with the event filter that keeps it in place; later
// calls only change its text. An empty suffix hides it, and placeSuffix() then gives its room back
// to the text.
void FormTextField::setSuffix(const QString &suffix)
{
    if (!m_suffix) {
        m_suffix = new ThemedLabel(QString(), &ColorScheme::onSurfaceVariant, 16, m_edit);
        // A click on the unit goes through to the edit and places the cursor there.
        m_suffix->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_edit->installEventFilter(this);
    }
    m_suffix->setText(suffix);
    m_suffix->setVisible(!suffix.isEmpty());
    placeSuffix();
}

// The unit sits inside the edit, after the text's room.
void FormTextField::placeSuffix()
{
    if (!m_suffix)
        return;
    const bool shown = !m_suffix->text().isEmpty();
    m_suffix->adjustSize();
    // The 12 pixels stay free between the unit and the right edge. A label 30 wide reserves 42, so
    // in an edit 200 wide it starts at 158 and ends at 188.
    const int width = shown ? m_suffix->width() + 12 : 0;
    QMargins margins = m_edit->textMargins();
    margins.setRight(width);
    m_edit->setTextMargins(margins);
    m_suffix->move(m_edit->width() - width, (m_edit->height() - m_suffix->height()) / 2);
}

// The suffix belongs to no layout, so each resize of the edit has to move it again.
bool FormTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::Resize)
        placeSuffix();
    return QWidget::eventFilter(watched, event);
}

void FormTextField::setLabel(const QString &label)
{
    showLabel(m_label, m_edit, label);
}

void FormTextField::setHelperText(const QString &helper)
{
    showHelper(m_helper, helper, m_error.has_value());
}

// The format of the field kind comes first, and the rule runs only if that passes, so a rule on a
// number or date field can rely on non-empty text being readable. Empty text passes the format
// check; whether a value is required is left to the rule.
bool FormTextField::validate()
{
    std::optional<QString> error;
    if (m_kind == Kind::Date && !text().trimmed().isEmpty() && !date().isValid())
        error = QStringLiteral("Введите дату в виде ДД.ММ.ГГГГ");
    else if (m_kind == Kind::Number && !text().trimmed().isEmpty() && !number())
        error = QStringLiteral("Введите число");
    if (!error && m_rule)
        error = m_rule(m_edit->text());
    showError(error);
    return !m_error;
}

// The message lasts until the next check: validate() works out its own result and overwrites it,
// also with none.
bool FormTextField::showFormError(const std::optional<QString> &error)
{
    showError(error);
    return !m_error;
}

void FormTextField::showError(const std::optional<QString> &error)
{
    m_error = error;
    showFieldError(m_errorLabel, m_helper, m_edit, error);
}

// May be called again: it hides the text once more but keeps the first button and its object name.
// The action has to exist before applyHidden(), which sets its icon.
void FormTextField::makeSecret(const QString &toggleName)
{
    if (!m_toggle) {
        m_toggle = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_toggle->setObjectName(toggleName);
        connect(m_toggle, &QAction::triggered, this, [this] { applyHidden(!m_hidden); });
    }
    applyHidden(true);
}

void FormTextField::applyHidden(bool hidden)
{
    m_hidden = hidden;
    m_edit->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // A crossed-out eye while the text is hidden.
    m_toggle->setIcon(
        materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), 24));
    m_toggle->setToolTip(hidden ? QStringLiteral("Показать") : QStringLiteral("Скрыть"));
}

// With decimals = 2 the pattern takes "-12,50" but not "1.234". It also lets through unfinished
// text such as "-" or a lone comma, which number() cannot read and validate() then reports.
void FormTextField::makeNumber(int decimals)
{
    m_kind = Kind::Number;
    const QString pattern = decimals > 0 ? QStringLiteral("^-?\\d*([.,]\\d{0,%1})?$").arg(decimals)
                                         : QStringLiteral("^-?\\d*$");
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), m_edit));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
}

std::optional<double> FormTextField::number() const
{
    QString text = m_edit->text().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? std::optional(value) : std::nullopt;
}

// While typing, only the characters and the length are limited: "99.99.9999" can be entered, and
// validate() rejects it.
void FormTextField::makeDate()
{
    m_kind = Kind::Date;
    static const QRegularExpression typing(QStringLiteral("^[0-9.]{0,10}$"));
    m_edit->setValidator(new QRegularExpressionValidator(typing, m_edit));
    m_edit->setPlaceholderText(QStringLiteral("ДД.ММ.ГГГГ"));
    m_edit->setInputMethodHints(Qt::ImhDate);
}

QDate FormTextField::date() const
{
    return parseFieldDate(m_edit->text());
}

// An invalid date empties the field.
void FormTextField::setDate(const QDate &date)
{
    setText(formatFieldDate(date));
}

FormTextArea::FormTextArea(const QString &key, QWidget *parent)
    : QWidget(parent)
    , m_label(smallLabel(this, &ColorScheme::onSurfaceVariant))
    , m_edit(new QPlainTextEdit(this))
    , m_helper(smallLabel(this, &ColorScheme::onSurfaceVariant))
    , m_errorLabel(smallLabel(this, &ColorScheme::error))
    , m_counter(smallLabel(this, &ColorScheme::onSurfaceVariant))
{
    // Tab leaves the field, as in every other field of a form.
    m_edit->setTabChangesFocus(true);
    m_counter->setWordWrap(false);
    // textChanged also fires for changes made by code, so focus tells the user's typing apart. The
    // limit is applied before that test, which cuts text set by code too, and before validate(),
    // so the rule sees the shortened text.
    connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        enforceMaxLength();
        if (!m_edit->hasFocus())
            return;
        m_interacted = true;
        if (m_validateWhileTyping)
            validate();
    });
    m_counter->setObjectName(key + QStringLiteral("-counter"));
    layOutField(this, m_edit, key, 96, m_label, m_helper, m_errorLabel, m_counter);
}

QString FormTextArea::text() const
{
    return m_edit->toPlainText();
}

void FormTextArea::setText(const QString &text)
{
    m_edit->setPlainText(text);
    if (m_interacted && m_validateWhileTyping)
        validate();
}

void FormTextArea::setLabel(const QString &label)
{
    showLabel(m_label, m_edit, label);
}

void FormTextArea::setHelperText(const QString &helper)
{
    showHelper(m_helper, helper, m_error.has_value());
}

bool FormTextArea::validate()
{
    showError(m_rule ? m_rule(text()) : std::nullopt);
    return !m_error;
}

bool FormTextArea::showFormError(const std::optional<QString> &error)
{
    showError(error);
    return !m_error;
}

// A maxLength of 0 or less lifts the limit and hides the counter. Text already in the field is cut
// at once.
void FormTextArea::setMaxLength(int maxLength, bool counter)
{
    m_maxLength = maxLength;
    m_counter->setVisible(counter && maxLength > 0);
    enforceMaxLength();
}

void FormTextArea::enforceMaxLength()
{
    if (m_maxLength <= 0)
        return;
    const QString text = m_edit->toPlainText();
    // The size counts UTF-16 units, as cursor positions do, so a character outside the basic
    // plane, such as most emoji, counts as two.
    if (text.size() > m_maxLength) {
        // Cutting changes the text again; that call finds it short enough.
        QTextCursor cursor = m_edit->textCursor();
        // Taken before setPlainText(), which puts the cursor back at the start. With a limit of
        // 10, a cursor at 12 returns to 10 and one at 4 stays at 4.
        const int position = std::min(cursor.position(), m_maxLength);
        m_edit->setPlainText(text.left(m_maxLength));
        cursor = m_edit->textCursor();
        cursor.setPosition(position);
        m_edit->setTextCursor(cursor);
        // The nested call made by setPlainText() has already updated the counter.
        return;
    }
    m_counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(m_maxLength));
}

// Equal minimum and maximum fix the height, replacing the minimum of 96 from the constructor.
// Three lines of 20 pixels, a document margin of 4, no contents margins and a frame of 1 make 60 +
// 8 + 2 = 70.
void FormTextArea::setVisibleLines(int lines)
{
    // Applies the style sheet first, as it may change the font measured below.
    m_edit->ensurePolished();
    const QMargins margins = m_edit->contentsMargins();
    const int height = lines * QFontMetrics(m_edit->font()).lineSpacing()
        + 2 * int(m_edit->document()->documentMargin()) + margins.top() + margins.bottom()
        + 2 * m_edit->frameWidth();
    m_edit->setMinimumHeight(height);
    m_edit->setMaximumHeight(height);
}

void FormTextArea::showError(const std::optional<QString> &error)
{
    m_error = error;
    showFieldError(m_errorLabel, m_helper, m_edit, error);
}

} // namespace lapidor
