/*
 * Edits the payroll rates in a form and hands back the edited set once the dialog is accepted. The
 * constructor fills the fields from the given rates, and trySave, installed as the accept guard,
 * reads them back into a shared result. The static ask wraps this for callers: it opens the
 * dialog, lets an optional save step send that result, and returns it or nothing. Portrait prices
 * are the one input that can block saving; the single-number fields read as unset when their text
 * is not a usable amount.
 */
#include "features/payroll/presentation/payroll_rates_dialog.h"

#include "core/utils/numbers.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/switch_button.h"
#include "core/widgets/themed_label.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor {

namespace {

// An unset rate arrives as empty text, which lets the placeholder "не задано" show through.
FormTextField *rateField(const QString &key, const QString &label, const QString &text,
    QWidget *parent, QVBoxLayout *column)
{
    auto *field = new FormTextField(key, QString(), parent);
    field->setLabel(label);
    field->setText(text);
    field->edit()->setPlaceholderText(QStringLiteral("не задано"));
    field->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(field);
    return field;
}

} // namespace

// The base is read from m_rates because the parameter has already been moved from. This relies on
// m_rates being declared before m_base, since members are initialized in declaration order.
PayrollRatesDialog::PayrollRatesDialog(QWidget *anchor, PayrollRates rates)
    : InWindowDialog(anchor)
    , m_rates(std::move(rates))
    , m_base(m_rates.managerBase)
{
    setObjectName(QStringLiteral("payroll-rates-dialog"));
    setTitle(QStringLiteral("Ставки начислений"));

    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Created without a label: the wording depends on the base, and showManagerLabel sets it once
    // the switch is ready.
    m_manager = rateField(
        QStringLiteral("rate-manager"), QString(), rateText(m_rates.managerPercent), form, column);
    column->addWidget(
        switchRow(QStringLiteral("rate-manager-margin"), QStringLiteral("Менеджеру от маржи"),
            QStringLiteral("Доля платежа за вычетом себестоимости строк"), QMargins(), form,
            &m_margin));
    // Set before the handler is connected, so opening the dialog does not count as a toggle. The
    // label is therefore set by the direct call further down.
    m_margin->setChecked(m_base == ManagerBase::margin);
    connect(m_margin, &Switch::toggled, this, [this](bool on) {
        m_base = on ? ManagerBase::margin : ManagerBase::revenue;
        showManagerLabel();
    });
    showManagerLabel();
    m_surveyor = rateField(QStringLiteral("rate-surveyor"),
        QStringLiteral("Замерщик, BYN за выезд"), rateText(m_rates.surveyorPerVisit), form, column);
    m_engraver = rateField(QStringLiteral("rate-engraver"),
        QStringLiteral("Гравёр, % от строк гравировки"), rateText(m_rates.engraverPercent), form,
        column);
    m_installer = rateField(QStringLiteral("rate-installer"),
        QStringLiteral("Установка, BYN на бригаду (поровну)"), rateText(m_rates.installerPerJob),
        form, column);

    column->addSpacing(8);
    auto *heading
        = new ThemedLabel(QStringLiteral("Гравёру по расценке (кому — в его строке ведомости)"),
            &ColorScheme::onSurface, 16, form);
    heading->setWordWrap(true);
    column->addWidget(heading);

    m_portraits = new FormTextArea(QStringLiteral("rate-piece-portraits"), form);
    m_portraits->setLabel(QStringLiteral("Портрет, BYN — по строке на размер"));
    m_portraits->setText(formatPortraitRates(m_rates.engraverPiece.portraitBySize));
    m_portraits->edit()->setPlaceholderText(QStringLiteral("30×40 = 40"));
    // The height follows the number of sizes within limits: none gives 2 lines, four give 4, ten
    // give 6.
    m_portraits->setVisibleLines(
        std::clamp(int(m_rates.engraverPiece.portraitBySize.entries().size()), 2, 6));
    // The rejected lines stay shown until the next save: the rule runs only then.
    m_portraits->setValidateWhileTyping(false);
    // The rule ignores the text it is given and reports m_rejected, so it is only as fresh as the
    // last parse in trySave.
    m_portraits->setRule([this](const QString &) -> std::optional<QString> {
        if (m_rejected.isEmpty())
            return std::nullopt;
        return QStringLiteral("Не разобрано: ") + m_rejected.join(QStringLiteral("; "));
    });
    column->addWidget(m_portraits);

    m_letter = rateField(QStringLiteral("rate-piece-letter"), QStringLiteral("Знак надписи, BYN"),
        rateText(m_rates.engraverPiece.perLetter), form, column);
    m_element = rateField(QStringLiteral("rate-piece-element"),
        QStringLiteral("Элемент (крест, розы…), BYN"), rateText(m_rates.engraverPiece.perElement),
        form, column);

    setContent(form); // scrolls inside the dialog on a short window

    addAction(QStringLiteral("Отмена"), ActionRole::Cancel);
    addAction(QStringLiteral("Сохранить"), ActionRole::Confirm);
    setAcceptGuard([this] { return trySave(); });
}

// Gives nothing for a null anchor or a dialog that was not accepted. Without a save function,
// accepting simply returns the edited rates.
QCoro::Task<std::optional<PayrollRates>> PayrollRatesDialog::ask(QWidget *anchor,
    PayrollRates rates, std::function<QCoro::Task<void>(PayrollRates rates)> save)
{
    if (!anchor)
        co_return std::nullopt;
    auto *dialog = new PayrollRatesDialog(anchor, std::move(rates));
    // Held here as a shared pointer so the rates can be read after the dialog has closed.
    const std::shared_ptr<std::optional<PayrollRates>> result = dialog->result();
    // Dereferences the optional directly, so trySave must have stored the rates before this runs.
    if (save)
        dialog->setSend([result, save] { return save(**result); }, QStringLiteral("Ставки не сохранены: "));
    const bool accepted = co_await showInWindow(dialog);
    // The answer decides, not the stored result: trySave may have filled it before a save that
    // failed and was then cancelled.
    if (!accepted)
        co_return std::nullopt;
    co_return *result;
}

QString PayrollRatesDialog::rateText(const std::optional<double> &rate)
{
    return rate ? formatDouble(*rate) : QString();
}

// Accepts a decimal comma or point and surrounding spaces, so " 12,5 " gives 12.5. Empty text,
// words, negative numbers and "inf" give none. Zero is kept as a real rate of 0, distinct from
// unset.
std::optional<double> PayrollRatesDialog::readRate(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

void PayrollRatesDialog::showManagerLabel()
{
    m_manager->setLabel(
        QStringLiteral("Менеджер, % ") + managerBasePhrase(m_base) + QStringLiteral(" заказа"));
}

// Returns false to keep the dialog open when a portrait line could not be parsed; otherwise it
// stores the edited rates and returns true.
bool PayrollRatesDialog::trySave()
{
    const PortraitRatesText portraits = parsePortraitRates(m_portraits->text());
    // Must be set before validate, whose rule reads it. An empty list also clears the message left
    // by an earlier attempt.
    m_rejected = portraits.rejected;
    m_portraits->validate();
    if (!m_rejected.isEmpty()) {
        m_portraits->edit()->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // Starts from the original rates so that what the form does not edit, such as the list of
    // piece engravers, is carried through unchanged.
    PayrollRates rates = m_rates;
    rates.managerPercent = readRate(m_manager->text());
    rates.managerBase = m_base;
    rates.surveyorPerVisit = readRate(m_surveyor->text());
    rates.engraverPercent = readRate(m_engraver->text());
    rates.installerPerJob = readRate(m_installer->text());
    // The values are matched by position: portrait prices, then the price per letter, then the
    // price per element.
    rates.engraverPiece = EngravingPieceRates { portraits.rates, readRate(m_letter->text()),
        readRate(m_element->text()) };
    *m_result = rates;
    return true;
}

} // namespace lapidor
