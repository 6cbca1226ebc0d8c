/*
 * Shows the payroll page in several states, its rates dialog and the order manager cards. The page
 * reads its figures through an overridden loader, while rates, frozen margins and the approved
 * month come from an in-memory store. Unlike a builder that just queues a call, these show their
 * widgets and wait for the content while building, because they go on to click and expand parts of
 * it. They therefore need a running application whose events can be processed. The ids of workers
 * and managers tie the data to the widget names that are looked up.
 */
#pragma once

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/in_window_dialog.h"
#include "features/payroll/data/order_manager_providers.h"
#include "features/payroll/data/payroll_providers.h"
#include "features/payroll/domain/accruals.h"
#include "features/payroll/presentation/order_manager_card.h"
#include "features/payroll/presentation/payroll_rates_dialog.h"
#include "features/payroll/presentation/payroll_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"
#include "support/fixed_auth.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace lapidor::test {

// The payroll store of the pictures: rates and months as given, writes kept.
class GalleryPayrollStore final : public PayrollStore
{
public:
    // Replaced by saveRates, so a rate changed on the page is seen by the next read.
    PayrollRates storedRates;
    // The one approved month, or nullopt while none is approved; approve overwrites it.
    std::optional<PayrollMonth> month;
    QHash<QString, FrozenMargin> frozen;

    // Returns a copy, so a later save does not alter rates already handed out.
    QCoro::Task<PayrollRates> rates() override { co_return PayrollRates(storedRates); }
    QCoro::Task<void> saveRates(PayrollRates rates) override
    {
        storedRates = rates;
        co_return;
    }
    // Payments, managers and visits are empty here because the page's figures come from the
    // payrollLoaderProvider override in galleryPayroll.
    QCoro::Task<QList<PayrollPayment>> payments(DateTime, DateTime) override { co_return {}; }
    QCoro::Task<QHash<QString, PayrollManager>> managers(QStringList) override { co_return {}; }
    QCoro::Task<QList<PayrollVisit>> visits(DateTime, DateTime) override { co_return {}; }
    // Returns the whole map whatever ids are asked for, so callers can receive margins of orders
    // they did not name.
    QCoro::Task<QHash<QString, FrozenMargin>> frozenMargins(QStringList) override
    {
        co_return QHash<QString, FrozenMargin>(frozen);
    }
    // Freezing and refreezing succeed without touching frozen, so the margins stay as the builder
    // set them.
    QCoro::Task<void> freezeMargin(QString, std::optional<QString>, double) override { co_return; }
    QCoro::Task<void> refreezeMargin(QString, MarginRecompute) override { co_return; }
    // Answers only for the stored month: with 2026-03 stored, asking for 2026-02 gives nullopt.
    QCoro::Task<std::optional<PayrollMonth>> approved(QString ym) override
    {
        co_return month && month->ym == ym ? month : std::nullopt;
    }
    QCoro::Task<void> approve(PayrollMonth approved) override
    {
        month = approved;
        co_return;
    }
    // Gives no list at all, which the type keeps apart from an empty list.
    QCoro::Task<std::optional<QList<Accrual>>> lumAccruals(QString) override
    {
        co_return std::nullopt;
    }
};

// March 2026 of a small workshop: two managers on margin, a surveyor, an engraver on piece
// rates with a sign without price, an installation crew of two; one payment without manager.
inline PayrollSources galleryPayrollSources()
{
    PayrollSources sources;
    // The fourth value is the order's label, built from the day although it looks like a month:
    // day 3 gives 2026-03, day 9 gives 2026-09. The tasks below repeat these labels for o1 and o2,
    // so changing a day means changing them too.
    const auto pay = [&](const char *id, const char *order, double amount, int day) {
        sources.payments.append({ amount, QString::fromLatin1(id), QString::fromLatin1(order),
            QStringLiteral("2026-0") + QString::number(day), DateTime::local(2026, 3, day, 11),
            std::nullopt });
    };
    pay("p1", "o1", 1850, 3);
    pay("p2", "o2", 4200, 9);
    pay("p3", "o3", 900, 12);
    pay("p4", "o4", 640, 14);
    // Order o4 is left out on purpose of the picture: it is the payment without a manager. Orders
    // o2 and o3 share the manager m2.
    sources.managers.insert(QStringLiteral("o1"),
        { QStringLiteral("m1"), QStringLiteral("Ольга Вишневецкая-Залесская") });
    sources.managers.insert(
        QStringLiteral("o2"), { QStringLiteral("m2"), QStringLiteral("Пётр Иванов") });
    sources.managers.insert(
        QStringLiteral("o3"), { QStringLiteral("m2"), QStringLiteral("Пётр Иванов") });
    // Order o3 has a manager but no margin share, so both kinds of order occur under m2.
    sources.marginShares.insert(QStringLiteral("o1"), 0.368);
    sources.marginShares.insert(QStringLiteral("o2"), 0.41);
    sources.visits.append({ DateTime::local(2026, 3, 5, 10), QStringLiteral("v1"),
        QStringLiteral("Олег Сидоренко") });
    sources.visits.append({ DateTime::local(2026, 3, 11, 15), QStringLiteral("v2"),
        QStringLiteral("Олег Сидоренко") });
    sources.tasks.append({ QStringLiteral("w1"), QStringLiteral("Геннадий"),
        DateTime::local(2026, 3, 10, 16), QStringLiteral("t1"), QStringLiteral("o2"),
        QStringLiteral("2026-09"), QStringLiteral("ENGRAVING") });
    // Both installers work on o1 at the same time but need separate task ids, t2-w2 and t2-w3. The
    // string_view makes the comparison one of text, not of pointers.
    for (const char *installer : { "w2", "w3" })
        sources.tasks.append({ QString::fromLatin1(installer),
            installer == std::string_view("w2") ? QStringLiteral("Андрей")
                                                : QStringLiteral("Виктор"),
            DateTime::local(2026, 3, 20, 13),
            QStringLiteral("t2-") + QString::fromLatin1(installer), QStringLiteral("o1"),
            QStringLiteral("2026-03"), QStringLiteral("INSTALLATION") });
    // Belongs to o2, the order of the engraving task of w1. At the rates of galleryPayrollRates
    // the portrait is priced at 60 and the letters at 42 × 1.5 = 63, while no price is set there
    // for the one element.
    EngravingSigns signs;
    signs.engravingPortraits = QStringList { QStringLiteral("30×40") };
    signs.engravingLetters = 42;
    signs.engravingElements = 1;
    sources.engravingSigns.insert(QStringLiteral("o2"), signs);
    sources.engravingTotals.insert(QStringLiteral("o2"), 380);
    return sources;
}

inline PayrollRates galleryPayrollRates()
{
    PayrollRates rates;
    rates.managerPercent = 5;
    rates.managerBase = ManagerBase::margin;
    rates.surveyorPerVisit = 40;
    rates.installerPerJob = 120;
    // The size is a text key and must match the entry in engravingPortraits exactly, including the
    // × sign.
    rates.engraverPiece.portraitBySize.set(QStringLiteral("30×40"), 60);
    rates.engraverPiece.perLetter = 1.5;
    // Has to name the worker of the engraving task; the same id is part of the widget names
    // payroll-w1 and piece-w1.
    rates.pieceEngravers = QStringList { QStringLiteral("w1") };
    return rates;
}

// The page on 15 March 2026: "open" with the engraver's row opened, "approved", "failed",
// "reload-failed" (read once, then again offline after a rates change), and "long", a sheet of
// twenty rows, longer than the window.
inline std::unique_ptr<QWidget> galleryPayroll(const QString &state)
{
    auto store = std::make_shared<GalleryPayrollStore>();
    store->storedRates = galleryPayrollRates();
    // Dates and shares repeat those of the first payments and marginShares in
    // galleryPayrollSources, 0.368 for o1 and 0.41 for o2; keep them in step.
    store->frozen.insert(QStringLiteral("o1"),
        FrozenMargin { DateTime::local(2026, 3, 3, 11), std::nullopt, 0.368 });
    store->frozen.insert(
        QStringLiteral("o2"), FrozenMargin { DateTime::local(2026, 3, 9, 11), std::nullopt, 0.41 });
    // The approved sheet is computed from the same sources and rates as the open one, so the two
    // pictures show the same month.
    if (state == u"approved")
        store->month = PayrollMonth { QStringLiteral("2026-03"),
            computeAccruals(galleryPayrollSources(), store->storedRates, QStringLiteral("2026-03")),
            QStringLiteral("Анна Петрова") };
    const bool failing = state == u"failed";
    // The reads that go through before all fail.
    const auto reads = std::make_shared<int>(state == u"reload-failed" ? 1 : -1);
    PayrollSources sources = galleryPayrollSources();
    if (state == u"long") {
        // Fourteen managers with one order each join the six people of the base data, which makes
        // twenty. Amounts run from 500 to 630, labels from 2026-100 to 2026-113 and days from 1 to
        // 14 March, all before the clock's date.
        for (int i = 0; i < 14; ++i) {
            const QString order = QStringLiteral("x%1").arg(i);
            sources.payments.append({ 500.0 + 10 * i, QStringLiteral("px%1").arg(i), order,
                QStringLiteral("2026-1%1").arg(i, 2, 10, QLatin1Char('0')),
                DateTime::local(2026, 3, 1 + i, 11), std::nullopt });
            sources.managers.insert(order,
                { QStringLiteral("mx%1").arg(i), QStringLiteral("Менеджер %1").arg(i + 1) });
            sources.marginShares.insert(order, 0.4);
        }
    }
    const auto clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 15, 12));
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        authProvider.overrideWith(
            [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
        payrollStoreProvider.overrideWithValue(std::shared_ptr<PayrollStore>(store)),
        payrollLoaderProvider.overrideWithValue(
            PayrollLoader(
                [failing, sources, reads](
                    DateTime, DateTime, bool) -> QCoro::Task<PayrollSources> {
                    // A count of -1 switches the counting off, as the >= 0 test fails before the
                    // decrement. Starting from 1, the first read finds 1, passes and leaves 0; the
                    // second finds 0 and throws. The count sits behind a shared pointer so that
                    // copies of the loader use the same one.
                    if (failing || (*reads >= 0 && (*reads)-- == 0))
                        throw NetworkException(
                            NetworkException::Kind::Socket, QStringLiteral("Connection refused"));
                    // Hands out a copy, because the loader can be called again and needs its
                    // captured sources intact.
                    co_return PayrollSources(sources);
                })),
    });
    auto *screen = new PayrollScreen(*host->container);
    host->hold(screen);
    host->resize(1000, 900);
    host->show();
    // Either widget ends the wait: the row of manager m1 after a successful read, or the retry
    // widget after a failed one.
    waitUntil(
        [screen] {
            return screen->findChild<QWidget *>(QStringLiteral("payroll-m1"))
                || screen->findChild<QWidget *>(QStringLiteral("payroll-retry"));
        },
        2000);
    if (state == u"reload-failed") {
        // Гена's piece rates off: a write, then the month read again.
        if (auto *engraver = screen->findChild<ExpansionCard *>(QStringLiteral("payroll-w1")))
            engraver->setExpanded(true);
        // The click goes through the page's own handling, so the write and the reload happen as
        // they would for a user.
        if (auto *piece = screen->findChild<QAbstractButton *>(QStringLiteral("piece-w1")))
            piece->click();
        waitUntil(
            [screen] {
                auto *banner
                    = screen->findChild<QWidget *>(QStringLiteral("payroll-reload-failed"));
                // Finding the banner is not enough, since it may exist while hidden.
                return banner && !banner->isHidden();
            },
            2000);
    }
    // Also closes the row that the reload-failed steps opened, so it ends up expanded in the open
    // state alone. The card is missing when the load failed, hence the check.
    if (auto *engraver = screen->findChild<ExpansionCard *>(QStringLiteral("payroll-w1")))
        engraver->setExpanded(state == u"open");
    QCoreApplication::processEvents();
    return host;
}

// The rates dialog over the page after a save with a line it could not read.
inline std::unique_ptr<QWidget> galleryPayrollRatesDialog()
{
    // The open state has already waited for its content, so the screen is there to be found.
    std::unique_ptr<QWidget> host = galleryPayroll(QStringLiteral("open"));
    auto *screen = host->findChild<PayrollScreen *>();
    // Launched detached because ask finishes with the dialog's answer, and the dialog has to stay
    // open for the picture.
    launchDetached(PayrollRatesDialog::ask(screen, galleryPayrollRates()),
        QStringLiteral("gallery payroll rates"));
    // Lets the dialog appear before it is searched for.
    QCoreApplication::processEvents();
    if (auto *dialog = host->findChild<PayrollRatesDialog *>()) {
        // The first two lines have the form size = price; the third has no equals sign and is the
        // one that cannot be read.
        dialog->findChild<QPlainTextEdit *>(QStringLiteral("rate-piece-portraits"))
            ->setPlainText(QStringLiteral("30×40 = 60\n40×60 = 90\nовал 50"));
        // The button is found by its visible text, so a changed label would leave the save
        // unclicked without any error.
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == u"Сохранить")
                button->click();
    }
    QCoreApplication::processEvents();
    return host;
}

// The order manager store of the pictures: one answer for every order.
class GalleryOrderManagerStore final : public OrderManagerStore
{
public:
    explicit GalleryOrderManagerStore(std::optional<OrderManager> manager)
        : m_manager(std::move(manager))
    { }
    QCoro::Task<std::optional<OrderManager>> of(QString) override
    {
        co_return std::optional<OrderManager>(m_manager);
    }
    // Accepts the assignment and drops it, so of() goes on giving the manager set at construction.
    QCoro::Task<void> assign(QString, OrderManagerPerson, OrderManagerPerson) override
    {
        co_return;
    }

private:
    std::optional<OrderManager> m_manager;
};

// The card alone, for an owner: no manager, the lead's, an assigned one.
inline std::unique_ptr<QWidget> galleryOrderManagerCards()
{
    // A plain widget holds the cards, because each needs a host of its own: the store is
    // overridden per container and gives one answer for every order.
    auto host = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(host.get());
    const QList<std::optional<OrderManager>> managers {
        std::nullopt,
        OrderManager { QStringLiteral("u-2"), QStringLiteral("Пётр Иванов"),
            OrderManagerSource::lead, QString(), std::nullopt },
        OrderManager { QStringLiteral("u-3"), QStringLiteral("Ольга Вишневецкая-Залесская"),
            OrderManagerSource::assigned, QStringLiteral("Анна Петрова"),
            DateTime::utc(2026, 3, 2, 9, 30) },
    };
    for (const std::optional<OrderManager> &manager : managers) {
        auto *cardHost = new GalleryHost(std::vector<Override> {
            authProvider.overrideWith(
                [] { return std::make_shared<FixedAuth>(signedInAs(QStringLiteral("ADMIN"))); }),
            orderManagerStoreProvider.overrideWithValue(std::shared_ptr<OrderManagerStore>(
                std::make_shared<GalleryOrderManagerStore>(manager))),
        });
        cardHost->hold(new OrderManagerCard(*cardHost->container, QStringLiteral("o-1")));
        // The column is host's layout, so this makes host the owner of the card's host.
        column->addWidget(cardHost);
    }
    column->addStretch(1);
    host->resize(800, 600);
    host->show();
    // The lambda needs a copyable pointer; host itself stays the owner.
    QWidget *shown = host.get();
    waitUntil(
        [shown] {
            // The number must follow the length of the managers list above.
            return shown->findChildren<QWidget *>(QStringLiteral("order-manager")).size() == 3;
        },
        2000);
    return host;
}

// The state names are compared as plain text in galleryPayroll. An unknown one raises no error
// there and gives the ordinary page with the engraver's row closed.
inline QList<GalleryScreen> payrollGalleryScreens()
{
    return {
        { QStringLiteral("payroll-open"), [] { return galleryPayroll(QStringLiteral("open")); } },
        { QStringLiteral("payroll-approved"),
            [] { return galleryPayroll(QStringLiteral("approved")); } },
        { QStringLiteral("payroll-failed"),
            [] { return galleryPayroll(QStringLiteral("failed")); } },
        { QStringLiteral("payroll-reload-failed"),
            [] { return galleryPayroll(QStringLiteral("reload-failed")); } },
        { QStringLiteral("payroll-long"), [] { return galleryPayroll(QStringLiteral("long")); } },
        { QStringLiteral("payroll-rates-dialog"), galleryPayrollRatesDialog },
        { QStringLiteral("order-manager-cards"), galleryOrderManagerCards },
    };
}

} // namespace lapidor::test
