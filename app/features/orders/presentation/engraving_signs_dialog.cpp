/*
 * Asks for the engraving signs of one line: portrait sizes, a count of letters and a count of
 * decor elements. The constructor fills the fields from the current signs, and editing the
 * inscription rewrites the letter count. Confirming runs save() as the accept guard, which either
 * lists the problems and refuses or puts the result in m_signs. ask() wraps all this in one
 * awaitable call that gives back signs just when the dialog was accepted.
 */
#include "features/orders/presentation/engraving_signs_dialog.h"

#include "core/widgets/form_text_field.h"
#include "core/widgets/themed_label.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace lapidor {

namespace {

// A count field: digits only.
FormTextField *engravingCountField(const QString &key, const QString &label, qint64 current, QWidget *form)
{
    auto *field = new FormTextField(key, QString(), form);
    field->setLabel(label);
    // Blank text passes, so the field can be cleared. The pattern sets no upper limit;
    // engravingCountOf checks that on saving.
    field->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(u"^\\d*$"_s), field->edit()));
    field->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Zero is shown as a blank field, which engravingCountOf reads back as 0.
    if (current > 0)
        field->setText(QString::number(current));
    return field;
}

// The trimmed text as a whole number, 0 when blank; none when it is no whole number or above
// the limit.
std::optional<qint64> engravingCountOf(const QString &text, qint64 limit)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    // A number too large for 64 bits also leaves ok false, so it is refused and not taken for 0.
    // The limit itself is allowed: with 1000, "1000" passes and "1001" gives none.
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok || value < 0 || value > limit)
        return std::nullopt;
    return value;
}

} // namespace

EngravingSignsDialog::EngravingSignsDialog(QWidget *anchor, const std::optional<EngravingSigns> &current)
    : InWindowDialog(anchor)
{
    setObjectName(u"engraving-signs-dialog"_s);
    setTitle(u"Признаки гравировки"_s);
    const EngravingSigns start = current.value_or(EngravingSigns {});

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto *portraits = new FormTextField(u"engravingPortraits"_s, QString(), form);
    portraits->setLabel(u"Портреты, размер см"_s);
    portraits->edit()->setPlaceholderText(u"30×40, 40×60; «-» — без размера"_s);
    // An empty size means a portrait without one and is written as a dash, the mark the
    // placeholder offers: 30×40 and an empty size give "30×40, -".
    QStringList sizes;
    for (const QString &size : start.engravingPortraits)
        sizes += size.isEmpty() ? u"-"_s : size;
    portraits->setText(sizes.join(u", "_s));
    m_portraits = portraits->edit();
    column->addWidget(portraits);

    auto *text = new FormTextArea(u"engravingText"_s, form);
    text->setLabel(u"Текст надписей — посчитать знаки"_s);
    m_text = text->edit();
    // One to four lines; a longer inscription scrolls.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 4 + 24);
    column->addWidget(text);

    auto *letters = engravingCountField(u"engravingLetters"_s, u"Знаков надписей"_s, start.engravingLetters, form);
    m_letters = letters->edit();
    column->addWidget(letters);

    auto *elements = engravingCountField(u"engravingElements"_s, u"Элементов декора"_s, start.engravingElements, form);
    elements->edit()->setPlaceholderText(u"крест, розы, изображение"_s);
    m_elements = elements->edit();
    column->addWidget(elements);

    m_error = new ThemedLabel(QString(), &ColorScheme::error, 14, form);
    m_error->setObjectName(u"engraving-signs-error"_s);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    setContent(form);

    // The inscription is only counted, never kept.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Replaces a count typed by hand, and emptying the box blanks it. The box starts empty
        // even when signs exist, so the stored count stays until the user edits the inscription.
        const qint64 count = countEngravedLetters(m_text->toPlainText().split(u'\n'));
        m_letters->setText(count > 0 ? QString::number(count) : QString());
    });

    addAction(u"Отмена"_s, ActionRole::Cancel);
    addAction(u"Сохранить"_s, ActionRole::Confirm);
    setAcceptGuard([this] { return save(); });
}

EngravingSignsDialog::~EngravingSignsDialog() = default;

// isVisibleTo asks whether the label would show if its parent did, so the answer doesn't depend on
// the dialog being on screen. The check is needed because a hidden label keeps the text of an
// earlier attempt.
QString EngravingSignsDialog::problems() const
{
    return m_error->isVisibleTo(m_error->parentWidget()) ? m_error->text() : QString();
}

bool EngravingSignsDialog::save()
{
    // All three fields are read before any is judged, so one attempt reports every problem it
    // finds, a line for each.
    const PortraitSizes sizes = parsePortraitSizes(m_portraits->text());
    const std::optional<qint64> letters = engravingCountOf(m_letters->text(), EngravingSigns::maxLetters);
    const std::optional<qint64> elements = engravingCountOf(m_elements->text(), EngravingSigns::maxElements);
    QStringList found;
    if (!sizes.rejected.isEmpty())
        found += u"Не разобрано: "_s + sizes.rejected.join(u", "_s);
    // The limits in these messages are plain text; a changed constant in EngravingSigns needs its
    // message changed too.
    if (sizes.accepted.size() > EngravingSigns::maxPortraits)
        found += u"Портретов больше 20"_s;
    if (!letters)
        found += u"Знаков — целое число до 100000"_s;
    if (!elements)
        found += u"Элементов — целое число до 1000"_s;
    if (!found.isEmpty()) {
        m_error->setText(found.join(u'\n'));
        m_error->show();
        return false;
    }
    m_error->hide();
    // Both counts hold a value here, since a missing one has already returned false. m_signs is
    // not touched by a refused attempt.
    m_signs = EngravingSigns { sizes.accepted, *letters, *elements };
    return true;
}

QCoro::Task<std::optional<EngravingSigns>> EngravingSignsDialog::ask(
    QWidget *anchor, std::optional<EngravingSigns> current)
{
    QPointer<EngravingSignsDialog> dialog = new EngravingSignsDialog(anchor, current);
    // Shared between the slot and the coroutine, so the result can be read after the wait even if
    // the dialog has been deleted by then. It stays without a value unless the dialog is accepted.
    auto signs = std::make_shared<std::optional<EngravingSigns>>();
    // Connected before the dialog is shown, and the signs are taken while it still exists.
    connect(dialog, &InWindowDialog::finished, dialog, [signs, d = dialog.data()](bool accepted) {
        if (accepted)
            *signs = d->signs();
    });
    co_await showInWindow(dialog);
    co_return *signs;
}

} // namespace lapidor
