/*
 * Checks how custom fields are read from and written to the backend, from the store itself up to
 * the lines printed on an order document. Tests register replies on a fake server, run a coroutine
 * to its end with runTask, and compare either the returned value or the requests the server
 * recorded. Server and container are rebuilt around every test function and data row, and a test
 * whose requests met no registered route fails in cleanup, so routes have to be in place before
 * the call that needs them. Expected failures are captured as exception pointers, which lets one
 * table of rows cover several operations.
 */
#include "core/async/clock.h"
#include "core/auth/auth_providers.h"
#include "core/config/backend_config_provider.h"
#include "core/network/backend_api_client_provider.h"
#include "core/network/backend_api_exception.h"
#include "core/storage/secure_storage_keys.h"
#include "core/storage/secure_storage_provider.h"
#include "features/custom_fields/data/backend_custom_fields_store.h"
#include "features/custom_fields/custom_fields_fixture.h"
#include "features/custom_fields/data/custom_fields_providers.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fixed_auth.h"
#include "support/run_task.h"

#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace tst_custom_fields_store {

namespace {

// The options are fixed to an empty list, so a test that needs choices adds them afterwards. An
// empty code is passed on as it stands; such a field is still read by the store but gets no line
// on a document.
Json definition(const char *id, const char *entity, const char *label, int sort,
    const char *code = "", const char *type = "text")
{
    return fieldDefinition(id, entity, label, sort, type, Json::array(), code);
}

// Flattens the lines to "label=value", so one comparison covers order, label and value. The
// sensitive flag is not part of the text and has to be checked separately.
QStringList labelsOf(const QList<DocCustomLine> &lines)
{
    QStringList result;
    for (const DocCustomLine &line : lines)
        result.append(line.label + u'=' + line.value);
    return result;
}

// The failure the task ends with, rethrown as a pointer for the test to inspect.
template <typename T> std::exception_ptr failureOf(QCoro::Task<T> task)
{
    try {
        // QCoro::Task can be moved but not copied, so the parameter has to be moved on.
        runTask(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    // Null means the task finished without throwing; it must not be handed to
    // std::rethrow_exception.
    return nullptr;
}

} // namespace

class TestCustomFieldsStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_server;
    // Declared after the server, so that it is destroyed first even when cleanup has not reset it.
    std::unique_ptr<ProviderContainer> m_container;

    // Needs the server, whose base URL the container's client uses. A second call within a test
    // swaps the session and keeps the server with its routes and recorded requests.
    void makeContainer(AuthState session)
    {
        m_container = customFieldsContainer(m_server->baseUrl(), std::move(session));
    }

    // Builds the store on the API client directly instead of reading customFieldsStoreProvider.
    // Tests of requests and replies thus do not depend on the provider's rule that a signed-out
    // session has no store.
    std::shared_ptr<CustomFieldsStore> store()
    {
        return std::make_shared<BackendCustomFieldsStore>(
            m_container->read(backendApiClientProvider));
    }

    // The order document's lines through the store the container gives.
    QList<DocCustomLine> docLines(const QString &customerId, const QString &orderId)
    {
        // The raw pointer stays valid for the whole task, because runTask returns the finished
        // result before anything can replace m_container.
        ProviderContainer *container = m_container.get();
        return runTask(
            loadDocCustomLines([container] { return container->read(customFieldsStoreProvider); },
                customerId, orderId));
    }

    // Two customer fields with codes, one order field with a code, one without.
    void serveDefinitions()
    {
        // The fields arrive in a different order from their sort numbers: Паспорт (2) is listed
        // before Город (1). A result that starts with Город therefore shows sorting and not the
        // order of arrival.
        Json passport = definition("pass", "customer", "Паспорт", 2, "passport");
        passport["sensitive"] = true;
        m_server->on(u"GET"_s, fieldsPath,
            FakeReply::json(
                Json::array({ definition("ord", "order", "Доставка", 1, "delivery", "date"),
                    passport, definition("city", "customer", "Город", 1, "city"),
                    definition("note", "order", "Заметка", 2) })));
    }

    // Takes whatever JSON it is given as "values", so a test can also pass a list there to get an
    // answer of the wrong shape.
    static FakeReply valuesReply(const Json &values)
    {
        return FakeReply::json(Json { { "values", values } });
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<FakeBackend>();
        m_server->requireBearerToken(u"A1"_s);
        makeContainer(signedInAs(u"ADMIN"_s));
    }

    void cleanup()
    {
        // Checked before the resets, while the server still has its list. The container then goes
        // before the server that its client points at.
        QVERIFY(m_server->unexpectedRequests().isEmpty());
        m_container.reset();
        m_server.reset();
    }

    void definitionsReadTolerantlyInServerOrder()
    {
        Json noId = definition("", "order", "Без id", 4);
        // The key itself is erased, as an absent id is a different input from an empty one. The
        // entry is still kept and reads as a field with an empty id.
        noId.erase("id");
        // Seven entries go in and three come out. 5 and "x" are not objects, "lead" belongs to an
        // entity other than customer and order, and "blank" has only spaces for a label. The rest
        // keep the server's order although their sort numbers run 9, 4, 1.
        m_server->on(u"GET"_s, fieldsPath,
            FakeReply::json(Json::array({ definition("b", "customer", "Второе", 9), 5, "x",
                definition("lead", "lead", "Чужое", 1), definition("blank", "customer", "  ", 1),
                noId, definition("a", "customer", "Первое", 1) })));
        const QList<CustomField> fields = runTask(store()->fields());
        QCOMPARE(fields.size(), 3);
        QCOMPARE(fields[0].id, u"b"_s);
        QCOMPARE(fields[1].id, QString());
        QCOMPARE(fields[1].label, u"Без id"_s);
        QCOMPARE(fields[2].id, u"a"_s);

        // A present key of the wrong type makes the whole answer unreadable.
        Json mistyped = definition("m", "customer", "Сорт", 1);
        mistyped["sort"] = "first";
        m_server->clearRoutes();
        m_server->on(u"GET"_s, fieldsPath, FakeReply::json(Json::array({ mistyped })));
        QVERIFY_THROWS_EXCEPTION(TypeError, runTask(store()->fields()));
    }

    void valuesAndLogOfOneRecord()
    {
        // Only the strings survive: "a" and "d" are read, while the number 5 and the null are left
        // out without failing the whole answer.
        m_server->on(u"GET"_s, valuesPath,
            valuesReply(Json { { "a", "1" }, { "b", 5 }, { "c", nullptr }, { "d", "Минск" } }));
        m_server->on(u"GET"_s, logPath,
            FakeReply::json(Json::array({
                Json { { "fieldId", "a" }, { "label", "Флаг" }, { "after", "1" }, { "by", "Анна" },
                    { "at", "2025-03-01T10:15:00.000Z" } },
                7,
                Json { { "fieldId", "d" }, { "before", "Брест" }, { "after", "Минск" } },
                Json { { "fieldId", "d" }, { "at", "вчера" } },
            })));
        // The id holds a slash and a space, so the query recorded below shows that both survive
        // the trip through the URL.
        const CustomValues values = runTask(store()->values(CustomFieldEntity::order, u"o/1 2"_s));
        QCOMPARE(values, (CustomValues { { u"a"_s, u"1"_s }, { u"d"_s, u"Минск"_s } }));
        const RecordedRequest request = m_server->requests(u"GET"_s, valuesPath).at(0);
        QCOMPARE(request.query,
            (QList<QPair<QString, QString>> {
                { u"entity"_s, u"order"_s }, { u"entityId"_s, u"o/1 2"_s } }));

        const QList<CustomValueChange> log
            = runTask(store()->log(CustomFieldEntity::customer, u"c-1"_s));
        // Four entries were sent and the bare 7 is dropped. An absent time and an unreadable one
        // ("вчера") both leave the entry in place without a time, and an absent "before" becomes
        // an empty string.
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].by, u"Анна"_s);
        QCOMPARE(log[0].at, std::optional(DateTime::utc(2025, 3, 1, 10, 15)));
        QCOMPARE(log[1].before, u"Брест"_s);
        QVERIFY(!log[1].at);
        QCOMPARE(log[2].before, QString());
        QVERIFY(!log[2].at);
        QCOMPARE(
            m_server->requests(u"GET"_s, logPath).at(0).queryValue(u"entity"_s), u"customer"_s);
        QCOMPARE(m_server->requests(u"GET"_s, logPath).at(0).queryValue(u"entityId"_s), u"c-1"_s);

        // No usable "values" member: no values.
        m_server->clearRoutes();
        // The two replies answer the two reads below in turn: first an object without "values",
        // then one whose "values" is a list. Both give an empty result and no exception.
        m_server->onSequence(u"GET"_s, valuesPath,
            { FakeReply::json(Json::object()), valuesReply(Json::array({ "a" })) });
        QVERIFY(runTask(store()->values(CustomFieldEntity::customer, u"c-1"_s)).isEmpty());
        QVERIFY(runTask(store()->values(CustomFieldEntity::customer, u"c-1"_s)).isEmpty());
    }

    void readFailuresPassThrough_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("fields 503")
            << fieldsPath << FakeReply::json(Json { { "message", "x" } }, 503) << 503;
        // An answer that arrives without an error but has the wrong shape is reported as status
        // 500, whereas a real error reply keeps its own status.
        QTest::newRow("fields not a list") << fieldsPath << FakeReply::json(Json::object()) << 500;
        QTest::newRow("values 403") << valuesPath << FakeReply::json(Json::object(), 403) << 403;
        QTest::newRow("values not an object")
            << valuesPath << FakeReply::json(Json::array()) << 500;
        // On a write a 409 turns into an ArgumentError; on a read it has to stay a
        // BackendApiException.
        QTest::newRow("log 409 stays a backend failure")
            << logPath << FakeReply::json(Json::object(), 409) << 409;
    }

    void readFailuresPassThrough()
    {
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(int, status);
        m_server->on(u"GET"_s, path, reply);
        const auto s = store();
        // Chooses the read that belongs to the row's path. The id and entity do not matter here,
        // since the route matches by path and answers with the row's reply.
        const std::exception_ptr failure = path == fieldsPath ? failureOf(s->fields())
            : path == valuesPath ? failureOf(s->values(CustomFieldEntity::customer, u"c"_s))
                                 : failureOf(s->log(CustomFieldEntity::customer, u"c"_s));
        try {
            std::rethrow_exception(failure);
        } catch (const BackendApiException &e) {
            QCOMPARE(e.statusCode(), status);
        } catch (...) {
            QFAIL("expected the client's failure unchanged");
        }
    }

    void writesSendThePartsBodies()
    {
        m_server->on(u"POST"_s, fieldsPath, FakeReply::json(Json { { "ok", true } }));
        // The id is part of the path, so the route is a pattern. How the id was escaped is checked
        // later against the recorded path.
        m_server->on(u"DELETE"_s, QRegularExpression(u"/api/custom-fields/fields/.+"_s),
            FakeReply::empty(204));
        m_server->on(u"POST"_s, valuesPath, FakeReply::json(Json { { "ok", true } }));

        // fromMap returns an optional, and dereferencing it needs a definition that can be read: a
        // known entity and a label that is not blank.
        CustomField field = *CustomField::fromMap(
            u"f-1"_s, definition("f-1", "order", "Камень", 3, "stone", "select"));
        field.options = { u"Гранит"_s, u"Мрамор"_s };
        runTask(store()->saveField(field));
        // The dumped text is compared, so the order of the keys counts as well, and so do the
        // flags that the definition left at their defaults.
        QCOMPARE(jsonDumpString(m_server->requests(u"POST"_s, fieldsPath).at(0).json()),
            uR"({"id":"f-1","entity":"order","label":"Камень","type":"select","options":["Гранит","Мрамор"],"sort":3,"active":true,"code":"stone","sensitive":false,"required":false})"_s);

        // The slash and the question mark must arrive as %2F and %3F. Sent as they are, the first
        // would split the id into two path segments and the second would start a query.
        runTask(store()->deleteField(u"f/1?x"_s));
        QCOMPARE(
            m_server->requests(u"DELETE"_s, u"/api/custom-fields/fields/f%2F1%3Fx"_s).size(), 1);

        // The whole map goes, values of inactive fields included, even without changes.
        const CustomValues values { { u"inactive"_s, u"старое"_s }, { u"f-1"_s, u"Гранит"_s } };
        runTask(store()->saveValues(CustomFieldEntity::customer, u"c-1"_s, values, {}));
        runTask(store()->saveValues(CustomFieldEntity::order, u"o-1"_s, values,
            { CustomValueChange { u"f-1"_s, u"Камень"_s, QString(), u"Гранит"_s, u"Анна Петрова"_s,
                DateTime::utc(2025, 1, 1) } }));
        const QList<RecordedRequest> saves = m_server->requests(u"POST"_s, valuesPath);
        QCOMPARE(saves.size(), 2);
        // The values come out ordered by key, "f-1" before "inactive", although the map above was
        // filled the other way round. Having no changes still sends an empty list.
        QCOMPARE(jsonDumpString(saves[0].json()),
            uR"({"entity":"customer","entityId":"c-1","values":{"f-1":"Гранит","inactive":"старое"},"changes":[]})"_s);
        // The change was built with a time of 1 January 2025, yet the body has no "at"; the name
        // in "by" is sent.
        QCOMPARE(jsonDumpString(saves[1].json()["changes"]),
            uR"([{"fieldId":"f-1","label":"Камень","before":"","after":"Гранит","by":"Анна Петрова"}])"_s);
    }

    void writeRejectionsBecomeArgumentErrors_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("message"); // empty: the backend failure passes unchanged
        // The server's own text is used when there is one, with the spaces around it trimmed.
        QTest::newRow("409 with the server's text") << FakeReply::json(
            Json { { "message", " Вариант «Гранит» уже выбран в карточках — его нельзя убрать " } },
            409) << u"Вариант «Гранит» уже выбран в карточках — его нельзя убрать"_s;
        // With no text in the reply, the status chooses a fixed message.
        QTest::newRow("403 without text")
            << FakeReply::empty(403) << u"Нет прав для этого действия."_s;
        // Several messages are joined with "; " into one.
        QTest::newRow("400 with a list") << FakeReply::json(
            Json { { "message", Json::array({ "label empty", "type unknown" }) } }, 400)
                                         << u"label empty; type unknown"_s;
        // A plain text body is not taken as the message: "conflict" is dropped and the fixed text
        // for 409 appears instead.
        QTest::newRow("409 plain text") << FakeReply::text("conflict", 409)
                                        << u"Данные изменены коллегой — обновите и повторите."_s;
        QTest::newRow("404 passes") << FakeReply::json(Json::object(), 404) << QString();
        QTest::newRow("500 passes")
            << FakeReply::json(Json { { "message", "boom" } }, 500) << QString();
    }

    void writeRejectionsBecomeArgumentErrors()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, message);
        // One route answers all three writes, whatever their method and path below custom-fields.
        m_server->on(u"*"_s, QRegularExpression(u"/api/custom-fields/.*"_s), reply);
        const auto s = store();
        CustomField field;
        field.id = u"f-1"_s;
        field.label = u"Поле"_s;
        const std::exception_ptr failures[] = {
            failureOf(s->saveField(field)),
            failureOf(s->deleteField(u"f-1"_s)),
            failureOf(s->saveValues(CustomFieldEntity::order, u"o-1"_s, {}, {})),
        };
        for (const std::exception_ptr &failure : failures) {
            try {
                std::rethrow_exception(failure);
            } catch (const ArgumentError &e) {
                // This also guards the rows that must pass unchanged: their message is empty, so a
                // failure wrongly turned into an ArgumentError with a text does not match.
                QCOMPARE(e.message(), message);
            } catch (const BackendApiException &e) {
                QVERIFY2(message.isEmpty(), "a refusal must arrive as an argument error");
                QCOMPARE(e.statusCode(), reply.status);
            }
        }
        // Three writes make three requests, so a refused write is not sent again.
        QCOMPARE(m_server->requestCount(), 3);
    }

    void signedOutNeedsNoRequest()
    {
        makeContainer(AuthState::cleared());
        // Signed out, the store provider gives null, and the providers that build on it answer
        // with empty results instead of failing.
        QVERIFY(!m_container->read(customFieldsStoreProvider));
        QVERIFY(runTask(m_container->read(customFieldsProvider.future())).isEmpty());
        const CustomRecordKey key { CustomFieldEntity::customer, u"c-1"_s };
        QVERIFY(runTask(m_container->read(customValuesProvider(key).future())).isEmpty());
        QVERIFY(runTask(m_container->read(customValuesLogProvider(key).future())).isEmpty());
        QVERIFY(docLines(u"c-1"_s, u"o-1"_s).isEmpty());
        // With no request made, the empty results above cannot have come from a reply.
        QCOMPARE(m_server->requestCount(), 0);
    }

    void providersReadThroughTheStore()
    {
        serveDefinitions();
        // Echoes the entity and id from the query as the only value, which makes the provider's
        // key visible in the result. The same id "o-7" is read for an order and a customer below
        // and must give two different answers.
        m_server->on(u"GET"_s, valuesPath, [](const RecordedRequest &request) {
            return valuesReply(Json { { "key",
                (request.queryValue(u"entity"_s).value_or(QString()) + u':'
                    + request.queryValue(u"entityId"_s).value_or(QString()))
                    .toStdString() } });
        });
        m_server->on(
            u"GET"_s, logPath, FakeReply::json(Json::array({ Json { { "fieldId", "x" } } })));
        QVERIFY(m_container->read(customFieldsStoreProvider));
        // The count includes Заметка, the field without a code; leaving such fields out is up to
        // the document lines, not this provider.
        QCOMPARE(runTask(m_container->read(customFieldsProvider.future())).size(), 4);
        const CustomValues order = runTask(m_container->read(
            customValuesProvider(CustomRecordKey { CustomFieldEntity::order, u"o-7"_s }).future()));
        QCOMPARE(order.value(u"key"_s), u"order:o-7"_s);
        const CustomValues customer = runTask(m_container->read(
            customValuesProvider(CustomRecordKey { CustomFieldEntity::customer, u"o-7"_s })
                .future()));
        QCOMPARE(customer.value(u"key"_s), u"customer:o-7"_s);
        QCOMPARE(runTask(m_container->read(customValuesLogProvider(
                             CustomRecordKey { CustomFieldEntity::order, u"o-7"_s })
                                               .future()))
                     .size(),
            1);
    }

    void documentLinesCustomerFirstThenOrder()
    {
        serveDefinitions();
        // The customer's answer also holds a value for "ord", which is an order field. It must not
        // reach the document: Доставка takes its value from the order's answer.
        m_server->on(u"GET"_s, valuesPath, [](const RecordedRequest &request) {
            if (request.queryValue(u"entity"_s) == u"customer"_s)
                return valuesReply(
                    Json { { "pass", "MP1234567" }, { "city", "Гомель" }, { "ord", "x" } });
            return valuesReply(Json { { "ord", "2025-06-01" }, { "note", "без кода" } });
        });
        const QList<DocCustomLine> lines = docLines(u"c-1"_s, u"o-1"_s);
        // Each group is ordered by its sort numbers, the customer's before the order's. Доставка
        // has the type "date", so 2025-06-01 is printed as 01.06.2025, and Заметка is left out for
        // want of a code even though it has a value.
        QCOMPARE(labelsOf(lines),
            (QStringList { u"Город=Гомель"_s, u"Паспорт=MP1234567"_s, u"Доставка=01.06.2025"_s }));
        QVERIFY(lines[1].sensitive);

        // Without a customer only the order is asked for.
        m_server->clearRequests();
        QCOMPARE(
            labelsOf(docLines(QString(), u"o-1"_s)), (QStringList { u"Доставка=01.06.2025"_s }));
        const QList<RecordedRequest> asked = m_server->requests(u"GET"_s, valuesPath);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].queryValue(u"entity"_s), u"order"_s);
    }

    void documentLinesEmptyOnAnyFailure_data()
    {
        QTest::addColumn<QList<FakeReply>>("valueReplies");
        QTest::addColumn<FakeReply>("fieldsReply");
        const FakeReply fields
            = FakeReply::json(Json::array({ definition("city", "customer", "Город", 1, "city") }));
        const FakeReply good = valuesReply(Json { { "city", "Гомель" } });
        // The sequence serves the customer's request first and the order's second, which puts the
        // failure on the order. The customer's value was read by then and is still not shown, so a
        // document gets the full set of lines or none.
        QTest::newRow("order values fail after the customer's")
            << QList<FakeReply> { good, FakeReply::json(Json::object(), 502) } << fields;
        QTest::newRow("order values unreadable")
            << QList<FakeReply> { good, FakeReply::text("{not json", 200, "application/json") }
            << fields;
        QTest::newRow("definitions refused")
            << QList<FakeReply> {} << FakeReply::json(Json { { "message", "нет" } }, 403);
        // Both value replies are good here; the number in "entity" alone makes the definitions
        // unreadable.
        QTest::newRow("definitions mistyped") << QList<FakeReply> { good,
            good } << FakeReply::json(Json::array({ Json { { "entity", 1 } } }));
    }

    void documentLinesEmptyOnAnyFailure()
    {
        QFETCH(QList<FakeReply>, valueReplies);
        QFETCH(FakeReply, fieldsReply);
        m_server->on(u"GET"_s, fieldsPath, fieldsReply);
        m_server->onSequence(u"GET"_s, valuesPath, valueReplies);
        // Qt Test fails a test when a message announced this way does not come, so the load has to
        // log its failure as well as return no lines.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^custom fields not read: "_s));
        QVERIFY(docLines(u"c-1"_s, u"o-1"_s).isEmpty());

        // A store that cannot even be made gives no lines either.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^custom fields not read: "_s));
        // The callback throws when the load asks it for the store. That exception has to end as a
        // warning and an empty list too, just like a failed request.
        QVERIFY(
            runTask(loadDocCustomLines(
                        []() -> std::shared_ptr<CustomFieldsStore> { throw StateError(u"нет"_s); },
                        u"c"_s, u"o"_s))
                .isEmpty());
    }
};

// The class is declared in a source file, so its moc output has to be included after it for the
// Q_OBJECT parts to be defined.
LAPIDOR_TEST_GUILESS_MAIN(TestCustomFieldsStore)
} // namespace tst_custom_fields_store
#include "tst_custom_fields_store.moc"
