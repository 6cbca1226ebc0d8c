/*
 * Supplies the Dutch wording for the same set of texts as the English class, through overrides of
 * S, so switching language means using another object and no change in the callers. It keeps no
 * state of its own: results depend only on the arguments, and no call prepares another. Russian
 * stands in at two places, the prefix in errorText and the text of passwordTooShort. Code mapping,
 * page counts and placeholder order follow the same logic as in English, so a change to that logic
 * has to be made in both classes.
 */
#pragma once

#include "l10n/s.h"

namespace lapidor {

// Dutch texts. Where the Dutch form was never written, the Russian one stands in.
class SNl final : public S
{
public:
    // Literals here hold Dutch accents, typographic quotes and some Cyrillic. QStringLiteral turns
    // them into UTF-16 when compiling, so the source must be saved and read as UTF-8 or those
    // letters come out garbled.
    QString name() const override { return QStringLiteral("Naam"); }
    QString cancel() const override { return QStringLiteral("Annuleren"); }
    QString retry() const override { return QStringLiteral("Opnieuw proberen"); }
    QString refresh() const override { return QStringLiteral("Vernieuwen"); }
    QString requiredField() const override { return QStringLiteral("Verplicht veld"); }
    QString emailLabel() const override { return QStringLiteral("E-mail"); }
    QString passwordLabel() const override { return QStringLiteral("Wachtwoord"); }
    QString genericUserName() const override { return QStringLiteral("Gebruiker"); }
    // Puts the Russian prefix before an error that is passed through untranslated. deceasedError
    // has its own literal, "Fout: ", so editing one of the two prefixes does not affect the other.
    QString errorText(const QString &error) const override
    {
        return QStringLiteral("Ошибка: ") + error;
    }
    QString tenantMissingNotice() const override
    {
        // The compiler joins the two pieces directly. The space after "te" at the end of the first
        // piece is needed, or the sentence would read "teloggen".
        return QStringLiteral("Kan uw organisatie (tenant) niet bepalen. Probeer uit en weer in te "
                              "loggen — mogelijk is uw sessie verlopen.");
    }
    QString navHome() const override { return QStringLiteral("Home"); }
    QString navCatalog() const override { return QStringLiteral("Catalogus"); }
    // Broken over two lines by the text itself, and with a verb, "samenstellen". The tile uses the
    // one-word noun "Monumentsamensteller", so the two cannot be swapped where only one line fits.
    QString navConfigurator() const override { return QStringLiteral("Monument\nsamenstellen"); }
    // The navigation label and the tile are separate methods and may differ: this one reads
    // "Orders", tileOrders reads "Bestellingen". A search for one word finds only some of the
    // order texts.
    QString navOrders() const override { return QStringLiteral("Orders"); }
    QString navSettings() const override { return QStringLiteral("Instellingen"); }
    QString pageNotFoundTitle() const override { return QStringLiteral("Pagina niet gevonden"); }
    QString pageNotFoundMessage() const override
    {
        return QStringLiteral("De pagina kan niet worden geopend: er ontbreekt een verplichte "
                              "parameter in het adres.");
    }
    QString goToHome() const override { return QStringLiteral("Naar startpagina"); }
    QString loginSubtitle() const override { return QStringLiteral("Inloggen"); }
    QString signIn() const override { return QStringLiteral("Inloggen"); }
    QString invalidEmailFormat() const override { return QStringLiteral("Ongeldig e-mailformaat"); }
    // States the minimum of 6 characters, the same number as in the English text. The number is
    // part of the literal, so both must be edited together if the limit of the password check
    // changes.
    QString passwordTooShort() const override { return QStringLiteral("Минимум 6 символов"); }
    QString settingsTitle() const override { return QStringLiteral("Instellingen"); }
    QString organization() const override { return QStringLiteral("Organisatie"); }
    QString logout() const override { return QStringLiteral("Uitloggen"); }
    QString logoutConfirmTitle() const override { return QStringLiteral("Uitloggen"); }
    QString logoutConfirmMessage() const override
    {
        return QStringLiteral("Weet u zeker dat u wilt uitloggen?");
    }
    // Chooses between two complete sentences because Dutch changes several words at once:
    // "wijziging is", "die" and "gaat" become "wijzigingen zijn", "ze" and "gaan". Swapping only
    // the noun would leave the grammar wrong. A count of 0 takes the plural sentence.
    QString logoutUnsentChanges(int count) const override
    {
        // Only the plural literal has a %1 and only it receives arg(), because the call binds
        // tighter than the conditional operator. Count 4 gives "4 wijzigingen zijn nog niet";
        // count 1 returns the fixed sentence without any formatting.
        return count == 1
            ? QStringLiteral("1 wijziging is nog niet naar de server verzonden. Als die niet vóór "
                             "het uitloggen kan worden verzonden, gaat die verloren.")
            : QStringLiteral("%1 wijzigingen zijn nog niet naar de server verzonden. Als ze niet "
                             "vóór het uitloggen kunnen worden verzonden, gaan ze verloren.")
                  .arg(count);
    }
    // The prefix already says that logging out failed, so the error needs to hold only the cause:
    // "timeout" gives "Uitloggen mislukt: timeout".
    QString logoutError(const QString &error) const override
    {
        return QStringLiteral("Uitloggen mislukt: ") + error;
    }
    QString ordersFunnel() const override { return QStringLiteral("Bestellingen-trechter"); }
    QString auditLogTitle() const override { return QStringLiteral("Auditlogboek"); }
    QString auditEntityLabel() const override { return QStringLiteral("Entiteit"); }
    QString auditFromLabel() const override { return QStringLiteral("Van"); }
    QString auditToLabel() const override { return QStringLiteral("Tot"); }
    QString auditNoEvents() const override
    {
        return QStringLiteral("Geen gebeurtenissen gevonden");
    }
    QString auditNotRecorded() const override
    {
        return QStringLiteral("Het auditlogboek wordt nog niet bijgehouden: mutatiegebeurtenissen "
                              "worden niet vastgelegd");
    }
    QString tileOrders() const override { return QStringLiteral("Bestellingen"); }
    QString tileCatalog() const override { return QStringLiteral("Catalogus"); }
    // Translates the sense, a calendar for placing monuments, and not the word "scheduler".
    // tileInventory likewise reads "Magazijn".
    QString tileScheduler() const override { return QStringLiteral("Plaatsingskalender"); }
    QString tileCustomers() const override { return QStringLiteral("Klanten"); }
    QString tileTasks() const override { return QStringLiteral("Taken"); }
    QString tileInventory() const override { return QStringLiteral("Magazijn"); }
    QString tileAudit() const override { return QStringLiteral("Audit"); }
    QString tileAnalytics() const override { return QStringLiteral("Analytics"); }
    QString tilePayments() const override { return QStringLiteral("Betalingen"); }
    QString tileEpitaphs() const override { return QStringLiteral("Epitafen"); }
    QString tileServices() const override { return QStringLiteral("Diensten"); }
    QString tileBundles() const override { return QStringLiteral("Pakketten"); }
    QString tileFavorites() const override { return QStringLiteral("Favorieten"); }
    QString tileCalculator() const override { return QStringLiteral("Calculator"); }
    QString tileConfigurator() const override { return QStringLiteral("Monumentsamensteller"); }
    QString tileTemplates() const override { return QStringLiteral("Sjablonen"); }
    QString tileDocuments() const override { return QStringLiteral("Documenten"); }
    QString tileSettings() const override { return QStringLiteral("Instellingen"); }
    // Word order differs from English: the noun comes before the quoted title, so nothing but the
    // closing quote follows it. For “Klanten” the result is: Open sectie “Klanten”. This is why
    // the whole phrase is built per language and not from shared pieces.
    QString openSectionHint(const QString &title) const override
    {
        return QStringLiteral("Open sectie “") + title + QStringLiteral("”");
    }

    // Deceased detail screen
    QString deceasedTitle() const override { return QStringLiteral("Overledene"); }
    QString deceasedEdit() const override { return QStringLiteral("Bewerken"); }
    QString deceasedDelete() const override { return QStringLiteral("Verwijderen"); }
    // Uses the prefix "Laadfout: " for a failed load, while deceasedError uses the general "Fout:
    // ". The error text follows unchanged and may therefore be in another language than the
    // prefix.
    QString deceasedLoadError(const QString &error) const override
    {
        return QStringLiteral("Laadfout: ") + error;
    }
    QString deceasedBirthDate() const override { return QStringLiteral("Geboortedatum"); }
    QString deceasedDeathDate() const override { return QStringLiteral("Overlijdensdatum"); }
    QString deceasedBurialPlace() const override { return QStringLiteral("Begraafplaats"); }
    QString deceasedCemetery() const override { return QStringLiteral("Begraafplaats"); }
    QString deceasedSection() const override { return QStringLiteral("Vak"); }
    QString deceasedRow() const override { return QStringLiteral("Rij"); }
    // Reads as a grave number, which is narrower than the English "Plot". The value shown beside
    // it should make sense as a number or code.
    QString deceasedPlace() const override { return QStringLiteral("Grafnummer"); }
    QString deceasedDeleteTitle() const override { return QStringLiteral("Record verwijderen?"); }
    // "Definitief" tells the user that the record cannot be brought back, so the wording has to
    // change if deletion ever becomes reversible.
    QString deceasedDeleteText() const override
    {
        return QStringLiteral("Het overledenenrecord wordt definitief verwijderd.");
    }
    QString deceasedDeleted() const override { return QStringLiteral("Record verwijderd"); }
    QString deceasedError(const QString &error) const override
    {
        return QStringLiteral("Fout: ") + error;
    }
    // Customers list screen
    QString customersTitle() const override { return QStringLiteral("Klanten"); }
    QString customersSearchHint() const override { return QStringLiteral("Zoeken op naam of telefoon"); }
    QString customersClearSearch() const override { return QStringLiteral("Zoekopdracht wissen"); }
    QString customersEmpty() const override { return QStringLiteral("Geen klanten"); }
    QString customersAdd() const override { return QStringLiteral("Klant toevoegen"); }
    QString customersPreviousPage() const override { return QStringLiteral("Vorige pagina"); }
    QString customersNextPage() const override { return QStringLiteral("Volgende pagina"); }
    // Page 2 of 7 gives "Pagina 2 van 7". Both numbers are printed in plain digits without Dutch
    // thousands separators, because QString::number ignores the locale.
    QString customersPageLabel(qint64 page, qint64 pages) const override
    {
        QString label = QStringLiteral("Pagina ") + QString::number(page);
        // Guards against a count that contradicts the current page. With page 4 and pages 0 or 3
        // only "Pagina 4" is returned; equality is allowed so that the last page still reads
        // "Pagina 4 van 4".
        if (pages >= page)
            label += QStringLiteral(" van ") + QString::number(pages);
        return label;
    }
    QString customersNoPermission() const override
    {
        return QStringLiteral("Geen rechten om klanten te bekijken");
    }
    QString customersLoadError(const QString &error) const override
    {
        return QStringLiteral("Laadfout: ") + error;
    }
    QString customersReloadFailed() const override
    {
        return QStringLiteral("Klanten zijn niet geladen");
    }

    // Documents page and the server document preview
    QString documentsTitle() const override { return QStringLiteral("Documenten"); }
    QString documentsChooseAnotherOrder() const override { return QStringLiteral("Andere bestelling kiezen"); }
    QString documentsSearchHint() const override { return QStringLiteral("Bestellingen zoeken op nummer..."); }
    QString documentsPickPrompt() const override { return QStringLiteral("Kies een bestelling om documenten te beheren"); }
    QString documentsOrdersLoadError() const override { return QStringLiteral("Kan de bestellingenlijst niet laden."); }
    QString documentsNoOrdersFound() const override { return QStringLiteral("Geen bestellingen gevonden"); }
    QString documentsNoOrdersAvailable() const override { return QStringLiteral("Geen bestellingen beschikbaar"); }
    QString documentsOrderDocuments() const override { return QStringLiteral("Documenten van bestelling"); }
    QString documentsGenerate() const override { return QStringLiteral("Document genereren"); }
    QString documentsOpenPreview() const override { return QStringLiteral("PDF-voorbeeld openen"); }
    QString documentsSaved() const override { return QStringLiteral("Opgeslagen documenten"); }
    QString documentsSavedLoadError() const override { return QStringLiteral("Kan opgeslagen documenten niet laden."); }
    QString documentsNoSaved() const override { return QStringLiteral("Nog geen opgeslagen documenten"); }
    QString documentsWithoutCustomer() const override { return QStringLiteral("Zonder klant"); }
    QString documentSave() const override { return QStringLiteral("Document opslaan"); }
    QString documentSavedNotice() const override { return QStringLiteral("Document opgeslagen"); }
    // The break separates what happened from what to do. Code that shows this text on a single
    // line has to deal with the newline itself.
    QString documentTimeout() const override { return QStringLiteral("Kan document niet laden: time-out.\nProbeer het opnieuw."); }
    QString documentAccessDenied() const override { return QStringLiteral("Geen toegang. Log opnieuw in."); }
    QString documentNotFound() const override { return QStringLiteral("Geen document gevonden voor deze bestelling."); }
    QString documentConnectionError() const override { return QStringLiteral("Kan document niet laden.\nControleer uw serververbinding."); }
    QString documentsShownFirst(qint64 shown, qint64 total) const override
    {
        // The markers are filled in order, %1 by shown and %2 by total. For 50 and 1200 the text
        // starts "De eerste 50 van 1200". A translation may move the markers within the sentence,
        // but their numbers must keep this meaning.
        return QStringLiteral("De eerste %1 van %2 worden getoond — verfijn je zoekopdracht").arg(shown).arg(total);
    }
    // Puts the number after the word as it is given, so "1042" becomes "Bestelling 1042". An empty
    // number leaves the word with a trailing space, so the caller should have a number to pass.
    QString documentsOrderTitle(const QString &number) const override
    {
        return QStringLiteral("Bestelling ") + number;
    }
    // QR scanner
    QString scanQrTitle() const override { return QStringLiteral("QR scannen"); }
    QString scanQrHint() const override
    {
        return QStringLiteral("Richt de camera op de QR-code van de order");
    }
    // Says that the code could not be recognised, while scanQrInvalid calls the code itself
    // invalid. Keep that difference when rewording, since it tells the user whether another scan
    // may help.
    QString scanQrUnrecognised() const override
    {
        return QStringLiteral("De QR-code kon niet worden herkend");
    }
    QString scanQrInvalid() const override { return QStringLiteral("Ongeldige QR-code"); }
    QString scanQrOrderNotFound() const override
    {
        return QStringLiteral("De order is niet gevonden of niet beschikbaar");
    }
    // Asks the user to grant access in the device settings. scanQrCameraFailed, by contrast,
    // suggests trying again, which fits a camera that did not start.
    QString scanQrPermissionDenied() const override
    {
        return QStringLiteral("Geen toegang tot de camera. Sta toegang toe in de apparaatinstellingen.");
    }
    QString scanQrNotSupported() const override
    {
        return QStringLiteral("QR-scannen wordt op dit apparaat niet ondersteund.");
    }
    QString scanQrCameraFailed() const override
    {
        return QStringLiteral("De camera kon niet worden gestart. Probeer het opnieuw.");
    }
    QString scanQrBack() const override { return QStringLiteral("Terug"); }
    // Payments page and the payment labels
    QString paymentsTitle() const override { return QStringLiteral("Betalingen"); }
    // Equal to the general refresh() text at present but stored separately, so a new wording for
    // "Vernieuwen" has to be applied in both places if they are meant to stay alike.
    QString paymentsRefresh() const override { return QStringLiteral("Vernieuwen"); }
    QString paymentsAll() const override { return QStringLiteral("Alle"); }
    QString paymentsReceived() const override { return QStringLiteral("Ontvangen"); }
    QString paymentsPending() const override { return QStringLiteral("In afwachting"); }
    // Mentions the last 100 payments as a fixed number. It is not passed in, so it must be kept
    // equal to the limit used for the summary and to the English text.
    QString paymentsPartialNote() const override { return QStringLiteral("Gedeeltelijk overzicht: alleen de laatste 100 betalingen zijn meegeteld"); }
    QString paymentsSummaryNoPermission() const override { return QStringLiteral("Geen rechten om het overzicht te bekijken"); }
    QString paymentsSummaryLoadError() const override { return QStringLiteral("Overzicht laden mislukt"); }
    QString paymentsRetry() const override { return QStringLiteral("Opnieuw proberen"); }
    QString paymentsNoPermission() const override { return QStringLiteral("Geen rechten om betalingen te bekijken"); }
    QString paymentsLoadError() const override { return QStringLiteral("Betalingen laden mislukt"); }
    QString paymentsEmpty() const override { return QStringLiteral("Geen betalingen"); }
    QString paymentsPreviousPage() const override { return QStringLiteral("Vorige pagina"); }
    QString paymentsNextPage() const override { return QStringLiteral("Volgende pagina"); }
    // Page 2, pages 5 and total 93 give "Pagina 2 van 5 · 93 totaal". The arguments all have the
    // same type, so the compiler will not notice if a caller mixes up their order.
    QString paymentsPageLabel(qint64 page, qint64 pages, qint64 total) const override
    {
        QString label = QStringLiteral("Pagina ") + QString::number(page);
        // The total hangs on the same condition as the page count. When pages is 0 the label is
        // only the page number, even if total is above 0.
        if (pages >= page)
            label += QStringLiteral(" van ") + QString::number(pages) + QStringLiteral(" · ") + QString::number(total) + QStringLiteral(" totaal");
        return label;
    }
    // Appends the dots without looking at the length of the label, so a label that is already
    // complete gets them too. The caller decides how much of the order's label to pass.
    QString paymentsOrderLabel(const QString &label) const override
    {
        return QStringLiteral("Order: ") + label + QStringLiteral("...");
    }
    // Turns a status code into a Dutch word by trying the known codes one after another. The
    // comparison is case-sensitive and does not trim, so " PENDING" with a leading space is not
    // recognised and comes back unchanged.
    QString paymentStatusLabel(const QString &status) const override
    {
        if (status == u"COMPLETED")
            return QStringLiteral("Betaald");
        if (status == u"PENDING")
            return QStringLiteral("In afwachting");
        // The order of these tests does not matter, because the codes differ and a match returns
        // at once. A new code can be added at any point before the final return.
        if (status == u"FAILED")
            return QStringLiteral("Mislukt");
        if (status == u"REFUNDED")
            return QStringLiteral("Terugbetaald");
        // Returning the input keeps an unknown status visible. It also means that the caller
        // cannot tell from the result whether a translation was found.
        return status;
    }
    // Uses the same codes as the English class, so the two lists have to be extended together.
    // "INSTALLMENT" gives "Termijnbetaling", and a code missing from the list, such as "CHEQUE",
    // is shown as it is.
    QString paymentMethodLabel(const QString &method) const override
    {
        if (method == u"CASH")
            return QStringLiteral("Contant");
        if (method == u"BANK_TRANSFER")
            return QStringLiteral("Overboeking");
        if (method == u"CARD")
            return QStringLiteral("Kaart");
        if (method == u"ONLINE")
            return QStringLiteral("Online");
        if (method == u"INSTALLMENT")
            return QStringLiteral("Termijnbetaling");
        return method;
    }

    // Order ERIP card
    QString eripCardTitle() const override { return QStringLiteral("ERIP-factuur"); }
    // Ends in a colon and a space, ready for the error that the caller adds. The ERIP labels for
    // invoice number, payment number, amount and due date are prefixes of the same kind.
    QString eripLoadFailed() const override { return QStringLiteral("ERIP-facturen laden mislukt: "); }
    QString eripRetry() const override { return QStringLiteral("Opnieuw"); }
    QString eripNoInvoice() const override { return QStringLiteral("Nog geen ERIP-factuur"); }
    QString eripInvoiceNo() const override { return QStringLiteral("Factuur nr. "); }
    QString eripAccountNo() const override { return QStringLiteral("Betalingsnummer: "); }
    QString eripAmount() const override { return QStringLiteral("Bedrag: "); }
    // "Vóór" marks the date that follows as a time limit. The caller formats the date; nothing
    // here adapts it to Dutch.
    QString eripPayBy() const override { return QStringLiteral("Betalen vóór: "); }
    QString eripIssue() const override { return QStringLiteral("ERIP-factuur aanmaken"); }
    QString eripRefresh() const override { return QStringLiteral("Status vernieuwen"); }
    QString eripShowQr() const override { return QStringLiteral("Toon QR"); }
    QString eripCopyLink() const override { return QStringLiteral("Link kopiëren"); }
    QString eripCancel() const override { return QStringLiteral("Factuur annuleren"); }
    // A question that also warns that the customer can no longer pay with the account number, so
    // it belongs before the cancel action and not after it.
    QString eripCancelQuestion() const override { return QStringLiteral("ERIP-factuur annuleren? De klant kan deze niet meer betalen met het rekeningnummer."); }
    QString eripClose() const override { return QStringLiteral("Sluiten"); }
    // Identical to the English text, because it holds only a name and a separator. The message
    // appended by the caller has to explain the failure.
    QString eripFailed() const override { return QStringLiteral("ERIP: "); }
    QString eripLinkCopied() const override { return QStringLiteral("Link naar factuur gekopieerd"); }
    QString eripQrTitle() const override { return QStringLiteral("QR-code voor ERIP-betaling"); }
    // A prefix for the error that follows, used for the QR code only; a failure to load the
    // invoices has its own text in eripLoadFailed.
    QString eripQrFailed() const override { return QStringLiteral("QR-code ophalen mislukt: "); }

    QString mapTitle() const override { return QStringLiteral("Kaart (OSM)"); }
    QString mapNoPoints() const override { return QStringLiteral("Geen punten met coördinaten"); }
    QString mapOffline() const override { return QStringLiteral("Offlinemodus"); }
};

} // namespace lapidor
