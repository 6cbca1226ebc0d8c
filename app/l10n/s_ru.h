/*
 * Supplies the Russian wording behind the text interface S: callers ask S for a text by method and
 * receive a finished QString from the matching override here. Fixed texts come straight from
 * literals, so rewording one means rebuilding the program. The methods with parameters build their
 * text in one of three ways: they join a fixed lead-in to the caller's string, fill in numbers, or
 * translate an upper-case code into a label. The class has no fields, so no call prepares another
 * and the order of calls does not matter. Each text method is marked override, so a signature
 * changed in S stops the build here instead of leaving a text silently unused.
 */
#pragma once

#include "l10n/ru_plural.h"
#include "l10n/s.h"

namespace lapidor {

// Russian texts: the language the application runs in.
class SRu final : public S
{
public:
    // Gives the Russian word for a name or title, as a label would show it, not the name of the
    // language this class stands for.
    QString name() const override { return QStringLiteral("Название"); }
    QString cancel() const override { return QStringLiteral("Отмена"); }
    QString retry() const override { return QStringLiteral("Повторить"); }
    QString refresh() const override { return QStringLiteral("Обновить"); }
    QString requiredField() const override { return QStringLiteral("Обязательное поле"); }
    QString emailLabel() const override { return QStringLiteral("Электронная почта"); }
    QString passwordLabel() const override { return QStringLiteral("Пароль"); }
    QString genericUserName() const override { return QStringLiteral("Пользователь"); }
    // The detail is joined on with + rather than put through arg(), so a percent sign or a "%1"
    // inside the error text comes out unchanged. An empty error leaves the bare lead-in "Ошибка:
    // ".
    QString errorText(const QString &error) const override
    {
        return QStringLiteral("Ошибка: ") + error;
    }
    QString tenantMissingNotice() const override
    {
        // The two adjacent literals are joined by the compiler into one string, so the space
        // before the closing quote of the first part is what separates "выйти и" from "войти".
        // Keep it when rewrapping the text.
        return QStringLiteral("Не удалось определить организацию (tenant). Попробуйте выйти и "
                              "войти заново — возможно, сессия устарела.");
    }
    QString navHome() const override { return QStringLiteral("Главная"); }
    QString navCatalog() const override { return QStringLiteral("Каталог"); }
    // The line break is part of the text and sets the caption on two lines. tileConfigurator has
    // the same words with a plain space, so the two strings are not equal and cannot stand in for
    // each other in a comparison.
    QString navConfigurator() const override { return QStringLiteral("Подбор\nпамятника"); }
    QString navOrders() const override { return QStringLiteral("Заказы"); }
    QString navSettings() const override { return QStringLiteral("Настройки"); }
    QString pageNotFoundTitle() const override { return QStringLiteral("Страница не найдена"); }
    QString pageNotFoundMessage() const override
    {
        return QStringLiteral(
            "Не удалось открыть страницу: отсутствует обязательный параметр в адресе.");
    }
    QString goToHome() const override { return QStringLiteral("На главную"); }
    QString loginSubtitle() const override { return QStringLiteral("Вход"); }
    QString signIn() const override { return QStringLiteral("Войти"); }
    QString invalidEmailFormat() const override { return QStringLiteral("Неверный формат email"); }
    // The 6 is written into the wording and not passed in, so it has to change together with the
    // minimum length that the password check applies.
    QString passwordTooShort() const override { return QStringLiteral("Минимум 6 символов"); }
    QString settingsTitle() const override { return QStringLiteral("Настройки"); }
    QString organization() const override { return QStringLiteral("Организация"); }
    QString logout() const override { return QStringLiteral("Выйти"); }
    QString logoutConfirmTitle() const override { return QStringLiteral("Выход"); }
    QString logoutConfirmMessage() const override
    {
        return QStringLiteral("Вы уверены, что хотите выйти?");
    }
    // Both sentences must agree in number with count, so each takes its form from ruPlural, with
    // the forms passed in the order one, few, many. By the Russian rule 1 takes "изменение", 3
    // takes "изменения" and 5 or 11 take "изменений"; 21 goes with 1 again. For 3 the text reads
    // "На сервер ещё не отправлено 3 изменения. Если их не удастся отправить перед выходом, они
    // будут потеряны."
    QString logoutUnsentChanges(int count) const override
    {
        // The arg() calls bind to this first literal before the + is applied: the number fills %1,
        // then the noun fills %2. A placeholder written into the second sentence would therefore
        // stay unfilled. That sentence repeats its plural text for few and many, because "их" and
        // "они" serve both and ruPlural is still given three forms.
        return QStringLiteral("На сервер ещё не отправлено %1 %2. ")
                   .arg(count)
                   .arg(ruPlural(count, QStringLiteral("изменение"), QStringLiteral("изменения"),
                       QStringLiteral("изменений")))
            + ruPlural(count,
                QStringLiteral("Если его не удастся отправить перед выходом, оно будет потеряно."),
                QStringLiteral("Если их не удастся отправить перед выходом, они будут потеряны."),
                QStringLiteral("Если их не удастся отправить перед выходом, они будут потеряны."));
    }
    // Same pattern as errorText, but the lead-in names the sign-out, so the message is still clear
    // when it appears away from the button that caused it.
    QString logoutError(const QString &error) const override
    {
        return QStringLiteral("Ошибка выхода: ") + error;
    }
    QString ordersFunnel() const override { return QStringLiteral("Воронка заказов"); }
    QString auditLogTitle() const override { return QStringLiteral("Аудит-лог"); }
    QString auditEntityLabel() const override { return QStringLiteral("Сущность"); }
    // The single Cyrillic letter is the Russian word for "from"; together with auditToLabel it
    // labels the two ends of a range, "С" and "По".
    QString auditFromLabel() const override { return QStringLiteral("С"); }
    QString auditToLabel() const override { return QStringLiteral("По"); }
    QString auditNoEvents() const override { return QStringLiteral("Событий не найдено"); }
    // Says that events are not being recorded yet, which is a different statement from
    // auditNoEvents: there the search found nothing, here an empty list says nothing about what
    // happened.
    QString auditNotRecorded() const override
    {
        return QStringLiteral("Журнал пока не ведётся: события мутаций не записываются");
    }
    // Several tile titles repeat a navigation caption or a page title, such as "Заказы",
    // "Каталог", "Настройки" and "Клиенты", but each is a literal of its own. Renaming a section
    // means changing every one of them.
    QString tileOrders() const override { return QStringLiteral("Заказы"); }
    QString tileCatalog() const override { return QStringLiteral("Каталог"); }
    QString tileScheduler() const override { return QStringLiteral("Календарь монтажей"); }
    QString tileCustomers() const override { return QStringLiteral("Клиенты"); }
    QString tileTasks() const override { return QStringLiteral("Задачи"); }
    QString tileInventory() const override { return QStringLiteral("Склад"); }
    QString tileAudit() const override { return QStringLiteral("Аудит"); }
    QString tileAnalytics() const override { return QStringLiteral("Аналитика"); }
    QString tilePayments() const override { return QStringLiteral("Платежи"); }
    QString tileEpitaphs() const override { return QStringLiteral("Эпитафии"); }
    QString tileServices() const override { return QStringLiteral("Услуги"); }
    QString tileBundles() const override { return QStringLiteral("Комплекты"); }
    QString tileFavorites() const override { return QStringLiteral("Избранное"); }
    QString tileCalculator() const override { return QStringLiteral("Калькулятор"); }
    QString tileConfigurator() const override { return QStringLiteral("Подбор памятника"); }
    QString tileTemplates() const override { return QStringLiteral("Шаблоны"); }
    QString tileDocuments() const override { return QStringLiteral("Документы"); }
    QString tileSettings() const override { return QStringLiteral("Настройки"); }
    // The title stands in quotation marks after the noun "раздел", so it can be passed in its
    // dictionary form and needs no case ending: "Склад" gives "Открыть раздел «Склад»".
    QString openSectionHint(const QString &title) const override
    {
        return QStringLiteral("Открыть раздел «") + title + QStringLiteral("»");
    }

    // Deceased detail screen
    QString deceasedTitle() const override { return QStringLiteral("Усопший"); }
    QString deceasedEdit() const override { return QStringLiteral("Редактировать"); }
    QString deceasedDelete() const override { return QStringLiteral("Удалить"); }
    QString deceasedLoadError(const QString &error) const override
    {
        return QStringLiteral("Ошибка загрузки: ") + error;
    }
    QString deceasedBirthDate() const override { return QStringLiteral("Дата рождения"); }
    QString deceasedDeathDate() const override { return QStringLiteral("Дата смерти"); }
    QString deceasedBurialPlace() const override { return QStringLiteral("Место захоронения"); }
    QString deceasedCemetery() const override { return QStringLiteral("Кладбище"); }
    QString deceasedSection() const override { return QStringLiteral("Участок"); }
    QString deceasedRow() const override { return QStringLiteral("Ряд"); }
    QString deceasedPlace() const override { return QStringLiteral("Место"); }
    QString deceasedDeleteTitle() const override { return QStringLiteral("Удалить запись?"); }
    QString deceasedDeleteText() const override
    {
        return QStringLiteral("Запись об усопшем будет удалена безвозвратно.");
    }
    QString deceasedDeleted() const override { return QStringLiteral("Запись удалена"); }
    // Gives the same string as errorText, yet is a separate override: a change to the wording
    // there does not reach this one.
    QString deceasedError(const QString &error) const override
    {
        return QStringLiteral("Ошибка: ") + error;
    }
    // Customers list screen
    QString customersTitle() const override { return QStringLiteral("Клиенты"); }
    QString customersSearchHint() const override { return QStringLiteral("Поиск по имени или телефону"); }
    QString customersClearSearch() const override { return QStringLiteral("Очистить поиск"); }
    QString customersEmpty() const override { return QStringLiteral("Нет клиентов"); }
    QString customersAdd() const override { return QStringLiteral("Добавить клиента"); }
    QString customersPreviousPage() const override { return QStringLiteral("Предыдущая страница"); }
    QString customersNextPage() const override { return QStringLiteral("Следующая страница"); }
    // Page numbers are printed as received, so page has to count from 1 for the label to read
    // naturally. Page 2 of 5 gives "Страница 2 из 5".
    QString customersPageLabel(qint64 page, qint64 pages) const override
    {
        QString label = QStringLiteral("Страница ") + QString::number(page);
        // The page count is added only when it is not below the current page, so the label cannot
        // claim something like "1 из 0". With page 1 and pages 0 the result is just "Страница 1";
        // with both at 3 it is "Страница 3 из 3".
        if (pages >= page)
            label += QStringLiteral(" из ") + QString::number(pages);
        return label;
    }
    QString customersNoPermission() const override
    {
        return QStringLiteral("Недостаточно прав для просмотра клиентов");
    }
    QString customersLoadError(const QString &error) const override
    {
        return QStringLiteral("Ошибка загрузки: ") + error;
    }
    // Takes no error detail, unlike customersLoadError, so a caller that has a cause to show needs
    // the other method.
    QString customersReloadFailed() const override
    {
        return QStringLiteral("Клиенты не загрузились");
    }

    // Documents page and the server document preview
    QString documentsTitle() const override { return QStringLiteral("Документы"); }
    QString documentsChooseAnotherOrder() const override { return QStringLiteral("Выбрать другой заказ"); }
    QString documentsSearchHint() const override { return QStringLiteral("Поиск заказа по номеру..."); }
    QString documentsPickPrompt() const override { return QStringLiteral("Выберите заказ для работы с документами"); }
    QString documentsOrdersLoadError() const override { return QStringLiteral("Не удалось загрузить список заказов."); }
    QString documentsNoOrdersFound() const override { return QStringLiteral("Заказы не найдены"); }
    QString documentsNoOrdersAvailable() const override { return QStringLiteral("Нет доступных заказов"); }
    QString documentsOrderDocuments() const override { return QStringLiteral("Документы заказа"); }
    QString documentsGenerate() const override { return QStringLiteral("Сформировать документ"); }
    QString documentsOpenPreview() const override { return QStringLiteral("Открыть предпросмотр PDF"); }
    QString documentsSaved() const override { return QStringLiteral("Сохранённые документы"); }
    QString documentsSavedLoadError() const override { return QStringLiteral("Не удалось загрузить сохранённые документы."); }
    QString documentsNoSaved() const override { return QStringLiteral("Сохранённых документов пока нет"); }
    QString documentsWithoutCustomer() const override { return QStringLiteral("Без клиента"); }
    QString documentSave() const override { return QStringLiteral("Сохранить документ"); }
    QString documentSavedNotice() const override { return QStringLiteral("Документ сохранён"); }
    // The line break splits the cause from the advice, so the widget showing this text must have
    // room for two lines; documentConnectionError is built the same way.
    QString documentTimeout() const override { return QStringLiteral("Не удалось загрузить документ: превышен таймаут.\nПопробуйте ещё раз."); }
    QString documentAccessDenied() const override { return QStringLiteral("Нет доступа. Войдите в систему заново."); }
    QString documentNotFound() const override { return QStringLiteral("Документ для этого заказа не найден."); }
    QString documentConnectionError() const override { return QStringLiteral("Не удалось загрузить документ.\nПроверьте подключение к серверу."); }
    QString documentsShownFirst(qint64 shown, qint64 total) const override
    {
        // Each arg() replaces the lowest-numbered placeholder left, so shown must come before
        // total. Digits cannot form a new placeholder, which makes the chained calls reliable
        // here. %1 and %2 print plain digits without grouping: 20 and 1500 give "Показаны первые
        // 20 из 1500 — уточните поиск".
        return QStringLiteral("Показаны первые %1 из %2 — уточните поиск").arg(shown).arg(total);
    }
    QString documentsOrderTitle(const QString &number) const override
    {
        return QStringLiteral("Заказ ") + number;
    }
    // QR scanner
    QString scanQrTitle() const override { return QStringLiteral("Сканировать QR"); }
    QString scanQrHint() const override
    {
        return QStringLiteral("Наведите камеру на QR-код заказа");
    }
    QString scanQrUnrecognised() const override
    {
        return QStringLiteral("Не удалось распознать QR");
    }
    QString scanQrInvalid() const override { return QStringLiteral("Некорректный QR-код"); }
    // One text covers both an order that does not exist and one that the user may not open, so the
    // message does not tell which of the two it was.
    QString scanQrOrderNotFound() const override
    {
        return QStringLiteral("Заказ не найден или недоступен");
    }
    QString scanQrPermissionDenied() const override
    {
        return QStringLiteral("Нет доступа к камере. Разрешите доступ в настройках устройства.");
    }
    QString scanQrNotSupported() const override
    {
        return QStringLiteral("Сканирование QR не поддерживается на этом устройстве.");
    }
    QString scanQrCameraFailed() const override
    {
        return QStringLiteral("Не удалось запустить камеру. Попробуйте ещё раз.");
    }
    QString scanQrBack() const override { return QStringLiteral("Назад"); }
    // Payments page and the payment labels
    QString paymentsTitle() const override { return QStringLiteral("Платежи"); }
    QString paymentsRefresh() const override { return QStringLiteral("Обновить"); }
    QString paymentsAll() const override { return QStringLiteral("Все"); }
    QString paymentsReceived() const override { return QStringLiteral("Получено"); }
    QString paymentsPending() const override { return QStringLiteral("Ожидает"); }
    // The 100 is part of the wording, not an argument. If the summary comes to count another
    // number of payments, this text has to change with it.
    QString paymentsPartialNote() const override { return QStringLiteral("Частичная сводка: учтены только последние 100 платежей"); }
    QString paymentsSummaryNoPermission() const override { return QStringLiteral("Нет прав на просмотр сводки"); }
    QString paymentsSummaryLoadError() const override { return QStringLiteral("Не удалось загрузить сводку"); }
    QString paymentsRetry() const override { return QStringLiteral("Повторить"); }
    QString paymentsNoPermission() const override { return QStringLiteral("Нет прав на просмотр платежей"); }
    QString paymentsLoadError() const override { return QStringLiteral("Не удалось загрузить платежи"); }
    QString paymentsEmpty() const override { return QStringLiteral("Нет платежей"); }
    QString paymentsPreviousPage() const override { return QStringLiteral("Предыдущая страница"); }
    QString paymentsNextPage() const override { return QStringLiteral("Следующая страница"); }
    // Works like customersPageLabel with the overall number of payments added: page 1, pages 4 and
    // total 87 give "Страница 1 из 4 · всего 87".
    QString paymentsPageLabel(qint64 page, qint64 pages, qint64 total) const override
    {
        QString label = QStringLiteral("Страница ") + QString::number(page);
        // The page count and the total are added by one statement, so they appear or vanish
        // together. With page 1 and pages 0 the label is "Страница 1", and total is left out
        // whatever its value.
        if (pages >= page)
            label += QStringLiteral(" из ") + QString::number(pages) + QStringLiteral(" · всего ") + QString::number(total);
        return label;
    }
    // The three dots are added whatever the length of the label, so "A1B2" gives "Заказ: A1B2...".
    // The result reads as a shortened order label even when the caller passes a complete one.
    QString paymentsOrderLabel(const QString &label) const override
    {
        return QStringLiteral("Заказ: ") + label + QStringLiteral("...");
    }
    // Translates a payment status code by exact comparison, case included: "PENDING" gives
    // "Ожидает", while "pending" matches nothing and falls through to the end.
    QString paymentStatusLabel(const QString &status) const override
    {
        if (status == u"COMPLETED")
            return QStringLiteral("Оплачено");
        if (status == u"PENDING")
            return QStringLiteral("Ожидает");
        if (status == u"FAILED")
            return QStringLiteral("Ошибка");
        if (status == u"REFUNDED")
            return QStringLiteral("Возврат");
        // A code without a translation is shown as it came, so a newly introduced status stays
        // visible on screen instead of turning into an empty label. An empty status gives an empty
        // string.
        return status;
    }
    // Follows the same scheme as paymentStatusLabel: exact, case-sensitive codes, and the code
    // itself when none matches. A new payment method needs its own branch here to be shown in
    // Russian.
    QString paymentMethodLabel(const QString &method) const override
    {
        if (method == u"CASH")
            return QStringLiteral("Наличные");
        if (method == u"BANK_TRANSFER")
            return QStringLiteral("Перевод");
        if (method == u"CARD")
            return QStringLiteral("Карта");
        if (method == u"ONLINE")
            return QStringLiteral("Онлайн");
        if (method == u"INSTALLMENT")
            return QStringLiteral("Рассрочка");
        return method;
    }

    // Order ERIP card
    QString eripCardTitle() const override { return QStringLiteral("ЕРИП-счёт"); }
    // Ends in a colon and a space because the caller puts the detail after it; unlike the error
    // methods above, it takes no argument. The same holds for the other ERIP texts that end in a
    // space, so trimming one would run it into the value that follows.
    QString eripLoadFailed() const override { return QStringLiteral("Счета ЕРИП не загрузились: "); }
    QString eripRetry() const override { return QStringLiteral("Повторить"); }
    QString eripNoInvoice() const override { return QStringLiteral("Счёта ЕРИП пока нет"); }
    QString eripInvoiceNo() const override { return QStringLiteral("Счёт № "); }
    QString eripAccountNo() const override { return QStringLiteral("Номер для оплаты: "); }
    QString eripAmount() const override { return QStringLiteral("Сумма: "); }
    QString eripPayBy() const override { return QStringLiteral("Оплатить до: "); }
    QString eripIssue() const override { return QStringLiteral("Выставить счёт ЕРИП"); }
    QString eripRefresh() const override { return QStringLiteral("Обновить статус"); }
    QString eripShowQr() const override { return QStringLiteral("Показать QR"); }
    QString eripCopyLink() const override { return QStringLiteral("Копировать ссылку"); }
    QString eripCancel() const override { return QStringLiteral("Отменить счёт"); }
    QString eripCancelQuestion() const override { return QStringLiteral("Отменить счёт ЕРИП? Клиент не сможет оплатить его по номеру."); }
    QString eripClose() const override { return QStringLiteral("Закрыть"); }
    QString eripFailed() const override { return QStringLiteral("ЕРИП: "); }
    QString eripLinkCopied() const override { return QStringLiteral("Ссылка на счёт скопирована"); }
    QString eripQrTitle() const override { return QStringLiteral("QR для оплаты ЕРИП"); }
    QString eripQrFailed() const override { return QStringLiteral("Не удалось получить QR: "); }

    QString mapTitle() const override { return QStringLiteral("Карта (OSM)"); }
    QString mapNoPoints() const override { return QStringLiteral("Нет точек с координатами"); }
    QString mapOffline() const override { return QStringLiteral("Офлайн-режим"); }
};

} // namespace lapidor
