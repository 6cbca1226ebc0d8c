/*
 * Holds the wording of the payments card and its add-payment dialog in Russian, Dutch and English.
 * The constructor asks S for one of three alternatives per text and keeps the result, so the plain
 * labels are chosen once and are simple fields from then on. The two confirmations that name
 * amounts cannot be prepared that way: voidText and exceedsText build their sentence on each call
 * through the kept reference to S. That S must therefore outlive the texts.
 */
#include "features/orders/presentation/order_payments_texts.h"

#include "l10n/s.h"

namespace lapidor {

// Alternatives are passed in the order Russian, Dutch, English, and only their position tells them
// apart: swapping two compiles and shows the wrong language. The initialisers read the parameter s
// and not m_s, because members are initialised in the order of their declaration and m_s is
// declared last. Texts that end in a colon and a space, such as "Total paid: ", and prepayment
// with its leading separator are fragments for a value to follow, so their outer spaces must stay.
// The reference member also rules out assignment: another language needs a new object.
OrderPaymentsTexts::OrderPaymentsTexts(const S &s)
    : title(s.pick(QStringLiteral("Платежи"), QStringLiteral("Betalingen"), QStringLiteral("Payments")))
    , refresh(s.pick(QStringLiteral("Обновить"), QStringLiteral("Vernieuwen"), QStringLiteral("Refresh")))
    , add(s.pick(QStringLiteral("Добавить"), QStringLiteral("Toevoegen"), QStringLiteral("Add")))
    , offlineBlocked(s.pick(
          QStringLiteral("Добавление платежа недоступно офлайн. Подключитесь к сети и повторите."),
          QStringLiteral("Een betaling toevoegen is offline niet beschikbaar. Maak verbinding met "
                         "het netwerk en probeer het opnieuw."),
          QStringLiteral("Adding a payment is unavailable offline. Reconnect to the network and "
                         "try again.")))
    , errorPrefix(s.pick(QStringLiteral("Произошла ошибка: "),
          QStringLiteral("Er is een fout opgetreden: "), QStringLiteral("An error occurred: ")))
    , empty(s.pick(QStringLiteral("Нет платежей"), QStringLiteral("Geen betalingen"),
          QStringLiteral("No payments")))
    , totalPaid(s.pick(QStringLiteral("Итого оплачено: "), QStringLiteral("Totaal betaald: "),
          QStringLiteral("Total paid: ")))
    , truncated(s.pick(QStringLiteral("Список платежей усечён — итоги могут быть занижены"),
          QStringLiteral("Betalingslijst is afgekapt — totalen kunnen te laag zijn"),
          QStringLiteral("Payment list is truncated — totals may be understated")))
    , remaining(s.pick(QStringLiteral("Остаток к оплате: "), QStringLiteral("Resterend: "),
          QStringLiteral("Remaining: ")))
    , prepayment(s.pick(QStringLiteral("  ·  предоплата "), QStringLiteral("  ·  aanbetaling "),
          QStringLiteral("  ·  prepayment ")))
    , paidInFull(s.pick(QStringLiteral("Оплачено полностью (100%)"),
          QStringLiteral("Volledig betaald (100%)"), QStringLiteral("Paid in full (100%)")))
    , paidOn(s.pick(QStringLiteral("Оплачено: "), QStringLiteral("Betaald: "), QStringLiteral("Paid: ")))
    , voidPayment(s.pick(QStringLiteral("Отменить платёж"), QStringLiteral("Betaling annuleren"),
          QStringLiteral("Void payment")))
    , voidTitle(s.pick(QStringLiteral("Отменить платёж?"), QStringLiteral("Betaling annuleren?"),
          QStringLiteral("Void this payment?")))
    , cancel(s.pick(QStringLiteral("Отмена"), QStringLiteral("Annuleren"), QStringLiteral("Cancel")))
    , voided(s.pick(QStringLiteral("Платёж отменён"), QStringLiteral("Betaling geannuleerd"),
          QStringLiteral("Payment voided")))
    , voidFailed(s.pick(QStringLiteral("Не удалось отменить платёж"),
          QStringLiteral("Betaling annuleren is mislukt"), QStringLiteral("Could not void the payment")))
    , noTotal(s.pick(
          QStringLiteral("Сумма заказа не задана. Укажите итог заказа, чтобы добавить платёж."),
          QStringLiteral("Het ordertotaal is niet ingesteld. Stel het ordertotaal in om een "
                         "betaling toe te voegen."),
          QStringLiteral("The order total is not set. Set the order total to add a payment.")))
    , dialogTitle(s.pick(QStringLiteral("Добавить платёж"), QStringLiteral("Betaling toevoegen"),
          QStringLiteral("Add payment")))
    , amountLabel(s.pick(QStringLiteral("Сумма"), QStringLiteral("Bedrag"), QStringLiteral("Amount")))
    , enterNumber(s.pick(QStringLiteral("Введите число"), QStringLiteral("Voer een getal in"),
          QStringLiteral("Enter a number")))
    , amountPositive(s.pick(QStringLiteral("Сумма должна быть больше 0"),
          QStringLiteral("Bedrag moet groter zijn dan 0"), QStringLiteral("Amount must be greater than 0")))
    , methodLabel(s.pick(QStringLiteral("Способ оплаты"), QStringLiteral("Betaalmethode"),
          QStringLiteral("Payment method")))
    , save(s.pick(QStringLiteral("Сохранить"), QStringLiteral("Opslaan"), QStringLiteral("Save")))
    , invalidAmount(s.pick(QStringLiteral("Введите корректную сумму больше 0"),
          QStringLiteral("Voer een geldig bedrag groter dan 0 in"),
          QStringLiteral("Enter a valid amount greater than 0")))
    , exceedsTitle(s.pick(QStringLiteral("Сумма превышает итог заказа"),
          QStringLiteral("Bedrag overschrijdt het ordertotaal"),
          QStringLiteral("Amount exceeds the order total")))
    , m_s(s)
{ }

// Puts payment into the sentence unchanged, so the caller formats amount and currency first. With
// "50.00 EUR" the English text begins "The payment 50.00 EUR will be marked as refunded".
QString OrderPaymentsTexts::voidText(const QString &payment) const
{
    // The spaces around payment belong to the literals beside it. A literal broken over several
    // source lines needs its own space at each break, since adjacent literals are joined with
    // nothing between them. The sentence is put together in all three languages before pick
    // chooses one.
    return m_s.pick(QStringLiteral("Платёж ") + payment
            + QStringLiteral(" будет помечен как возврат, а сумма оплаты по заказу уменьшится на "
                             "эту сумму. Отменённый платёж останется в истории и вернуть его нельзя."),
        QStringLiteral("De betaling ") + payment
            + QStringLiteral(" wordt gemarkeerd als terugbetaald en het betaalde bedrag van de order "
                             "wordt hiermee verlaagd. De geannuleerde betaling blijft in de historie "
                             "staan en kan niet worden hersteld."),
        QStringLiteral("The payment ") + payment
            + QStringLiteral(" will be marked as refunded and the amount paid on the order will be "
                             "reduced by it. The voided payment stays in the history and cannot be "
                             "restored."));
}

// Only words the question; whether the total is exceeded has to be decided by the caller. Both
// arguments are ready-made strings, so passing them in the wrong order compiles and reverses the
// meaning.
QString OrderPaymentsTexts::exceedsText(const QString &summary, const QString &orderTotal) const
{
    // With summary "120 EUR" and orderTotal "100 EUR" the English text reads "The payment (120
    // EUR) is greater than the order total (100 EUR). Save anyway?". The brackets are part of the
    // literals, so neither argument should bring its own.
    return m_s.pick(QStringLiteral("Платёж (") + summary + QStringLiteral(") больше суммы заказа (")
            + orderTotal + QStringLiteral("). Всё равно сохранить?"),
        QStringLiteral("De betaling (") + summary + QStringLiteral(") is hoger dan het ordertotaal (")
            + orderTotal + QStringLiteral("). Toch opslaan?"),
        QStringLiteral("The payment (") + summary
            + QStringLiteral(") is greater than the order total (") + orderTotal
            + QStringLiteral("). Save anyway?"));
}

} // namespace lapidor
