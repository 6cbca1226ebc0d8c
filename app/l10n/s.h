#pragma once

#include <QLocale>
#include <QString>

namespace lapidor {

// The user-interface texts of one language. SRu, SNl and SEn return constant texts; an
// instance holds nothing else, so the three shared instances serve everyone.
//
// A screen that carries its own texts in three languages picks among them by the class of
// the current S (pick()): Russian for SRu, Dutch for SNl, English for anything else.
class S
{
public:
    S() = default;
    S(const S &) = delete;
    S &operator=(const S &) = delete;
    virtual ~S();

    // True when the locale's language is "en", "nl" or "ru"; the country does not matter.
    // Deprecated codes are replaced before the test ("iw" is "he"), so they never match.
    static bool isSupported(const QLocale &locale);
    // The texts of a supported locale's language; ArgumentError naming the locale otherwise.
    static const S &load(const QLocale &locale);
    // The texts for a locale; an unsupported one falls back to the first supported
    // language, English.
    static const S &of(const QLocale &locale);

    // ru when this is SRu, nl when SNl, en otherwise.
    QString pick(const QString &ru, const QString &nl, const QString &en) const;

    // Common
    virtual QString name() const = 0;
    virtual QString cancel() const = 0;
    virtual QString retry() const = 0;
    virtual QString refresh() const = 0;
    virtual QString requiredField() const = 0;
    virtual QString emailLabel() const = 0;
    virtual QString passwordLabel() const = 0;
    // The name shown for a user without one.
    virtual QString genericUserName() const = 0;
    // "Ошибка: " and the error (Russian in Dutch too).
    virtual QString errorText(const QString &error) const = 0;
    // The session has no organisation.
    virtual QString tenantMissingNotice() const = 0;

    // Navigation sections; "\n" breaks the configurator's label in two lines.
    virtual QString navHome() const = 0;
    virtual QString navCatalog() const = 0;
    virtual QString navConfigurator() const = 0;
    virtual QString navOrders() const = 0;
    virtual QString navSettings() const = 0;

    // Page not found
    virtual QString pageNotFoundTitle() const = 0;
    virtual QString pageNotFoundMessage() const = 0;
    virtual QString goToHome() const = 0;

    // Sign-in
    virtual QString loginSubtitle() const = 0;
    virtual QString signIn() const = 0;
    virtual QString invalidEmailFormat() const = 0;
    // Russian in Dutch too.
    virtual QString passwordTooShort() const = 0;

    // Settings
    virtual QString settingsTitle() const = 0;
    virtual QString organization() const = 0;
    virtual QString logout() const = 0;
    virtual QString logoutConfirmTitle() const = 0;
    virtual QString logoutConfirmMessage() const = 0;
    // Above the confirmation when queued changes have not reached the server (count > 0).
    virtual QString logoutUnsentChanges(int count) const = 0;
    virtual QString logoutError(const QString &error) const = 0;

    // Dashboard
    virtual QString ordersFunnel() const = 0;

    // Audit log
    virtual QString auditLogTitle() const = 0;
    virtual QString auditEntityLabel() const = 0;
    virtual QString auditFromLabel() const = 0;
    virtual QString auditToLabel() const = 0;
    virtual QString auditNoEvents() const = 0;
    virtual QString auditNotRecorded() const = 0;

    // Home screen tiles
    virtual QString tileOrders() const = 0;
    virtual QString tileCatalog() const = 0;
    virtual QString tileScheduler() const = 0;
    virtual QString tileCustomers() const = 0;
    virtual QString tileTasks() const = 0;
    virtual QString tileInventory() const = 0;
    virtual QString tileAudit() const = 0;
    virtual QString tileAnalytics() const = 0;
    virtual QString tilePayments() const = 0;
    virtual QString tileEpitaphs() const = 0;
    virtual QString tileServices() const = 0;
    virtual QString tileBundles() const = 0;
    virtual QString tileFavorites() const = 0;
    virtual QString tileCalculator() const = 0;
    virtual QString tileConfigurator() const = 0;
    virtual QString tileTemplates() const = 0;
    virtual QString tileDocuments() const = 0;
    virtual QString tileSettings() const = 0;
    // The spoken hint of a tile with this title.
    virtual QString openSectionHint(const QString &title) const = 0;

    // Deceased detail screen
    virtual QString deceasedTitle() const = 0;
    virtual QString deceasedEdit() const = 0;
    virtual QString deceasedDelete() const = 0;
    // "Ошибка загрузки: " and the error.
    virtual QString deceasedLoadError(const QString &error) const = 0;
    virtual QString deceasedBirthDate() const = 0;
    virtual QString deceasedDeathDate() const = 0;
    virtual QString deceasedBurialPlace() const = 0;
    virtual QString deceasedCemetery() const = 0;
    virtual QString deceasedSection() const = 0;
    virtual QString deceasedRow() const = 0;
    virtual QString deceasedPlace() const = 0;
    virtual QString deceasedDeleteTitle() const = 0;
    virtual QString deceasedDeleteText() const = 0;
    virtual QString deceasedDeleted() const = 0;
    // "Ошибка: " and the error, in each language.
    virtual QString deceasedError(const QString &error) const = 0;
    // Customers list screen
    virtual QString customersTitle() const = 0;
    virtual QString customersSearchHint() const = 0;
    virtual QString customersClearSearch() const = 0;
    virtual QString customersEmpty() const = 0;
    virtual QString customersAdd() const = 0;
    virtual QString customersPreviousPage() const = 0;
    virtual QString customersNextPage() const = 0;
    // "Page 2 of 5"; the page alone when pages is below it (the list shrank).
    virtual QString customersPageLabel(qint64 page, qint64 pages) const = 0;
    virtual QString customersNoPermission() const = 0;
    virtual QString customersLoadError(const QString &error) const = 0;
    // Above the page of customers kept after its reload failed.
    virtual QString customersReloadFailed() const = 0;

    // Documents page and the server document preview
    virtual QString documentsTitle() const = 0;
    virtual QString documentsChooseAnotherOrder() const = 0;
    virtual QString documentsSearchHint() const = 0;
    virtual QString documentsPickPrompt() const = 0;
    virtual QString documentsOrdersLoadError() const = 0;
    virtual QString documentsNoOrdersFound() const = 0;
    virtual QString documentsNoOrdersAvailable() const = 0;
    virtual QString documentsOrderDocuments() const = 0;
    virtual QString documentsGenerate() const = 0;
    virtual QString documentsOpenPreview() const = 0;
    virtual QString documentsSaved() const = 0;
    virtual QString documentsSavedLoadError() const = 0;
    virtual QString documentsNoSaved() const = 0;
    virtual QString documentsWithoutCustomer() const = 0;
    virtual QString documentSave() const = 0;
    virtual QString documentSavedNotice() const = 0;
    virtual QString documentTimeout() const = 0;
    virtual QString documentAccessDenied() const = 0;
    virtual QString documentNotFound() const = 0;
    virtual QString documentConnectionError() const = 0;
    // "Показаны первые <shown> из <total> — уточните поиск"
    virtual QString documentsShownFirst(qint64 shown, qint64 total) const = 0;
    // "Заказ <number>"
    virtual QString documentsOrderTitle(const QString &number) const = 0;
    // QR scanner: title, hint, the notices of a scan and the camera's failures
    virtual QString scanQrTitle() const = 0;
    virtual QString scanQrHint() const = 0;
    virtual QString scanQrUnrecognised() const = 0;
    virtual QString scanQrInvalid() const = 0;
    virtual QString scanQrOrderNotFound() const = 0;
    virtual QString scanQrPermissionDenied() const = 0;
    virtual QString scanQrNotSupported() const = 0;
    virtual QString scanQrCameraFailed() const = 0;
    virtual QString scanQrBack() const = 0;
    // Payments page and the payment labels
    virtual QString paymentsTitle() const = 0;
    virtual QString paymentsRefresh() const = 0;
    virtual QString paymentsAll() const = 0;
    virtual QString paymentsReceived() const = 0;
    virtual QString paymentsPending() const = 0;
    virtual QString paymentsPartialNote() const = 0;
    virtual QString paymentsSummaryNoPermission() const = 0;
    virtual QString paymentsSummaryLoadError() const = 0;
    virtual QString paymentsRetry() const = 0;
    virtual QString paymentsNoPermission() const = 0;
    virtual QString paymentsLoadError() const = 0;
    virtual QString paymentsEmpty() const = 0;
    virtual QString paymentsPreviousPage() const = 0;
    virtual QString paymentsNextPage() const = 0;
    // "Страница 2 из 5 · всего 230"; the page alone when pages is below it.
    virtual QString paymentsPageLabel(qint64 page, qint64 pages, qint64 total) const = 0;
    // "Заказ: <label>..."
    virtual QString paymentsOrderLabel(const QString &label) const = 0;
    // A status or method code's label; an unknown code as it is.
    virtual QString paymentStatusLabel(const QString &status) const = 0;
    virtual QString paymentMethodLabel(const QString &method) const = 0;

    // Order ERIP card
    virtual QString eripCardTitle() const = 0;
    virtual QString eripLoadFailed() const = 0;
    virtual QString eripRetry() const = 0;
    virtual QString eripNoInvoice() const = 0;
    virtual QString eripInvoiceNo() const = 0;
    virtual QString eripAccountNo() const = 0;
    virtual QString eripAmount() const = 0;
    virtual QString eripPayBy() const = 0;
    virtual QString eripIssue() const = 0;
    virtual QString eripRefresh() const = 0;
    virtual QString eripShowQr() const = 0;
    virtual QString eripCopyLink() const = 0;
    virtual QString eripCancel() const = 0;
    virtual QString eripCancelQuestion() const = 0;
    virtual QString eripClose() const = 0;
    virtual QString eripFailed() const = 0;
    virtual QString eripLinkCopied() const = 0;
    virtual QString eripQrTitle() const = 0;
    virtual QString eripQrFailed() const = 0;

    // Offline map
    virtual QString mapTitle() const = 0;
    virtual QString mapNoPoints() const = 0;
    virtual QString mapOffline() const = 0;
};

} // namespace lapidor
