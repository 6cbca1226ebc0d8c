/*
 * Supplies the English wording of the interface as overrides of the text interface S, so a caller
 * that holds an S gets its strings without knowing the language. The class adds no data members: a
 * call builds its QString from literals and its arguments and changes nothing, so calls may come
 * in any order. Fixed texts return one literal. Texts with a variable part join the argument to a
 * prefix, fill numbered placeholders or append a page count, while the two payment label methods
 * map codes to words and hand unknown codes back unchanged.
 */
#pragma once

#include "l10n/s.h"

namespace lapidor {

// English texts, also used for every language without texts of its own.
class SEn final : public S
{
public:
    // QStringLiteral lays out the UTF-16 data at compile time, so returning a fixed text needs no
    // conversion or heap allocation at run time. The override keyword makes the compiler reject a
    // method whose name or signature no longer matches a virtual in S, which catches a text
    // renamed in only one place.
    QString name() const override { return QStringLiteral("Name"); }
    QString cancel() const override { return QStringLiteral("Cancel"); }
    QString retry() const override { return QStringLiteral("Retry"); }
    QString refresh() const override { return QStringLiteral("Refresh"); }
    QString requiredField() const override { return QStringLiteral("Required field"); }
    QString emailLabel() const override { return QStringLiteral("Email"); }
    QString passwordLabel() const override { return QStringLiteral("Password"); }
    QString genericUserName() const override { return QStringLiteral("User"); }
    // The error is appended as it comes: "timeout" gives "Error: timeout", and an empty string
    // leaves just the prefix. Because this is plain joining and not arg(), percent signs inside
    // the error have no special meaning.
    QString errorText(const QString &error) const override
    {
        return QStringLiteral("Error: ") + error;
    }
    QString tenantMissingNotice() const override
    {
        // Adjacent literals are merged with nothing between them, so the space after "and" at the
        // end of the first piece is what keeps it apart from "back". The dash is not ASCII, so the
        // compiler has to read this source as UTF-8.
        return QStringLiteral("Could not determine your organization (tenant). Try signing out and "
                              "back in — your session may have expired.");
    }
    QString navHome() const override { return QStringLiteral("Home"); }
    QString navCatalog() const override { return QStringLiteral("Catalog"); }
    // The line break is part of the text, so whatever draws it must allow two lines.
    // tileConfigurator has the same words without the break.
    QString navConfigurator() const override { return QStringLiteral("Monument\nconfigurator"); }
    QString navOrders() const override { return QStringLiteral("Orders"); }
    QString navSettings() const override { return QStringLiteral("Settings"); }
    QString pageNotFoundTitle() const override { return QStringLiteral("Page not found"); }
    QString pageNotFoundMessage() const override
    {
        return QStringLiteral(
            "Could not open the page: a required parameter is missing from the address.");
    }
    QString goToHome() const override { return QStringLiteral("Go to home"); }
    QString loginSubtitle() const override { return QStringLiteral("Login"); }
    QString signIn() const override { return QStringLiteral("Sign in"); }
    QString invalidEmailFormat() const override { return QStringLiteral("Invalid email format"); }
    // The 6 is written into the sentence, so the length check that shows this text has to use the
    // same minimum. Changing that limit means editing this text in each language by hand.
    QString passwordTooShort() const override { return QStringLiteral("At least 6 characters"); }
    QString settingsTitle() const override { return QStringLiteral("Settings"); }
    QString organization() const override { return QStringLiteral("Organization"); }
    QString logout() const override { return QStringLiteral("Log out"); }
    // Same words as logout(), but a method of its own, so a language can word the action and the
    // title of its confirmation differently.
    QString logoutConfirmTitle() const override { return QStringLiteral("Log out"); }
    QString logoutConfirmMessage() const override
    {
        return QStringLiteral("Are you sure you want to log out?");
    }
    // Picks a whole sentence by count, since the verb and pronoun change along with the noun. Only
    // exactly 1 takes the singular; 0 falls into the plural and would read "0 changes have not
    // reached the server yet", so the decision to show nothing for 0 rests with the caller.
    QString logoutUnsentChanges(int count) const override
    {
        // The arg() call binds to the second literal alone. The singular sentence has its 1
        // written in and no placeholder, and calling arg() on it would make Qt print a
        // missing-argument warning. For count 3 the marker %1 becomes "3".
        return count == 1 ? QStringLiteral("1 change has not reached the server yet. If it cannot "
                                           "be sent before you log out, it will be lost.")
                          : QStringLiteral("%1 changes have not reached the server yet. If they "
                                           "cannot be sent before you log out, they will be lost.")
                                .arg(count);
    }
    QString logoutError(const QString &error) const override
    {
        return QStringLiteral("Logout error: ") + error;
    }
    QString ordersFunnel() const override { return QStringLiteral("Orders funnel"); }
    QString auditLogTitle() const override { return QStringLiteral("Audit log"); }
    QString auditEntityLabel() const override { return QStringLiteral("Entity"); }
    QString auditFromLabel() const override { return QStringLiteral("From"); }
    QString auditToLabel() const override { return QStringLiteral("To"); }
    QString auditNoEvents() const override { return QStringLiteral("No events found"); }
    QString auditNotRecorded() const override
    {
        return QStringLiteral(
            "The audit log is not being recorded yet: mutation events are not written");
    }
    QString tileOrders() const override { return QStringLiteral("Orders"); }
    QString tileCatalog() const override { return QStringLiteral("Catalog"); }
    // The wording does not always follow the method name: the scheduler reads "Installation
    // calendar" and tileInventory reads "Warehouse". When tracing a label seen on screen, search
    // for its text and not for a likely method name.
    QString tileScheduler() const override { return QStringLiteral("Installation calendar"); }
    QString tileCustomers() const override { return QStringLiteral("Customers"); }
    QString tileTasks() const override { return QStringLiteral("Tasks"); }
    QString tileInventory() const override { return QStringLiteral("Warehouse"); }
    QString tileAudit() const override { return QStringLiteral("Audit"); }
    QString tileAnalytics() const override { return QStringLiteral("Analytics"); }
    QString tilePayments() const override { return QStringLiteral("Payments"); }
    QString tileEpitaphs() const override { return QStringLiteral("Epitaphs"); }
    QString tileServices() const override { return QStringLiteral("Services"); }
    QString tileBundles() const override { return QStringLiteral("Bundles"); }
    QString tileFavorites() const override { return QStringLiteral("Favorites"); }
    QString tileCalculator() const override { return QStringLiteral("Calculator"); }
    QString tileConfigurator() const override { return QStringLiteral("Monument configurator"); }
    QString tileTemplates() const override { return QStringLiteral("Templates"); }
    QString tileDocuments() const override { return QStringLiteral("Documents"); }
    QString tileSettings() const override { return QStringLiteral("Settings"); }
    // The title is placed between typographic quotes without being translated, so the caller
    // passes it already in English, for example the result of tileOrders(), which gives: Open
    // “Orders” section.
    QString openSectionHint(const QString &title) const override
    {
        return QStringLiteral("Open “") + title + QStringLiteral("” section");
    }

    // Deceased detail screen
    QString deceasedTitle() const override { return QStringLiteral("Deceased"); }
    QString deceasedEdit() const override { return QStringLiteral("Edit"); }
    QString deceasedDelete() const override { return QStringLiteral("Delete"); }
    // Builds the same text as customersLoadError but stays separate, so the wording for one screen
    // can change without touching the other. deceasedError differs in its prefix, which does not
    // say that loading was the step that failed.
    QString deceasedLoadError(const QString &error) const override
    {
        return QStringLiteral("Load error: ") + error;
    }
    QString deceasedBirthDate() const override { return QStringLiteral("Date of birth"); }
    QString deceasedDeathDate() const override { return QStringLiteral("Date of death"); }
    QString deceasedBurialPlace() const override { return QStringLiteral("Place of burial"); }
    QString deceasedCemetery() const override { return QStringLiteral("Cemetery"); }
    QString deceasedSection() const override { return QStringLiteral("Section"); }
    QString deceasedRow() const override { return QStringLiteral("Row"); }
    // Reads "Plot", the smallest unit after section and row, and not to be confused with
    // deceasedBurialPlace, which reads "Place of burial".
    QString deceasedPlace() const override { return QStringLiteral("Plot"); }
    QString deceasedDeleteTitle() const override { return QStringLiteral("Delete record?"); }
    // The sentence promises that the deletion is final, so it holds only while the action it
    // confirms offers no undo.
    QString deceasedDeleteText() const override
    {
        return QStringLiteral("The deceased record will be permanently deleted.");
    }
    QString deceasedDeleted() const override { return QStringLiteral("Record deleted"); }
    QString deceasedError(const QString &error) const override
    {
        return QStringLiteral("Error: ") + error;
    }
    // Customers list screen
    QString customersTitle() const override { return QStringLiteral("Customers"); }
    QString customersSearchHint() const override { return QStringLiteral("Search by name or phone"); }
    QString customersClearSearch() const override { return QStringLiteral("Clear search"); }
    QString customersEmpty() const override { return QStringLiteral("No customers"); }
    QString customersAdd() const override { return QStringLiteral("Add customer"); }
    QString customersPreviousPage() const override { return QStringLiteral("Previous page"); }
    QString customersNextPage() const override { return QStringLiteral("Next page"); }
    // Builds "Page 3 of 10" from page 3 and pages 10. The page number is printed as given, with no
    // shift, so a caller that counts from zero must add 1 first. QString::number does not group
    // digits, so 1200 stays "1200".
    QString customersPageLabel(qint64 page, qint64 pages) const override
    {
        QString label = QStringLiteral("Page ") + QString::number(page);
        // The count is added only when it is not smaller than the current page. With page 3 and
        // pages 0, as when the total is not known, the label stays "Page 3" and avoids "Page 3 of
        // 0"; the last page, 3 of 3, still shows both numbers.
        if (pages >= page)
            label += QStringLiteral(" of ") + QString::number(pages);
        return label;
    }
    QString customersNoPermission() const override
    {
        return QStringLiteral("No permission to view customers");
    }
    QString customersLoadError(const QString &error) const override
    {
        return QStringLiteral("Load error: ") + error;
    }
    QString customersReloadFailed() const override
    {
        return QStringLiteral("Customers did not load");
    }

    // Documents page and the server document preview
    QString documentsTitle() const override { return QStringLiteral("Documents"); }
    QString documentsChooseAnotherOrder() const override { return QStringLiteral("Choose another order"); }
    QString documentsSearchHint() const override { return QStringLiteral("Search orders by number..."); }
    QString documentsPickPrompt() const override { return QStringLiteral("Pick an order to work with its documents"); }
    QString documentsOrdersLoadError() const override { return QStringLiteral("Failed to load the orders list."); }
    QString documentsNoOrdersFound() const override { return QStringLiteral("No orders found"); }
    QString documentsNoOrdersAvailable() const override { return QStringLiteral("No orders available"); }
    QString documentsOrderDocuments() const override { return QStringLiteral("Order documents"); }
    QString documentsGenerate() const override { return QStringLiteral("Generate document"); }
    QString documentsOpenPreview() const override { return QStringLiteral("Open PDF preview"); }
    QString documentsSaved() const override { return QStringLiteral("Saved documents"); }
    QString documentsSavedLoadError() const override { return QStringLiteral("Failed to load saved documents."); }
    QString documentsNoSaved() const override { return QStringLiteral("No saved documents yet"); }
    QString documentsWithoutCustomer() const override { return QStringLiteral("Without customer"); }
    QString documentSave() const override { return QStringLiteral("Save document"); }
    QString documentSavedNotice() const override { return QStringLiteral("Document saved"); }
    // Contains a line break between the cause and the advice, as documentConnectionError does, so
    // the widget showing it needs room for more than one line.
    QString documentTimeout() const override { return QStringLiteral("Failed to load document: request timed out.\nPlease try again."); }
    QString documentAccessDenied() const override { return QStringLiteral("Access denied. Please sign in again."); }
    QString documentNotFound() const override { return QStringLiteral("No document found for this order."); }
    QString documentConnectionError() const override { return QStringLiteral("Failed to load document.\nCheck your server connection."); }
    QString documentsShownFirst(qint64 shown, qint64 total) const override
    {
        // Each arg() fills the lowest-numbered marker still left, so shown must come before total.
        // With 50 and 1200 the first call fills %1 and the second %2, giving "Showing the first 50
        // of 1200"; swapping the calls would swap the numbers.
        return QStringLiteral("Showing the first %1 of %2 — refine your search").arg(shown).arg(total);
    }
    QString documentsOrderTitle(const QString &number) const override
    {
        return QStringLiteral("Order ") + number;
    }
    // QR scanner
    QString scanQrTitle() const override { return QStringLiteral("Scan QR"); }
    QString scanQrHint() const override
    {
        return QStringLiteral("Point the camera at the order QR code");
    }
    // Worded apart from scanQrInvalid and scanQrOrderNotFound so the user can tell a code that was
    // not recognised from one that is invalid and from an order that cannot be opened.
    QString scanQrUnrecognised() const override
    {
        return QStringLiteral("Could not recognise the QR code");
    }
    QString scanQrInvalid() const override { return QStringLiteral("Invalid QR code"); }
    QString scanQrOrderNotFound() const override
    {
        return QStringLiteral("The order was not found or is unavailable");
    }
    // Sends the user to the device settings, whereas scanQrCameraFailed advises another try. The
    // two must not be swapped, because retrying does not grant a denied permission.
    QString scanQrPermissionDenied() const override
    {
        return QStringLiteral("No camera access. Allow it in the device settings.");
    }
    QString scanQrNotSupported() const override
    {
        return QStringLiteral("QR scanning is not supported on this device.");
    }
    QString scanQrCameraFailed() const override
    {
        return QStringLiteral("Could not start the camera. Please try again.");
    }
    QString scanQrBack() const override { return QStringLiteral("Back"); }
    // Payments page and the payment labels
    QString paymentsTitle() const override { return QStringLiteral("Payments"); }
    // The payments page has its own copies of "Refresh" and, further down, "Retry". Editing the
    // general refresh() or retry() leaves these as they are.
    QString paymentsRefresh() const override { return QStringLiteral("Refresh"); }
    QString paymentsAll() const override { return QStringLiteral("All"); }
    QString paymentsReceived() const override { return QStringLiteral("Received"); }
    QString paymentsPending() const override { return QStringLiteral("Pending"); }
    // The 100 is fixed in the sentence and has to match the number of payments the summary is
    // really computed from. A changed limit there must be carried over here.
    QString paymentsPartialNote() const override { return QStringLiteral("Partial summary: only the last 100 payments are included"); }
    QString paymentsSummaryNoPermission() const override { return QStringLiteral("No permission to view the summary"); }
    QString paymentsSummaryLoadError() const override { return QStringLiteral("Failed to load the summary"); }
    QString paymentsRetry() const override { return QStringLiteral("Retry"); }
    QString paymentsNoPermission() const override { return QStringLiteral("No permission to view payments"); }
    QString paymentsLoadError() const override { return QStringLiteral("Failed to load payments"); }
    QString paymentsEmpty() const override { return QStringLiteral("No payments"); }
    QString paymentsPreviousPage() const override { return QStringLiteral("Previous page"); }
    QString paymentsNextPage() const override { return QStringLiteral("Next page"); }
    // Works like customersPageLabel with the item total added: page 2, pages 5 and total 93 give
    // "Page 2 of 5 · 93 total".
    QString paymentsPageLabel(qint64 page, qint64 pages, qint64 total) const override
    {
        QString label = QStringLiteral("Page ") + QString::number(page);
        // One condition guards both the page count and the total, so when pages is below page the
        // total is dropped as well: page 1, pages 0, total 0 gives just "Page 1".
        if (pages >= page)
            label += QStringLiteral(" of ") + QString::number(pages) + QStringLiteral(" · ") + QString::number(total) + QStringLiteral(" total");
        return label;
    }
    // The three dots are added whatever the label holds, so "a1b2" becomes "Order: a1b2..." and an
    // empty label becomes "Order: ...". The method does no shortening itself; the caller passes
    // the part to be shown.
    QString paymentsOrderLabel(const QString &label) const override
    {
        return QStringLiteral("Order: ") + label + QStringLiteral("...");
    }
    // Compares against upper-case codes exactly, so "COMPLETED" gives "Paid" but "completed"
    // matches nothing. The codes are data and stay the same in each language; only the returned
    // words are translated.
    QString paymentStatusLabel(const QString &status) const override
    {
        if (status == u"COMPLETED")
            return QStringLiteral("Paid");
        if (status == u"PENDING")
            return QStringLiteral("Pending");
        if (status == u"FAILED")
            return QStringLiteral("Failed");
        if (status == u"REFUNDED")
            return QStringLiteral("Refunded");
        // A code without a wording is shown as it came, so a new status appears raw on screen and
        // not as a blank. An empty status yields an empty label.
        return status;
    }
    // Follows the same pattern as paymentStatusLabel: an exact match on the code, then the code
    // itself as the fallback. A new method needs a branch here and in the other language classes,
    // or the user sees its raw code.
    QString paymentMethodLabel(const QString &method) const override
    {
        if (method == u"CASH")
            return QStringLiteral("Cash");
        if (method == u"BANK_TRANSFER")
            return QStringLiteral("Bank transfer");
        if (method == u"CARD")
            return QStringLiteral("Card");
        if (method == u"ONLINE")
            return QStringLiteral("Online");
        if (method == u"INSTALLMENT")
            return QStringLiteral("Installment");
        return method;
    }

    // Order ERIP card
    QString eripCardTitle() const override { return QStringLiteral("ERIP invoice"); }
    // Ends in a colon and a space because the method takes no argument: the caller appends the
    // error text directly. Trimming the space would run the two together.
    QString eripLoadFailed() const override { return QStringLiteral("ERIP invoices failed to load: "); }
    QString eripRetry() const override { return QStringLiteral("Retry"); }
    QString eripNoInvoice() const override { return QStringLiteral("No ERIP invoice yet"); }
    // This and the three labels below it keep their trailing space for the same reason, as the
    // value is put straight after them.
    QString eripInvoiceNo() const override { return QStringLiteral("Invoice No. "); }
    QString eripAccountNo() const override { return QStringLiteral("Payment number: "); }
    QString eripAmount() const override { return QStringLiteral("Amount: "); }
    QString eripPayBy() const override { return QStringLiteral("Pay by: "); }
    QString eripIssue() const override { return QStringLiteral("Issue ERIP invoice"); }
    QString eripRefresh() const override { return QStringLiteral("Refresh status"); }
    QString eripShowQr() const override { return QStringLiteral("Show QR"); }
    QString eripCopyLink() const override { return QStringLiteral("Copy link"); }
    QString eripCancel() const override { return QStringLiteral("Cancel invoice"); }
    // Names the consequence for the customer, since after cancelling the account number can no
    // longer be used to pay. eripCancel is the label of the action itself.
    QString eripCancelQuestion() const override { return QStringLiteral("Cancel the ERIP invoice? The customer will no longer be able to pay it by account number."); }
    QString eripClose() const override { return QStringLiteral("Close"); }
    // Carries only the name of the payment system and no word for failure, so the text the caller
    // adds after it has to say what went wrong.
    QString eripFailed() const override { return QStringLiteral("ERIP: "); }
    QString eripLinkCopied() const override { return QStringLiteral("Invoice link copied"); }
    QString eripQrTitle() const override { return QStringLiteral("QR code for ERIP payment"); }
    QString eripQrFailed() const override { return QStringLiteral("Could not get the QR code: "); }

    QString mapTitle() const override { return QStringLiteral("Map (OSM)"); }
    QString mapNoPoints() const override { return QStringLiteral("No points with coordinates"); }
    QString mapOffline() const override { return QStringLiteral("Offline mode"); }
};

} // namespace lapidor
