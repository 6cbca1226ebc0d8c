/*
 * Turns one stored attribute into an editable key and value line, and the edited text back into a
 * JSON value. attributeValueText gives the text to show, and attributeValueFrom compares the
 * current text with it, so an untouched value comes back exactly as stored. The row keeps no
 * parsed state: key() and valueText() read the fields whenever asked. Typing leaves the row as
 * edited, a settled key or Enter as committed, and the owner answers through setDuplicate, which
 * the key field's rule turns into an error text.
 */
#include "features/catalog/presentation/attribute_row.h"

#include "core/theme/material_icons.h"
#include "core/utils/numbers.h"
#include "core/widgets/form_text_field.h"
#include "features/catalog/presentation/line_edit_suggestions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Suggestions only: nothing here checks a key against the list, so a typed key may be anything.
const QStringList commonKeys {
    QStringLiteral("Материал"),
    QStringLiteral("Цвет"),
    QStringLiteral("Высота"),
    QStringLiteral("Ширина"),
    QStringLiteral("Толщина"),
    QStringLiteral("Вес"),
    QStringLiteral("Длина"),
    QStringLiteral("Размер"),
    QStringLiteral("Форма"),
    QStringLiteral("Месторождение"),
};

// A number typed for a numeric attribute: a whole number stays whole while 64 bits hold it.
std::optional<Json> readNumber(QString text)
{
    // text is this function's own copy, so the caller still has the comma if it ends up storing
    // the text: for a stored 5, "7,5" gives the real 7.5, while "7,5 см" stays as typed.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (whole.match(text).hasMatch()) {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        // 9223372036854775808 is one past the largest qint64, so ok is false and the decimal parse
        // below takes it.
        if (ok)
            return Json(qint64(value));
    }
    if (const std::optional<double> value = parseFiniteDecimal(text))
        return Json(*value);
    return std::nullopt;
}

} // namespace

QString attributeValueText(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return {};
    // dump() would put quotes around a string and escape it, so the string is taken raw.
    case Json::value_t::string:
        return QString::fromStdString(value.get<std::string>());
    case Json::value_t::number_float:
        return formatDouble(value.get<double>());
    default:
        return QString::fromStdString(value.dump());
    }
}

Json attributeValueFrom(const std::optional<Json> &start, const QString &text)
{
    // A stored null counts as no value, so an empty text gives null back. A stored text that is
    // cleared goes on to the last line instead and becomes an empty string.
    if (!start || start->is_null())
        return text.isEmpty() ? Json() : Json(text.toStdString());
    // Both sides are trimmed because valueText() is: a stored " red " left alone compares equal
    // and keeps its spaces. Returning the start also keeps an untouched list a list and spares a
    // real any rounding in its printed form.
    if (text == attributeValueText(*start).trimmed())
        return *start;
    if (start->is_number()) {
        if (std::optional<Json> number = readNumber(text))
            return *number;
    } else if (start->is_boolean()) {
        const QString lower = text.toLower();
        if (lower == u"true")
            return true;
        if (lower == u"false")
            return false;
    }
    // Edited lists and maps end here as strings: [1,2] changed to [1,3] is stored as the text
    // "[1,3]". So does a stored text "5" changed to "7", because the kind follows the start and
    // not the look of the new text.
    return text.toStdString();
}

AttributeRow::AttributeRow(const QString &key, std::optional<Json> start, QWidget *parent)
    : QWidget(parent)
    , m_key(new FormTextField(QStringLiteral("attribute-key"), QString(), this))
    , m_value(new FormTextField(QStringLiteral("attribute-value"), QString(), this))
    , m_remove(new QPushButton(this))
    , m_start(std::move(start))
{
    m_key->edit()->setPlaceholderText(QStringLiteral("Ключ"));
    m_key->edit()->setAccessibleName(QStringLiteral("Ключ"));
    m_key->setText(key);
    // The rule ignores the text, since a repeated key can only be seen across rows; it reads the
    // flag that setDuplicate stores.
    m_key->setRule([this](const QString &) -> std::optional<QString> {
        if (m_duplicate)
            return QStringLiteral("Ключ повторяется");
        return std::nullopt;
    });
    m_value->edit()->setPlaceholderText(QStringLiteral("Значение"));
    m_value->edit()->setAccessibleName(QStringLiteral("Значение"));
    m_value->setText(m_start ? attributeValueText(*m_start) : QString());

    m_remove->setObjectName(QStringLiteral("attribute-remove"));
    m_remove->setIcon(materialIcon(QStringLiteral("remove_circle_outline"), 24));
    m_remove->setIconSize(QSize(24, 24));
    m_remove->setProperty("variant", QStringLiteral("icon"));
    m_remove->setProperty("destructive", true);
    m_remove->setFixedSize(40, 40);
    m_remove->setToolTip(QStringLiteral("Удалить параметр"));
    m_remove->setAccessibleName(QStringLiteral("Удалить параметр"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_key, 2, Qt::AlignTop);
    layout->addWidget(m_value, 3, Qt::AlignTop);
    // The button centred on the fields' 48 px line, not on the lines under them.
    auto *buttonColumn = new QVBoxLayout;
    // The 40 px button leaves 8 px of the 48 px line, so 4 go above it.
    buttonColumn->setContentsMargins(0, 4, 0, 0);
    buttonColumn->addWidget(m_remove);
    buttonColumn->addStretch();
    layout->addLayout(buttonColumn);

    m_suggestions = new LineEditSuggestions(
        m_key->edit(), [](const QString &text) { return suggestionsContaining(commonKeys, text); });
    // setText does not emit textEdited, so committed is emitted by hand, after the field holds the
    // key that listeners will read.
    connect(m_suggestions, &LineEditSuggestions::chosen, this, [this](const QString &text) {
        m_key->edit()->setText(text);
        Q_EMIT committed();
    });
    connect(m_key->edit(), &QLineEdit::textEdited, this, &AttributeRow::edited);
    connect(m_key->edit(), &QLineEdit::returnPressed, this, &AttributeRow::committed);
    connect(m_value->edit(), &QLineEdit::textEdited, this, &AttributeRow::edited);
    connect(m_value->edit(), &QLineEdit::returnPressed, this, &AttributeRow::committed);
    connect(m_remove, &QPushButton::clicked, this, &AttributeRow::removeRequested);
    // Only the key field is watched; leaving the value field commits nothing.
    m_key->edit()->installEventFilter(this);
}

QString AttributeRow::key() const
{
    return m_key->text().trimmed();
}

QString AttributeRow::valueText() const
{
    return m_value->text().trimmed();
}

QLineEdit *AttributeRow::keyEdit() const
{
    return m_key->edit();
}

QLineEdit *AttributeRow::valueEdit() const
{
    return m_value->edit();
}

void AttributeRow::setDuplicate(bool duplicate)
{
    if (duplicate == m_duplicate)
        return;
    // The flag has to be stored before validate(), whose rule reads it.
    m_duplicate = duplicate;
    m_key->validate();
}

bool AttributeRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_key->edit() && event->type() == QEvent::FocusOut)
        Q_EMIT committed();
    // The event is only observed and passed on; returning true would keep the field from handling
    // its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

} // namespace lapidor
