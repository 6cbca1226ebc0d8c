/*
 * Drives the pages that show, edit and create a deceased person's record through the router, the
 * repository and an HTTP client, with a fake backend answering. serve() keeps the records in
 * m_records, so an edit or a deletion sent by a page changes what later reads return. A test
 * usually fills m_records or adds replies of its own, calls start() to build container, router and
 * view, then opens a page with openDetail() or openForm(), which wait for the load. The customer's
 * page lies at the bottom of the router's stack, so a size of 1 means that the tested page has
 * closed.
 */
#include "core/app/feature_entries.h"
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/router/app_screens.h"
#include "core/router/missing_route_param_screen.h"
#include "core/router/router_view.h"
#include "core/router/screen_registry.h"
#include "core/storage/secure_storage_keys.h"
#include "core/widgets/date_picker_dialog.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "features/customers/data/customers_backend_datasource.h"
#include "features/customers/data/customers_providers.h"
#include "features/customers/data/customers_repository_impl.h"
#include "features/customers/presentation/deceased_detail_screen.h"
#include "features/customers/presentation/deceased_form_screen.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/widget_helpers.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <mutex>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_deceased_screens {

namespace {

const QString token = u"token-1"_s;

// Lays the given fields over a record with the basic keys, so a caller names just what matters and
// can replace a default as well. The POST handler relies on this: customerId and fullName from the
// request win over the values set here.
Json deceasedJson(const QString &id, const Json &fields)
{
    Json record { { "id", id.toStdString() }, { "customerId", "c1" }, { "fullName", "Иванов Пётр Ильич" },
        { "createdAt", "2024-01-05T10:00:00Z" }, { "updatedAt", "2024-01-06T10:00:00Z" } };
    for (const auto &[key, value] : fields.items())
        record[key] = value;
    return record;
}

// What the fake visit picker saw and what it answers.
struct VisitPicks
{
    int calls = 0;
    std::optional<QString> phone;
    BurialPlace current;
    // Read when the picker is called; nullopt, the default, is a picker that brings back no place.
    std::optional<BurialPlace> answer;
};

// A free coroutine with parameters by value, so they live in its own frame and keep picks alive;
// the captures of a coroutine lambda would belong to the lambda object instead. Nothing is awaited
// in it, so it records the arguments and answers in one go.
QCoro::Task<std::optional<BurialPlace>> pickVisit(
    std::shared_ptr<VisitPicks> picks, std::optional<QString> phone, BurialPlace current)
{
    ++picks->calls;
    picks->phone = std::move(phone);
    picks->current = std::move(current);
    co_return picks->answer;
}

} // namespace

class TestDeceasedScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::shared_ptr<FakeClock> m_clock;
    std::unique_ptr<ProviderContainer> m_container;
    std::shared_ptr<AppRouter> m_router;
    std::unique_ptr<RouterView> m_view;
    std::shared_ptr<VisitPicks> m_picks;
    QMap<QString, Json> m_records; // the server's deceased persons, shared with its threads
    // Guards m_records against the handlers, which run on server threads. Tests fill the map
    // without it, but before start(), when there is no client yet that could send a request. A
    // test that changes records later has to take the lock.
    std::mutex m_lock;

    // Replies shared by the tests. A test can register its own reply for one record afterwards, as
    // the delete and retry tests do, and then relies on it being used in place of the pattern
    // here.
    void serve()
    {
        m_backend->on(u"GET"_s, QRegularExpression(u"^/api/customers/deceased/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_lock);
                // captures[0] is the id, the part of the path matched by the group. An id that
                // isn't in the map, for example after a deletion, gets a 404 with a message.
                return m_records.contains(r.captures[0])
                    ? FakeReply::json(m_records[r.captures[0]])
                    : FakeReply::json(Json { { "message", "Запись не найдена" } }, 404);
            });
        m_backend->on(u"PUT"_s, QRegularExpression(u"^/api/customers/deceased/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_lock);
                Json &stored = m_records[r.captures[0]];
                const Json changes = r.json();
                // Merges key by key: what the page doesn't send, such as the coordinates, keeps
                // its stored value, and a key sent as null is stored as null and not removed.
                for (const auto &[key, value] : changes.items())
                    stored[key] = value;
                return FakeReply::json(stored);
            });
        // Each created record gets the id d-new, so a second creation within one test would
        // replace the first.
        m_backend->on(u"POST"_s, u"/api/customers/deceased"_s, [this](const RecordedRequest &r) {
            const std::lock_guard lock(m_lock);
            Json created = deceasedJson(u"d-new"_s, r.json());
            m_records[u"d-new"_s] = created;
            return FakeReply::json(created);
        });
        m_backend->on(u"DELETE"_s, QRegularExpression(u"^/api/customers/deceased/([^/]+)$"_s),
            [this](const RecordedRequest &r) {
                const std::lock_guard lock(m_lock);
                // Removing an id that isn't there changes nothing and is answered with 204 as
                // well.
                m_records.remove(r.captures[0]);
                return FakeReply::empty(204);
            });
        // The phone is what fillFromVisit() expects the picker to be given. The visit in
        // applicationPickerFillsFromAVisit() carries the same number without spaces and hyphens.
        m_backend->on(u"GET"_s, u"/api/customers/c1"_s,
            FakeReply::json(Json { { "id", "c1" }, { "fullName", "Сидорова Анна" },
                { "phone", "+375 29 111-22-33" }, { "createdAt", "2024-01-05T10:00:00Z" },
                { "updatedAt", "2024-01-06T10:00:00Z" } }));
        // Returns the whole map without looking at customerId. deceasedJson() sets c1 unless told
        // otherwise, so the records do belong to this customer.
        m_backend->on(u"GET"_s, u"/api/customers/c1/deceased"_s, [this](const RecordedRequest &) {
            const std::lock_guard lock(m_lock);
            Json list = Json::array();
            for (const Json &record : m_records)
                list.push_back(record);
            return FakeReply::json(list);
        });
    }

    // applicationEntries: the program's own entries instead of the fake picker.
    void start(const QLocale &locale = QLocale(QLocale::Russian), bool withVisitPicker = false,
        bool applicationEntries = false)
    {
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        // One client serves both the repository and backendApiClientProvider, so code that takes
        // either way reaches the same backend with the same token store.
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        auto repository = std::make_shared<CustomersRepositoryImpl>(
            std::make_shared<CustomersBackendDatasource>(client), nullptr, true, m_clock);
        auto entries = std::make_shared<FeatureEntries>();
        m_picks = std::make_shared<VisitPicks>();
        // Without this the entry stays empty and the form has no button for filling from a visit,
        // which createWithANameOnly() checks. When applicationEntries is true, these entries are
        // not used at all, whatever withVisitPicker says.
        if (withVisitPicker) {
            entries->visitPlacePicker = [picks = m_picks](QWidget *, ProviderContainer &,
                                            std::optional<QString> phone, BurialPlace current) {
                return pickVisit(picks, std::move(phone), std::move(current));
            };
        }
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            authProvider.overrideWith(
                [] { return std::make_shared<FixedAuth>(signedInAs(u"ADMIN"_s)); }),
            backendApiClientProvider.overrideWithValue(client),
            customersRepositoryProvider.overrideWithValue(
                std::shared_ptr<CustomersRepository>(repository)),
            featureEntriesProvider.overrideWithValue(applicationEntries
                    ? defaultFeatureEntries()
                    : std::shared_ptr<const FeatureEntries>(entries)),
            localeProvider.overrideWith(
                [locale] { return std::make_shared<LocaleNotifier>(locale); }),
        });
        auto registry = std::make_shared<ScreenRegistry>();
        // Has to run before the bare customer-detail page is registered below, since that one is
        // to take the place of the program's own.
        registerAppScreens(*registry);
        // The customer's page is not under test: a bare page stands under ours.
        registry->registerScreen(u"customer-detail"_s, [](const PageContext &) {
            auto *page = new QWidget;
            page->setObjectName(u"customer-page"_s);
            return page;
        });
        m_router = std::make_shared<AppRouter>(*m_container, registry, u"/customers/c1"_s);
        m_view = std::make_unique<RouterView>(m_router);
        m_view->resize(900, 800);
        m_view->show();
        QCoreApplication::processEvents();
    }

    template <class Screen> Screen *open(const QString &location)
    {
        // A round of events after the push lets the view switch before currentPage() is read. If
        // the page is of another type than Screen, qFatal ends the run, so callers can use the
        // pointer without a check.
        m_router->push(location);
        QCoreApplication::processEvents();
        auto *screen = qobject_cast<Screen *>(m_view->currentPage());
        if (!screen)
            qFatal("the page did not open");
        return screen;
    }

    DeceasedDetailScreen *openDetail(const QString &id)
    {
        auto *screen = open<DeceasedDetailScreen>(u"/customers/deceased/"_s + id);
        // Waits for either outcome, the body or an error, so tests of a refused load can use this
        // helper too; the caller then checks which of the two it got.
        if (!waitUntil([screen] {
                return screen->findChild<QWidget *>(u"deceased-detail-body"_s) != nullptr
                    || screen->findChild<StateView *>()->state() == StateView::State::Error;
            }))
            qFatal("the record did not load");
        return screen;
    }

    DeceasedFormScreen *openForm(const QString &location)
    {
        auto *form = open<DeceasedFormScreen>(location);
        // The fields can be used once the scroll area is visible. Until then the form is still
        // loading, and a form that doesn't get there in time ends the run.
        if (!waitUntil([form] {
                auto *scroll = form->findChild<QWidget *>(u"deceased-form-scroll"_s);
                return scroll && scroll->isVisible();
            }))
            qFatal("the form did not load");
        return form;
    }

    QLineEdit *edit(QWidget *form, const QString &key) const
    {
        return requireChild<QLineEdit>(form, u"deceased-form-"_s + key);
    }

    void replaceText(QWidget *form, const QString &key, const QString &text)
    {
        retypeText(edit(form, key), text);
    }

    QCalendarWidget *openPicker(QWidget *form, const QString &key)
    {
        // A click on the date field opens its picker. The calendar is looked for in the whole view
        // and not in the form, and the result is null if none appears before the wait runs out.
        QTest::mouseClick(edit(form, key), Qt::LeftButton);
        QCalendarWidget *calendar = nullptr;
        waitUntil([&] { return (calendar = openDatePickerCalendar(m_view.get())) != nullptr; });
        return calendar;
    }

    void choose(QCalendarWidget *calendar, const QDate &day)
    {
        // Sets the day on the calendar instead of clicking a cell, then climbs through the parents
        // to the dialog around it, so that a button of this dialog is pressed and no other. The
        // button is found by its Russian text, so the test must have started in Russian.
        calendar->setSelectedDate(day);
        InWindowDialog *dialog = nullptr;
        for (QWidget *w = calendar->parentWidget(); w && !dialog; w = w->parentWidget())
            dialog = qobject_cast<InWindowDialog *>(w);
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            if (button->text() == u"Выбрать"_s)
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QCoreApplication::processEvents();
    }

    QString snackOn(const QWidget *host) const
    {
        // No notice gives an empty string, so a test can compare the result directly or poll it
        // until the expected text is there.
        SnackBar *bar = SnackBar::current(host);
        return bar ? bar->text() : QString();
    }

    int requestsTo(const QString &method, const QString &path) const
    {
        return int(m_backend->requests(method, path).size());
    }

    QDate today() const
    {
        // Taken from the fake clock, which the container also hands to the pages, so the expected
        // limits don't depend on the day the tests are run.
        const DateTime now = m_clock->now();
        return QDate(now.year(), now.month(), now.day());
    }

private Q_SLOTS:
    void init()
    {
        m_backend = std::make_unique<FakeBackend>();
        m_clock = std::make_shared<FakeClock>();
        {
            const std::lock_guard lock(m_lock);
            m_records.clear();
        }
        // Needs the new backend to register its replies on. start() is left to the test, which can
        // first add records and replies of its own.
        serve();
    }

    void cleanup()
    {
        // Taken down from the top: the view holds the router, the router was built on a reference
        // to the container, and the client in the container talks to the backend, which therefore
        // goes last.
        m_view.reset();
        m_router.reset();
        m_container.reset();
        m_backend.reset();
    }

    void detailTextsByLanguage_data()
    {
        // The date has the form day.month.year in the three languages, and only the words around
        // it change. The menu column lists its entries in the order edit, delete.
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("death");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("menu");
        QTest::newRow("ru") << QLocale(QLocale::Russian) << u"Усопший"_s << u"Дата смерти: 10.05.1940"_s
                            << u"Место захоронения"_s << QStringList { u"Редактировать"_s, u"Удалить"_s };
        QTest::newRow("nl") << QLocale(QLocale::Dutch) << u"Overledene"_s
                            << u"Overlijdensdatum: 10.05.1940"_s << u"Begraafplaats"_s
                            << QStringList { u"Bewerken"_s, u"Verwijderen"_s };
        QTest::newRow("en") << QLocale(QLocale::English) << u"Deceased"_s << u"Date of death: 10.05.1940"_s
                            << u"Place of burial"_s << QStringList { u"Edit"_s, u"Delete"_s };
    }

    // A death date only and a plot account number only: one date row, one burial row whose
    // label is Russian in every language.
    void detailTextsByLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, title);
        QFETCH(QString, death);
        QFETCH(QString, heading);
        QFETCH(QStringList, menu);
        m_records[u"d1"_s] = deceasedJson(u"d1"_s,
            Json { { "deathDate", "1940-05-10T00:00:00.000Z" }, { "plotAccountNumber", "77-Б" } });
        start(locale);
        DeceasedDetailScreen *screen = openDetail(u"d1"_s);

        QCOMPARE(screen->findChild<PageHeader *>()->title(), title);
        QVERIFY(!screen->findChild<QLabel *>(u"deceased-detail-birth"_s));
        QCOMPARE(requireChild<QLabel>(screen, u"deceased-detail-death"_s)->text(), death);
        QCOMPARE(requireChild<QLabel>(screen, u"deceased-detail-burial-heading"_s)->text(), heading);
        QCOMPARE(requireChild<QLabel>(screen, u"deceased-detail-plot-account"_s)->text(),
            u"Номер учёта участка: 77-Б"_s);
        const QWidget *burial = requireChild<QWidget>(screen, u"deceased-detail-burial"_s);
        // Comparing the full list shows that the absent cemetery, section, row and place leave no
        // rows behind, and that the heading stands outside this block.
        QCOMPARE(labelTexts(burial), QStringList { u"Номер учёта участка: 77-Б"_s });

        QTest::mouseClick(requireChild<QToolButton>(screen, u"deceased-detail-menu"_s), Qt::LeftButton);
        QStringList texts;
        // The menu's tiles are looked up in the view, not in the page that opened the menu, and
        // are collected in the order of the menu column.
        for (const QString &value : { u"edit"_s, u"delete"_s })
            texts << requireChild<ListTile>(m_view.get(), u"deceased-detail-menu-"_s + value)->title();
        QCOMPARE(texts, menu);
    }

    void detailShowsWhatIsKnown()
    {
        // The two records check opposite parts of the page: d1 has both dates and no named place,
        // d2 has a complete place and no dates.
        m_records[u"d1"_s] = deceasedJson(u"d1"_s,
            Json { { "birthDate", "1931-02-03T00:00:00.000" }, { "deathDate", "2001-11-30T00:00:00.000" },
                { "latitude", 53.9 }, { "longitude", 27.56 } });
        m_records[u"d2"_s] = deceasedJson(u"d2"_s,
            Json { { "cemetery", "Северное" }, { "section", "12" }, { "row", "4" }, { "place", "7" },
                { "plotAccountNumber", "A-9" } });
        start();
        DeceasedDetailScreen *first = openDetail(u"d1"_s);
        QCOMPARE(requireChild<QLabel>(first, u"deceased-detail-birth"_s)->text(), u"Дата рождения: 03.02.1931"_s);
        QCOMPARE(requireChild<QLabel>(first, u"deceased-detail-death"_s)->text(), u"Дата смерти: 30.11.2001"_s);
        // Coordinates alone make no burial block.
        QVERIFY(!first->findChild<QWidget *>(u"deceased-detail-burial"_s));
        QVERIFY(!first->findChild<QWidget *>(u"deceased-detail-burial-heading"_s));

        // Opened on top of the first page, which stays below it in the stack. openDetail() returns
        // the page in front, so the checks that follow don't hit the labels of d1.
        DeceasedDetailScreen *second = openDetail(u"d2"_s);
        QCOMPARE(labelTexts(requireChild<QWidget>(second, u"deceased-detail-burial"_s)),
            (QStringList { u"Кладбище: Северное"_s, u"Участок: 12"_s, u"Ряд: 4"_s, u"Место: 7"_s,
                u"Номер учёта участка: A-9"_s }));
        QVERIFY(!second->findChild<QLabel *>(u"deceased-detail-birth"_s));
    }

    // A failed load offers a retry and no menu; the retry reads anew, the error staying until then.
    void detailLoadErrorThenRetry()
    {
        auto gate = std::make_shared<FakeGate>();
        // The first read is refused and the second gets the record, but held at the gate, so the
        // state between the click on retry and the answer can be looked at.
        m_backend->onSequence(u"GET"_s, u"/api/customers/deceased/d1"_s,
            { FakeReply::json(Json { { "message", "Запись скрыта" } }, 409),
                FakeReply::json(deceasedJson(u"d1"_s, Json::object())).heldBy(gate) });
        start(QLocale(QLocale::English));
        DeceasedDetailScreen *screen = openDetail(u"d1"_s);
        auto *state = requireChild<StateView>(screen, u"deceased-detail-state"_s);
        QCOMPARE(state->state(), StateView::State::Error);
        QVERIFY2(state->title().startsWith(u"Load error: "_s), qPrintable(state->title()));
        QCOMPARE(state->retryButton()->text(), u"Retry"_s);
        // Asks whether the button would show if the page did, so the result reflects the page's
        // own choice and not the state of the window around it.
        QVERIFY(!requireChild<QToolButton>(screen, u"deceased-detail-menu"_s)->isVisibleTo(screen));

        QTest::mouseClick(state->retryButton(), Qt::LeftButton);
        // The error stays until the answer.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QCOMPARE(state->state(), StateView::State::Error);
        QVERIFY(state->isVisibleTo(screen));
        gate->open();
        QVERIFY(waitUntil([screen] { return screen->findChild<QWidget *>(u"deceased-detail-body"_s); }));
        QVERIFY(requireChild<QToolButton>(screen, u"deceased-detail-menu"_s)->isVisibleTo(screen));
    }

    // The dialog is busy while the server answers; then the page closes, the customer's lists
    // are read anew and the notice stays on the page underneath.
    void detailDeletes()
    {
        m_records[u"d1"_s] = deceasedJson(u"d1"_s, Json::object());
        auto gate = std::make_shared<FakeGate>();
        // Answers in place of the handler from serve(), so the record stays in m_records after the
        // deletion. That does no harm here: the test counts the list reads and doesn't look at
        // what they return.
        m_backend->on(u"DELETE"_s, u"/api/customers/deceased/d1"_s, FakeReply::empty(204).heldBy(gate));
        start();
        // The customer's page would watch the list.
        ProviderSubscription list = m_container->listen(deceasedByCustomerProvider(u"c1"_s),
            [](const AsyncValue<QList<Deceased>> *, const AsyncValue<QList<Deceased>> &) { }, true);
        // A request has to be in before listReads is taken, or the first read of the list could
        // pass for the one that the deletion must cause. The subscription lives to the end of the
        // test, so the list is still being watched at that point.
        QVERIFY(m_backend->waitForRequests(1));
        DeceasedDetailScreen *screen = openDetail(u"d1"_s);
        const int listReads = requestsTo(u"GET"_s, u"/api/customers/c1/deceased"_s);

        QTest::mouseClick(requireChild<QToolButton>(screen, u"deceased-detail-menu"_s), Qt::LeftButton);
        QTest::mouseClick(requireChild<QWidget>(m_view.get(), u"deceased-detail-menu-delete"_s), Qt::LeftButton);
        InWindowDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] {
            return (dialog = m_view->findChild<InWindowDialog *>(u"deceased-delete-dialog"_s)) != nullptr;
        }));
        QCOMPARE(dialog->title(), u"Удалить запись?"_s);
        QCOMPARE(dialog->text(), u"Запись об усопшем будет удалена безвозвратно."_s);
        auto *confirm = requireChild<QPushButton>(dialog, u"deceased-delete-confirm"_s);
        auto *cancel = requireChild<QPushButton>(dialog, u"deceased-delete-cancel"_s);
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));
        QVERIFY(dialog->isBusy());
        QVERIFY(!confirm->isEnabled());
        QVERIFY(!cancel->isEnabled());
        // A click while the dialog is busy must have no effect; the count of a single DELETE below
        // confirms it.
        QTest::mouseClick(confirm, Qt::LeftButton);

        gate->open();
        QVERIFY(waitUntil([this] { return m_router->stack().size() == 1; }));
        QCOMPARE(requestsTo(u"DELETE"_s, u"/api/customers/deceased/d1"_s), 1);
        QCOMPARE(snackOn(m_view.get()), u"Запись удалена"_s);
        QVERIFY(waitUntil([&] { return requestsTo(u"GET"_s, u"/api/customers/c1/deceased"_s) > listReads; }));
    }

    // A refused deletion closes the dialog and shows the reason as a notice, while the same page
    // stays in front at stack size 2. The dialog is opened by a direct call, as the way through
    // the menu is covered by detailDeletes().
    void detailDeleteFailureKeepsThePage()
    {
        m_records[u"d1"_s] = deceasedJson(u"d1"_s, Json::object());
        m_backend->on(u"DELETE"_s, u"/api/customers/deceased/d1"_s,
            FakeReply::json(Json { { "message", "Запись используется в заказе" } }, 409));
        start(QLocale(QLocale::Dutch));
        DeceasedDetailScreen *screen = openDetail(u"d1"_s);
        screen->showDeleteDialog();
        InWindowDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] {
            return (dialog = m_view->findChild<InWindowDialog *>(u"deceased-delete-dialog"_s)) != nullptr;
        }));
        QCOMPARE(dialog->title(), u"Record verwijderen?"_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"deceased-delete-confirm"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return snackOn(m_view.get()).startsWith(u"Fout: "_s); }));
        QVERIFY(!m_view->findChild<InWindowDialog *>(u"deceased-delete-dialog"_s));
        QCOMPARE(m_router->stack().size(), 2);
        QCOMPARE(m_view->currentPage(), screen);
    }

    // Today can't be written into the rows: QtTest runs this function before init() has made the
    // clock for the test. An invalid date marks the spot, and the test puts today() in its place.
    void pickerBounds_data()
    {
        QTest::addColumn<Json>("dates");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QDate>("first");
        QTest::addColumn<QDate>("last"); // invalid: today
        QTest::addColumn<QDate>("initial"); // invalid: today
        QTest::newRow("birth, none set") << Json::object() << u"birth-date"_s << QDate(1800, 1, 1) << QDate()
                                         << QDate(1950, 1, 1);
        // With no dates set the birth picker opens on 01.01.1950. Here that day lies after the
        // death on 10.05.1940, so the picker both ends and opens on the day of death.
        QTest::newRow("birth ends on the death date")
            << Json { { "deathDate", "1940-05-10T00:00:00.000" } } << u"birth-date"_s << QDate(1800, 1, 1)
            << QDate(1940, 5, 10) << QDate(1940, 5, 10);
        QTest::newRow("birth opens on itself")
            << Json { { "birthDate", "1931-02-03T00:00:00.000" }, { "deathDate", "2001-11-30T00:00:00.000" } }
            << u"birth-date"_s << QDate(1800, 1, 1) << QDate(2001, 11, 30) << QDate(1931, 2, 3);
        // The birth date replaces 1800 as the lower limit, here 03.03.1930, while the upper limit
        // and the opening day are still today.
        QTest::newRow("death from the birth date") << Json { { "birthDate", "1930-03-03T00:00:00.000" } }
                                                   << u"death-date"_s << QDate(1930, 3, 3) << QDate() << QDate();
        QTest::newRow("death, none set") << Json::object() << u"death-date"_s << QDate(1800, 1, 1) << QDate()
                                         << QDate();
    }

    // The pickers' bounds; cancelling one changes nothing, so back leaves without asking.
    void pickerBounds()
    {
        QFETCH(Json, dates);
        QFETCH(QString, field);
        QFETCH(QDate, first);
        QFETCH(QDate, last);
        QFETCH(QDate, initial);
        m_records[u"d1"_s] = deceasedJson(u"d1"_s, dates);
        start();
        DeceasedFormScreen *form = openForm(u"/customers/deceased/d1/edit"_s);
        QCalendarWidget *calendar = openPicker(form, field);
        QVERIFY(calendar);
        QCOMPARE(calendar->minimumDate(), first);
        QCOMPARE(calendar->maximumDate(), last.isValid() ? last : today());
        QCOMPARE(calendar->selectedDate(), initial.isValid() ? initial : today());

        // Searches the whole view by the Russian text; the visibility check passes over hidden
        // buttons with the same label.
        for (QPushButton *button : m_view->findChildren<QPushButton *>()) {
            if (button->text() == u"Отмена"_s && button->isVisible())
                QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(waitUntil([this] { return !openDatePickerCalendar(m_view.get()); }));
        QVERIFY(!form->isDirty());
        requireChild<QToolButton>(form, u"deceased-form-back"_s)->click();
        QVERIFY(waitUntil([this] { return m_router->stack().size() == 1; }));
    }

    // A new birth date makes the form dirty: back asks, "Остаться" stays, the second answer leaves.
    void leavingAsksAfterAChange()
    {
        m_records[u"d1"_s] = deceasedJson(u"d1"_s, Json::object());
        start();
        DeceasedFormScreen *form = openForm(u"/customers/deceased/d1/edit"_s);
        // The stored record has no birth date, so choosing one is a real change and not the same
        // value set again.
        choose(openPicker(form, u"birth-date"_s), QDate(1931, 2, 3));
        QCOMPARE(edit(form, u"birth-date"_s)->text(), u"03.02.1931"_s);
        QVERIFY(form->isDirty());

        auto *back = requireChild<QToolButton>(form, u"deceased-form-back"_s);
        back->click();
        InWindowDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] {
            return (dialog = m_view->findChild<InWindowDialog *>(u"deceased-form-leave-dialog"_s)) != nullptr;
        }));
        QCOMPARE(dialog->title(), u"Выйти без сохранения?"_s);
        QCOMPARE(dialog->text(), u"Изменения записи не сохранены — при выходе они будут потеряны."_s);
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"deceased-form-leave-stay"_s), Qt::LeftButton);
        // The dialog has to be gone before back is clicked again, otherwise the next lookup by
        // name could return the old one.
        QVERIFY(waitUntil([this] { return !m_view->findChild<InWindowDialog *>(u"deceased-form-leave-dialog"_s); }));
        QCOMPARE(m_router->stack().size(), 2);

        back->click();
        QVERIFY(waitUntil([&] {
            return (dialog = m_view->findChild<InWindowDialog *>(u"deceased-form-leave-dialog"_s)) != nullptr;
        }));
        QTest::mouseClick(requireChild<QPushButton>(dialog, u"deceased-form-leave-confirm"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_router->stack().size() == 1; }));
        QCOMPARE(requestsTo(u"PUT"_s, u"/api/customers/deceased/d1"_s), 0);
    }

    // Clearing the section sends it as null; all eight keys go, in order, and no coordinates.
    void editSendsEightKeysWithNulls()
    {
        m_records[u"d1"_s] = deceasedJson(u"d1"_s,
            Json { { "birthDate", "1931-02-03T00:00:00.000" }, { "cemetery", "Северное" },
                { "section", "12" }, { "latitude", 53.9 }, { "longitude", 27.56 } });
        start();
        DeceasedFormScreen *form = openForm(u"/customers/deceased/d1/edit"_s);
        QCOMPARE(requireChild<QPushButton>(form, u"deceased-form-submit"_s)->text(), u"Сохранить"_s);
        QCOMPARE(edit(form, u"section"_s)->text(), u"12"_s);
        // Two changes in one edit: the section goes from 12 to null, and the name loses the spaces
        // around it on its way to the server.
        replaceText(form, u"section"_s, QString());
        replaceText(form, u"full-name"_s, u"  Иванов Пётр  "_s);
        QTest::mouseClick(requireChild<QPushButton>(form, u"deceased-form-submit"_s), Qt::LeftButton);

        QVERIFY(waitUntil([this] { return m_router->stack().size() == 1; }));
        const QList<RecordedRequest> puts = m_backend->requests(u"PUT"_s, u"/api/customers/deceased/d1"_s);
        QCOMPARE(puts.size(), 1);
        const Json expected { { "fullName", "Иванов Пётр" }, { "birthDate", "1931-02-03T00:00:00.000" },
            { "deathDate", nullptr }, { "cemetery", "Северное" }, { "section", nullptr }, { "row", nullptr },
            { "place", nullptr }, { "plotAccountNumber", nullptr } };
        // Compares the dumped texts and not the objects, so the order of the keys counts as well.
        // deathDate, row, place and plotAccountNumber were not set in the record and are still
        // sent, as null.
        QCOMPARE(QString::fromStdString(puts.first().json().dump()), QString::fromStdString(expected.dump()));
        QCOMPARE(snackOn(m_view.get()), u"Запись обновлена"_s);
    }

    // A name of spaces is refused on submit; a name alone creates the record for the customer.
    void createWithANameOnly()
    {
        start();
        DeceasedFormScreen *form = openForm(u"/customers/c1/deceased/create"_s);
        QCOMPARE(form->findChild<PageHeader *>()->title(), u"Новая запись об усопшем"_s);
        auto *submit = requireChild<QPushButton>(form, u"deceased-form-submit"_s);
        QCOMPARE(submit->text(), u"Создать"_s);
        // Without the site visits feature there is nothing to fill from.
        QVERIFY(!form->findChild<QPushButton *>(u"deceased-form-from-visit"_s));

        replaceText(form, u"full-name"_s, u"   "_s);
        // Typing alone shows no error. The name is judged on submit, where three spaces count as
        // no name.
        QVERIFY(requireChild<QLabel>(form, u"deceased-form-full-name-error"_s)->isHidden());
        QTest::mouseClick(submit, Qt::LeftButton);
        QCOMPARE(requireChild<QLabel>(form, u"deceased-form-full-name-error"_s)->text(), u"Введите ФИО"_s);
        // The field in error takes the focus, and the line under the button says so.
        QVERIFY(edit(form, u"full-name"_s)->hasFocus());
        QCOMPARE(
            requireChild<QLabel>(form, u"deceased-form-summary"_s)->text(), u"Исправьте 1 поле"_s);
        QCOMPARE(requestsTo(u"POST"_s, u"/api/customers/deceased"_s), 0);

        replaceText(form, u"full-name"_s, u"Иванов Пётр Ильич"_s);
        // Return in the name field submits the form just as the button does, and with the earlier
        // error corrected the record is created.
        QTest::keyClick(edit(form, u"full-name"_s), Qt::Key_Return);
        QVERIFY(waitUntil([this] { return m_router->stack().size() == 1; }));
        const QList<RecordedRequest> posts = m_backend->requests(u"POST"_s, u"/api/customers/deceased"_s);
        QCOMPARE(posts.size(), 1);
        const Json body = posts.first().json();
        QCOMPARE(QString::fromStdString(body.at("customerId").get<std::string>()), u"c1"_s);
        QCOMPARE(QString::fromStdString(body.at("fullName").get<std::string>()), u"Иванов Пётр Ильич"_s);
        // Either way of sending no cemetery is accepted: the key left out or set to null.
        QVERIFY(!body.contains("cemetery") || body.at("cemetery").is_null());
        QCOMPARE(snackOn(m_view.get()), u"Запись добавлена"_s);
    }

    // The picker gets the customer's phone and the form's place; only what the visit recorded
    // replaces the fields, and the create-mode question follows.
    void fillFromVisit()
    {
        start(QLocale(QLocale::Russian), true);
        // Set after start(), which makes m_picks, and before the click, when the picker reads it.
        // The cemetery is the one value given, so of the form's three filled fields that one
        // changes while row 4 and place 7 stay.
        m_picks->answer = BurialPlace { u"Восточное"_s, std::nullopt, std::nullopt, std::nullopt, std::nullopt };
        DeceasedFormScreen *form = openForm(u"/customers/c1/deceased/create"_s);
        replaceText(form, u"cemetery"_s, u" Северное "_s);
        replaceText(form, u"row"_s, u"4"_s);
        replaceText(form, u"place"_s, u"7"_s);
        QTest::mouseClick(requireChild<QPushButton>(form, u"deceased-form-from-visit"_s), Qt::LeftButton);
        QVERIFY(waitUntil([this] { return m_picks->calls == 1; }));
        QCOMPARE(m_picks->phone, std::optional<QString>(u"+375 29 111-22-33"_s));
        // The picker is handed cleaned values: the spaces around the cemetery are cut, and the two
        // fields left untouched arrive as nullopt and not as empty strings.
        QCOMPARE(m_picks->current,
            (BurialPlace { u"Северное"_s, std::nullopt, u"4"_s, u"7"_s, std::nullopt }));
        QVERIFY(waitUntil([&] { return edit(form, u"cemetery"_s)->text() == u"Восточное"_s; }));
        QCOMPARE(edit(form, u"row"_s)->text(), u"4"_s);
        QCOMPARE(edit(form, u"place"_s)->text(), u"7"_s);
        QCOMPARE(edit(form, u"full-name"_s)->text(), QString());
        // Taking over a place fills in fields and saves nothing, so no record may have been
        // created at this point.
        QCOMPARE(requestsTo(u"POST"_s, u"/api/customers/deceased"_s), 0);

        // Escape leads to the question about leaving, as the back button does, because the filled
        // fields count as unsaved changes.
        QTest::keyClick(form, Qt::Key_Escape);
        InWindowDialog *dialog = nullptr;
        QVERIFY(waitUntil([&] {
            return (dialog = m_view->findChild<InWindowDialog *>(u"deceased-form-leave-dialog"_s)) != nullptr;
        }));
        QCOMPARE(dialog->text(),
            u"Данные записи (ФИО, даты, место захоронения) ещё не сохранены — при выходе их придётся "
            "вводить заново."_s);
    }

    // The program's own picker: the customer's done visit hands its place to the form.
    void applicationPickerFillsFromAVisit()
    {
        // A single visit with status DONE, whose burial has a cemetery and row 5 and leaves out
        // the other parts of the place. It is registered before start(), so it is there when the
        // picker asks for the visits.
        m_backend->on(u"GET"_s, u"/api/site-visits"_s,
            FakeReply::json(Json { { "items",
                Json::array({ Json { { "id", "V1" }, { "contactName", "Сидорова Анна" },
                    { "phone", "+375291112233" }, { "surveyor", "Олег" },
                    { "plannedAt", "2026-01-10T10:00:00.000" }, { "durationMin", 60 },
                    { "status", "DONE" }, { "statusLog", Json::array() },
                    { "burial", Json { { "cemetery", "Восточное" }, { "row", "5" } } } } }) } }));
        start(QLocale(QLocale::Russian), false, true);
        DeceasedFormScreen *form = openForm(u"/customers/c1/deceased/create"_s);
        QTest::mouseClick(
            requireChild<QPushButton>(form, u"deceased-form-from-visit"_s), Qt::LeftButton);
        // The rows appear when the visits have been read, so the tile is waited for. Its name ends
        // in the visit's id, V1; the row is clicked first and the choice is then applied with a
        // button.
        ListTile *row = nullptr;
        QVERIFY(
            waitUntil([&] { return (row = m_view->findChild<ListTile *>(u"place-visit-V1"_s)); }));
        QTest::mouseClick(row, Qt::LeftButton);
        QTest::mouseClick(
            requireChild<QPushButton>(m_view.get(), u"visit-place-apply"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return edit(form, u"cemetery"_s)->text() == u"Восточное"_s; }));
        QCOMPARE(edit(form, u"row"_s)->text(), u"5"_s);
        // A single read of the visits has to be enough from opening the picker to filling the
        // form.
        QCOMPARE(m_backend->requests(u"GET"_s, u"/api/site-visits"_s).size(), 1);
    }

    // An empty record id: an error page that asks the server nothing; a malformed id in the
    // address never reaches the form.
    void invalidId()
    {
        start();
        const int before = m_backend->requestCount();
        // Built directly and not through the router, so that the id can be empty. As a local
        // object it is destroyed before cleanup() resets the container and the router that were
        // passed to it.
        DeceasedFormScreen screen(*m_container, *m_router, QString(), std::nullopt);
        QCOMPARE(screen.findChild<PageHeader *>()->title(), u"Ошибка"_s);
        QCOMPARE(requireChild<QLabel>(&screen, u"deceased-form-invalid"_s)->text(),
            u"Некорректный идентификатор записи"_s);
        QVERIFY(!screen.findChild<QPushButton *>(u"deceased-form-submit"_s));
        // Lets a request that was queued during construction go out, so that it would be seen in
        // the count that follows.
        QCoreApplication::processEvents();
        QCOMPARE(m_backend->requestCount(), before);

        // %20 decodes to a space, which the route doesn't accept in an id, so the router shows the
        // page for a missing parameter and the form is not opened.
        m_router->push(u"/customers/deceased/bad%20id/edit"_s);
        QCoreApplication::processEvents();
        QVERIFY(qobject_cast<MissingRouteParamScreen *>(m_view->currentPage()));
    }
};

LAPIDOR_TEST_MAIN(TestDeceasedScreens)
} // namespace tst_deceased_screens
#include "tst_deceased_screens.moc"
