/*
 * Drives the catalog item form's editors for attributes, tags, components, photos and material
 * norms as live widgets, and checks what their signals report. init() builds a fake clock, image
 * picker and HTTP backend, then a ProviderContainer over them; a test that needs other provider
 * values builds the container again before creating its widget. show() puts one editor in its own
 * window, while showForm() places the whole field set in a scroll area. Editors may refer to the
 * container, so the window is destroyed first, then the container, then the backend. Delayed
 * reports are released by advancing the fake clock, and network answers are awaited with
 * waitUntil.
 */
#include "core/auth/auth_providers.h"
#include "core/network/backend_api_client.h"
#include "core/network/backend_api_client_provider.h"
#include "core/platform/image_picker_provider.h"
#include "core/state/providers.h"
#include "core/storage/secure_storage_keys.h"
#include "core/utils/errors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/network_image.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/suggestion_popup.h"
#include "features/catalog/presentation/attribute_row.h"
#include "features/catalog/presentation/attributes_editor.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_form_fields.h"
#include "features/catalog/presentation/catalog_form_state.h"
#include "features/catalog/presentation/catalog_image_manager.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/components_editor.h"
#include "features/catalog/presentation/line_edit_suggestions.h"
#include "features/catalog/presentation/tag_editor.h"
#include "features/inventory/presentation/stock_providers.h"
#include "features/production/presentation/material_norms_editor.h"
#include "features/production/presentation/material_picker_dialog.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_image_picker.h"
#include "support/fake_secure_store.h"
#include "support/widget_helpers.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace lapidor;
using namespace lapidor::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace tst_catalog_form_editors {

namespace {

// makeContainer puts this in the fake secure store for the API client; no test here compares the
// value.
const QString token = u"access-1"_s;
// Given to both the photo strip and the form; the upload test expects it back as the form part
// objectId=item-1.
const QString itemId = u"item-1"_s;

// The kind and the text of a value: 12 and 12.0 compare equal as Json, but are not the same.
QString kindAndText(const Json &value)
{
    // Both 12 and 12.0 have the type name "number", so the dump is what tells them apart: "number
    // 12" against "number 12.0". The type name in turn separates the flag true from text.
    return QString::fromLatin1(value.type_name()) + u' ' + QString::fromUtf8(jsonDump(value));
}

// Keeps the popup's order, so a comparison checks the ranking as well as the choice of
// suggestions.
QStringList texts(const QList<Suggestion> &items)
{
    QStringList out;
    for (const Suggestion &item : items)
        out.append(item.title);
    return out;
}

// Needs at least one recorded signal, since last() has no answer for an empty spy. Reads the
// signal's first argument only.
Json lastJson(const QSignalSpy &spy)
{
    return spy.last().at(0).value<Json>();
}

// Has the same precondition as lastJson: where silence is a valid outcome, the caller checks
// isEmpty() first.
QStringList lastList(const QSignalSpy &spy)
{
    return spy.last().at(0).toStringList();
}

// Types into a line edit as a person does, so textEdited fires (Cyrillic too).
void type(QLineEdit *edit, const QString &text)
{
    // This focus reason leaves the present text unselected, while focus by Tab would select it and
    // the first key would replace it. Typing 0 into "120" therefore gives "1200".
    edit->setFocus(Qt::OtherFocusReason);
    for (const QChar ch : text) {
        // The line edit inserts the event's text, so no key code is needed for letters outside the
        // Latin keyboard. Each QChar gets its own press and release, which lets the suggestions
        // react after every letter.
        QTest::sendKeyEvent(QTest::Press, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// The rectangle is in the chip's own coordinates, which is also what mouseClick expects. The chip
// must have been laid out by then, so tests that have just set chips may have to process events
// first.
void clickDeleteMark(Chip *chip)
{
    QTest::mouseClick(chip, Qt::LeftButton, {}, chip->deleteMarkRect().center());
}

} // namespace

// Holds the fixture of one test at a time. Everything but the image directory is rebuilt by
// init(), so no request, queued answer or clock position carries over from one test to the next.
class TestCatalogFormEditors : public QObject
{
    Q_OBJECT

    QTemporaryDir m_images;
    // The same clock goes to the clock provider and to the API client, so advance() moves the
    // editors' delays without real waiting.
    std::shared_ptr<FakeClock> m_clock;
    // Shared with the container; tests keep this pointer to queue answers and to read how the
    // picker was called.
    std::shared_ptr<FakeImagePicker> m_picker;
    // The client gets this server's base address when a container is made, so a new backend also
    // calls for a new container.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ProviderContainer> m_container;
    // Declared last, so even plain member destruction removes the widgets before the container
    // they were built with.
    std::unique_ptr<QWidget> m_window;

    // Can be called again inside a test, replacing the container init() made with no known tags.
    // Pointers to widgets of the earlier window are dead afterwards, so call it before show(). The
    // known tags are a separate parameter because each container here has to settle them; other
    // overrides go in the second one.
    void makeContainer(Override knownTags, std::vector<Override> more = {})
    {
        // Widgets built on the old container must go before that container is replaced below.
        m_window.reset();
        auto store = std::make_shared<FakeSecureStore>();
        store->set(storagekeys::backendAccessToken, token);
        auto client = std::make_shared<BackendApiClient>(m_backend->baseUrl(), store, m_clock);
        std::vector<Override> overrides {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            backendApiClientProvider.overrideWithValue(client),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)),
            networkImageCacheDirProvider.overrideWithValue(m_images.path()),
            std::move(knownTags),
        };
        // The list is taken by value, so its entries can be moved on. They come after the fixed
        // overrides and should name other providers than those.
        for (Override &o : more)
            overrides.push_back(std::move(o));
        m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    }

    // The editor alone in a shown window, as in the form.
    template <class Editor> Editor *show(Editor *editor)
    {
        // Assigning a new window deletes the former one together with its editor.
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 500);
        auto *layout = new QVBoxLayout(m_window.get());
        // From here the window owns the editor: resetting m_window deletes it, and a test must not
        // keep using the returned pointer after that.
        editor->setParent(m_window.get());
        layout->addWidget(editor);
        // The stretch takes the spare height, so the editor stays at the top instead of being
        // pulled to fill 500 pixels.
        layout->addStretch();
        m_window->show();
        m_window->activateWindow();
        // hasFocus() is true only in an active window, so the focus checks depend on this wait. A
        // failure only warns, and tests that do not look at focus can still give a result.
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qWarning("the window did not become active");
        // Lets pending layout work run, so child widgets have their geometry before a test clicks
        // them.
        QCoreApplication::processEvents();
        return editor;
    }

    // An empty result stands for no notice: the successful upload row compares against an empty
    // string.
    QString notice() const
    {
        return latestSnackText(m_window.get());
    }

    // The form's side: the editor shows what it reported.
    static void followImages(CatalogImageManager *manager)
    {
        // The strip's report goes straight back into it, so images() can be compared after each
        // step. The manager is sender and receiver at once, so the connection ends with it.
        QObject::connect(manager, &CatalogImageManager::imagesChanged, manager, &CatalogImageManager::setImages);
    }

    // Filters by method alone, so a deletion sent for an unexpected media id is counted too and
    // breaks the size checks.
    QList<RecordedRequest> deletes() const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : m_backend->requests()) {
            if (request.method == u"DELETE")
                found.append(request);
        }
        return found;
    }

    // Picks a photo from the gallery through the add tile and its source sheet.
    void startUpload(CatalogImageManager *manager)
    {
        // The answer has to be queued before the sheet is used, because choosing the gallery makes
        // the strip ask the picker.
        m_picker->queueAnswer(PickedFile::inMemory("\xFF\xD8\xFF\xE0 photo", u"IMG_1.jpg"_s));
        QTest::mouseClick(requireChild<QAbstractButton>(manager, u"image-add"_s), Qt::LeftButton);
        // Searched from the window and not from the manager: the source sheet opens over the whole
        // window. It has to exist as soon as the click returns, as nothing waits for it here.
        auto *gallery = requireChild<ListTile>(m_window.get(), u"image-source-gallery"_s);
        // The key goes directly to the tile, so its position inside the sheet does not matter. The
        // upload is still running when this function returns, and callers wait for it themselves.
        QTest::keyClick(gallery, Qt::Key_Return);
    }

    // Runs one upload to its end, so that the strip knows the photo as its own. The removal tests
    // call followImages first, which puts the new address into images() as well.
    void uploadAnswering(CatalogImageManager *manager, const QString &url, const QString &mediaId)
    {
        // The reply is queued for a single request, so successive calls can each give their own id
        // and address.
        m_backend->onSequence(u"POST"_s, u"/api/media/upload"_s,
            { FakeReply::json(Json { { "id", mediaId }, { "url", url } }) });
        // The spy is attached before the upload starts, so the signal cannot slip by unseen.
        QSignalSpy uploaded(manager, &CatalogImageManager::uploaded);
        startUpload(manager);
        // Waits for both: the signal shows that the answer was accepted, and the idle state that
        // the strip can take the next action.
        QVERIFY(waitUntil([&] { return !uploaded.isEmpty() && !manager->isBusy(); }));
    }

    // Builds an address on the fake backend under /img/, the path init() answers with 404, so
    // these thumbnails are never asked of a real host.
    QString photo(const QString &name) const { return m_backend->origin() + u"/img/"_s + name; }

    // The item form's fields over these attributes, in a scrolling window; the stock list the
    // material picker offers is given.
    CatalogFormFields *showForm(const Json &attributes, QList<StockItem> stock = {})
    {
        // Replaces the container from init() with one where the user is not an owner, there are no
        // groups and the stock is fixed, so the form needs no backend answers for these.
        makeContainer(catalogDistinctTagsProvider.overrideWithValue(QStringList {}),
            { isOwnerProvider.overrideWithValue(false),
                catalogGroupsProvider.overrideWithValue(QList<CatalogGroup> {}),
                stockProvider.overrideWithValue(StockLoadResult { stock, 0 }) });
        auto *fields = new CatalogFormFields(*m_container, itemId, false);
        CatalogFormValues values = defaultCatalogFormValues();
        // Only the attributes differ from the form's defaults; the other fields start as they
        // would for a blank form.
        values.attributes = attributes;
        fields->setValues(values);
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 700);
        auto *layout = new QVBoxLayout(m_window.get());
        auto *scroll = new QScrollArea(m_window.get());
        // Lets the form follow the width of the view instead of keeping its own size.
        scroll->setWidgetResizable(true);
        // The scroll area takes ownership, so the form dies with m_window like an editor placed by
        // show().
        scroll->setWidget(fields);
        layout->addWidget(scroll);
        // There is no wait for activation as in show(): the tests that use the form do not check
        // hasFocus().
        m_window->show();
        QCoreApplication::processEvents();
        return fields;
    }

    // Looks inside the form by object name, so the norms are tested as the form wires them up,
    // including how they are written back to the attributes.
    static MaterialNormsEditor *norms(CatalogFormFields *fields)
    {
        return requireChild<MaterialNormsEditor>(fields, u"catalog-form-norms"_s);
    }

    // Gives null when the key is absent, which differs from an empty array. The check comes first
    // because reading a missing key from a const Json object is not allowed. The attributes are
    // copied to a local, as values() returns a fresh value.
    static Json normsOf(CatalogFormFields *fields)
    {
        const Json attributes = fields->values().attributes;
        return attributes.contains("materialNorms") ? attributes["materialNorms"] : Json();
    }

    // Turns a missing error into an empty string, so tables can write "no error" as QString().
    static QString shownError(FormTextField *field)
    {
        return field->errorText().value_or(QString());
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so rows cannot
    // influence one another. The three fakes come before makeContainer because it reads all of
    // them.
    void init()
    {
        m_clock = std::make_shared<FakeClock>();
        m_picker = std::make_shared<FakeImagePicker>();
        m_backend = std::make_unique<FakeBackend>();
        // Whether a thumbnail loads is the image view's business, not the strip's.
        m_backend->on(u"GET"_s, QRegularExpression(u"/img/.*"_s), FakeReply::empty(404));
        // By default any media deletion succeeds. A test that wants a refusal queues its own reply
        // for one path, and later requests fall back to this one.
        m_backend->on(u"DELETE"_s, QRegularExpression(u"/api/media/.*"_s), FakeReply::empty(204));
        // Gives each test a container with no known tags, enough for those that do not care about
        // tag suggestions.
        makeContainer(catalogDistinctTagsProvider.overrideWithValue(QStringList {}));
    }

    // Runs after each test, failed ones included. The order goes from user to used: widgets, then
    // the providers with the API client, then the server that client talks to.
    void cleanup()
    {
        m_window.reset();
        m_container.reset();
        m_backend.reset();
    }

    // ---- Attributes ----

    void attributeValueKeepsKind_data()
    {
        // The start value is optional because a freshly added row has no stored value, which is a
        // different case from a stored null or empty text.
        QTest::addColumn<std::optional<Json>>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Stands for the new row in the last two cases.
        const std::optional<Json> none;
        QTest::newRow("number unchanged") << std::optional<Json>(12) << u"12"_s << u"number 12"_s;
        // A whole real must come back as 12.0. A plain Json comparison would accept 12 as well, so
        // the expected text carries the kind.
        QTest::newRow("real unchanged keeps .0") << std::optional<Json>(12.0) << u"12.0"_s << u"number 12.0"_s;
        QTest::newRow("number typed as decimal") << std::optional<Json>(12) << u"12.5"_s << u"number 12.5"_s;
        QTest::newRow("comma is the point") << std::optional<Json>(12) << u"1,5"_s << u"number 1.5"_s;
        // The number's subtype follows what was typed, not what was stored: 2.5 changed to 3
        // becomes a whole 3, not 3.0.
        QTest::newRow("real typed whole") << std::optional<Json>(2.5) << u"3"_s << u"number 3"_s;
        // Text that is not a number as a whole is stored as typed; the leading 12 is not cut out
        // of it.
        QTest::newRow("number with unit") << std::optional<Json>(12) << u"12 см"_s << u"string \"12 см\""_s;
        QTest::newRow("inf") << std::optional<Json>(12) << u"inf"_s << u"string \"inf\""_s;
        QTest::newRow("nan") << std::optional<Json>(12) << u"nan"_s << u"string \"nan\""_s;
        QTest::newRow("hex") << std::optional<Json>(12) << u"0x10"_s << u"string \"0x10\""_s;
        // 1e999 is above the largest double, about 1.8e308, so it is kept as text and not turned
        // into infinity.
        QTest::newRow("overflowing exponent") << std::optional<Json>(12) << u"1e999"_s << u"string \"1e999\""_s;
        // 2^70 does not fit in 64 bits, where the limit is below 2^64, about 1.8e19. It is still a
        // finite double, so it stays a number and is written in exponent form.
        QTest::newRow("2^70 as a real") << std::optional<Json>(12) << u"1180591620717411303424"_s
                                        << u"number 1.1805916207174113e+21"_s;
        // Flag words are matched without regard to case, and the result is a real boolean.
        QTest::newRow("flag in capitals") << std::optional<Json>(true) << u"FALSE"_s << u"boolean false"_s;
        QTest::newRow("flag unchanged") << std::optional<Json>(true) << u"true"_s << u"boolean true"_s;
        QTest::newRow("flag as a word") << std::optional<Json>(true) << u"да"_s << u"string \"да\""_s;
        QTest::newRow("text") << std::optional<Json>("серый") << u"чёрный"_s << u"string \"чёрный\""_s;
        // The typed text equals the stored one once spaces are trimmed, so it counts as unchanged
        // and the stored value comes back with its spaces.
        QTest::newRow("text kept as stored") << std::optional<Json>(" серый ") << u"серый"_s << u"string \" серый \""_s;
        // An empty new row gives null and not an empty string.
        QTest::newRow("new row, empty") << none << QString() << u"null null"_s;
        // Without a stored value there is no kind to keep, so digits typed into a new row are
        // text.
        QTest::newRow("new row, number stays text") << none << u"42"_s << u"string \"42\""_s;
    }

    // Tests the conversion function alone, without an editor. It compares kindAndText because Json
    // equality would hide a change from 12.0 to 12.
    void attributeValueKeepsKind()
    {
        QFETCH(std::optional<Json>, start);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(kindAndText(attributeValueFrom(start, text)), expected);
    }

    // Pins the 300 ms pause that must follow the last key before a report goes out, and Enter as
    // the way to skip it. All timing comes from the fake clock, so the limits are checked to the
    // millisecond.
    void attributesReportAfterTypingPausesAndAtOnceOnEnter()
    {
        auto *editor = show(new AttributesEditor(*m_container, Json { { "Цвет", "серый" }, { "Высота", 120 } }));
        QSignalSpy reports(editor, &AttributesEditor::attributesChanged);
        // Rows keep the order in which the keys were written: Цвет is row 0 and Высота row 1,
        // although sorting would swap them.
        QLineEdit *value = editor->rows().at(1)->valueEdit();
        QCOMPARE(value->text(), u"120"_s);

        type(value, u"0"_s);
        m_clock->advance(200ms);
        // The second key restarts the pause. By the check below 499 ms have passed since the first
        // key but only 299 since the second, so nothing may be reported yet.
        type(value, u"0"_s);
        m_clock->advance(299ms);
        QCOMPARE(reports.size(), 0);
        m_clock->advance(1ms);
        QCOMPARE(reports.size(), 1);
        // 120 with two zeros typed after it is 12000, and it stays a number because the stored
        // value was one.
        QCOMPARE(lastJson(reports), (Json { { "Цвет", "серый" }, { "Высота", 12000 } }));

        type(value, u"5"_s);
        QTest::keyClick(value, Qt::Key_Return);
        QCOMPARE(reports.size(), 2);
        QCOMPARE(kindAndText(lastJson(reports)["Высота"]), u"number 120005"_s);
        m_clock->advance(1s); // the typing's report was replaced by Enter's
        // A second report for the same typing would make three here, so this proves that Enter
        // cancels the pending one.
        QCOMPARE(reports.size(), 2);
    }

    // Two rows may hold the same key while the user edits. Both are marked, the report still holds
    // one entry for the key, and removing either row must clear the other's mark without
    // rebuilding the remaining rows.
    void duplicateKeysMarkedAndClearedOnRemoval()
    {
        auto *editor = show(new AttributesEditor(*m_container, Json { { "Цвет", "серый" }, { "Форма", "арка" } }));
        QSignalSpy reports(editor, &AttributesEditor::attributesChanged);
        editor->addRow();
        // A row without a key changes nothing in the attributes, so adding it is silent.
        QCOMPARE(reports.size(), 0);
        AttributeRow *added = editor->rows().at(2);
        type(added->valueEdit(), u"чёрный"_s);
        type(added->keyEdit(), u"Цвет"_s);
        QTest::keyClick(added->keyEdit(), Qt::Key_Return);

        // For a repeated key the later row's value wins: чёрный from the added row replaces серый.
        QCOMPARE(lastJson(reports), (Json { { "Цвет", "чёрный" }, { "Форма", "арка" } }));
        AttributeRow *first = editor->rows().at(0);
        AttributeRow *second = editor->rows().at(1);
        QVERIFY(first->isDuplicate());
        QVERIFY(added->isDuplicate());
        QVERIFY(!second->isDuplicate());
        QCOMPARE(requireChild<QLabel>(first, u"attribute-key-error"_s)->text(), u"Ключ повторяется"_s);
        QVERIFY(requireChild<QLabel>(added, u"attribute-key-error"_s)->isVisible());

        // The other rows keep their objects, texts and focus.
        second->valueEdit()->setFocus(Qt::OtherFocusReason);
        // setText does not emit textEdited, so this change is not reported by itself. The removal
        // below has to pick it up from the field, which shows that a report reads the current
        // texts of the rows.
        second->valueEdit()->setText(u"арка с крестом"_s);
        // Remembers the count so that the check below sees only the removal's own report.
        const int before = reports.size();
        first->removeButton()->click();
        QCOMPARE(reports.size(), before + 1);
        QCOMPARE(lastJson(reports), (Json { { "Форма", "арка с крестом" }, { "Цвет", "чёрный" } }));
        // Compares pointers, not contents: the surviving rows must be the same objects, or focus
        // and cursor would be lost while editing.
        QCOMPARE(editor->rows(), (QList<AttributeRow *> { second, added }));
        QVERIFY(!added->isDuplicate());
        QVERIFY(!requireChild<QLabel>(added, u"attribute-key-error"_s)->isVisible());
        QVERIFY(second->valueEdit()->hasFocus());
        QCOMPARE(added->valueEdit()->text(), u"чёрный"_s);
    }

    // A row takes part in the report only with a key that is not blank after trimming. Its value
    // follows the same rule: spaces alone count as empty.
    void newRowCountsOnlyOnceItHasATrimmedKey()
    {
        auto *editor = show(new AttributesEditor(*m_container, Json::object()));
        QSignalSpy reports(editor, &AttributesEditor::attributesChanged);
        editor->addRow();
        AttributeRow *row = editor->rows().at(0);
        type(row->valueEdit(), u"   "_s);
        m_clock->advance(300ms);
        // Editing the value still triggers a report, but the row has no key yet, so the object
        // stays empty.
        QCOMPARE(lastJson(reports), Json::object());

        type(row->keyEdit(), u"  Цвет  "_s);
        m_clock->advance(300ms);
        // The key arrives trimmed, and the three spaces typed as the value have become null, the
        // value of an empty new row.
        QCOMPARE(kindAndText(lastJson(reports)), u"object {\"Цвет\":null}"_s);
    }

    // Attributes may reach the form after the editor is built. The first non-empty set fills an
    // editor without rows; later sets are ignored, so they cannot overwrite rows the user may be
    // editing.
    void laterAttributesSeedOnlyAnEmptyEditor()
    {
        auto *editor = show(new AttributesEditor(*m_container, Json()));
        // Null at construction and an empty object here both leave the editor unseeded, so the
        // next call can still fill it.
        editor->setAttributes(Json::object());
        QVERIFY(editor->rows().isEmpty());
        editor->setAttributes(Json { { "Материал", "гранит" } });
        QCOMPARE(editor->rows().size(), 1);
        editor->setAttributes(Json { { "Вес", 80 } });
        QCOMPARE(editor->rows().size(), 1);
        QCOMPARE(editor->rows().at(0)->key(), u"Материал"_s);
    }

    void keySuggestionsIgnoreCaseAndChoosingReportsAtOnce()
    {
        auto *editor = show(new AttributesEditor(*m_container, Json::object()));
        QSignalSpy reports(editor, &AttributesEditor::attributesChanged);
        editor->addRow();
        AttributeRow *row = editor->rows().at(0);
        row->keyEdit()->setFocus(Qt::OtherFocusReason);
        // With an empty key field the editor already offers its ten ready-made keys.
        QCOMPARE(row->keySuggestions()->suggestions().size(), 10);
        type(row->keyEdit(), u"ИНА"_s);
        // The typed letters may stand anywhere in the key, in either case: all three suggestions
        // end in "ина".
        QCOMPARE(texts(row->keySuggestions()->popup()->items()), (QStringList { u"Ширина"_s, u"Толщина"_s, u"Длина"_s }));
        QVERIFY(row->keySuggestions()->isShown());

        // The first Down moves to the first suggestion, and Return then takes it in place of the
        // typed text.
        QTest::keyClick(row->keyEdit(), Qt::Key_Down);
        QTest::keyClick(row->keyEdit(), Qt::Key_Return);
        QCOMPARE(row->keyEdit()->text(), u"Ширина"_s);
        QVERIFY(!row->keySuggestions()->isShown());
        // The clock was never advanced, so the report of the typing cannot have fired: this one
        // comes from the choice itself.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(lastJson(reports), (Json { { "Ширина", nullptr } }));
    }

    // ---- Tags ----

    void tagsAddTrimmedAndNeverTwice_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("reported"); // empty: nothing reported

        QTest::newRow("new tag, trimmed") << u"  Новинка "_s << QStringList { u"Гранит"_s, u"Новинка"_s };
        // Tags that differ only in case count as the same tag, so гРАНИТ is not added beside
        // Гранит. Components follow the opposite rule.
        QTest::newRow("other case of a tag on the item") << u"гРАНИТ"_s << QStringList {};
        QTest::newRow("spaces") << u"   "_s << QStringList {};
    }

    // Whether or not the tag is accepted, Enter clears the field and keeps the focus there, so the
    // next tag can be typed at once.
    void tagsAddTrimmedAndNeverTwice()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, reported);
        auto *editor = show(new TagEditor(*m_container));
        // Set before the spy exists, so that only the effect of typing is recorded.
        editor->setTags({ u"Гранит"_s });
        QSignalSpy changes(editor, &TagEditor::tagsChanged);
        auto *input = requireChild<QLineEdit>(editor, u"tag-input"_s);
        type(input, typed);
        QTest::keyClick(input, Qt::Key_Return);
        // lastList may not be called on an empty spy; an empty list here means that nothing was
        // reported.
        QCOMPARE(changes.isEmpty() ? QStringList() : lastList(changes), reported);
        QVERIFY(input->text().isEmpty());
        QVERIFY(input->hasFocus());
    }

    void tagSuggestionsAtMostFiveWithoutTheItemsOwn()
    {
        // Seven of these eight tags contain "гран" when case is ignored, all but Мрамор. One of
        // the seven is already on the item, which leaves six, and the limit of five then cuts off
        // гранит-3.
        makeContainer(catalogDistinctTagsProvider.overrideWithValue(QStringList {
            u"Гранит чёрный"_s, u"Мрамор"_s, u"гранит серый"_s, u"ГРАНИТ"_s, u"Гранитная крошка"_s,
            u"гранит-1"_s, u"гранит-2"_s, u"гранит-3"_s }));
        auto *editor = show(new TagEditor(*m_container));
        editor->setTags({ u"гранит серый"_s });
        auto *input = requireChild<QLineEdit>(editor, u"tag-input"_s);
        // The known tags arrive asynchronously, and the add action becomes visible once they are
        // there. Typing earlier could find an empty suggestion list.
        QVERIFY(waitUntil([&] { return requireChild<QAction>(editor, u"tag-add"_s)->isVisible(); }));
        input->setFocus(Qt::OtherFocusReason);
        auto *suggestions = input->findChild<LineEditSuggestions *>();
        // An empty tag field suggests nothing, unlike the attribute key and component fields,
        // which offer ten entries on focus.
        QVERIFY(suggestions->suggestions().isEmpty());

        type(input, u"гран"_s);
        QCOMPARE(suggestions->suggestions(), (QStringList { u"Гранит чёрный"_s, u"ГРАНИТ"_s, u"Гранитная крошка"_s,
                                                 u"гранит-1"_s, u"гранит-2"_s }));
        QSignalSpy changes(editor, &TagEditor::tagsChanged);
        QTest::keyClick(input, Qt::Key_Down);
        QTest::keyClick(input, Qt::Key_Return);
        // The chosen tag goes in with the spelling of the known list, after the item's own tags
        // and in place of the typed "гран".
        QCOMPARE(lastList(changes), (QStringList { u"гранит серый"_s, u"Гранит чёрный"_s }));
        QVERIFY(input->text().isEmpty());
    }

    // A failed load of the known tags costs only the suggestions and the add action. Typing a tag
    // and pressing Enter has to work as before.
    void tagFieldIsPlainWhileKnownTagsFail()
    {
        makeContainer(catalogDistinctTagsProvider.overrideWith([](Ref &) -> QCoro::Task<QStringList> {
            // The co_return after the throw is never reached, but it makes this lambda a
            // coroutine. The error is therefore stored in the task, where the provider can pick it
            // up, and does not escape from the call.
            throw StateError(u"нет сводки"_s);
            co_return QStringList {};
        }));
        auto *editor = show(new TagEditor(*m_container));
        // Waiting for the error matters: while the load is still pending, the checks below would
        // say nothing about failure.
        QVERIFY(waitUntil([&] { return m_container->read(catalogDistinctTagsProvider).hasError(); }));
        auto *input = requireChild<QLineEdit>(editor, u"tag-input"_s);
        QVERIFY(!requireChild<QAction>(editor, u"tag-add"_s)->isVisible());
        type(input, u"гран"_s);
        QVERIFY(input->findChild<LineEditSuggestions *>()->suggestions().isEmpty());
        QSignalSpy changes(editor, &TagEditor::tagsChanged);
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(lastList(changes), QStringList { u"гран"_s });
    }

    void deletingSecondChipReportsTheRest()
    {
        auto *editor = show(new TagEditor(*m_container));
        editor->setTags({ u"a"_s, u"b"_s, u"c"_s });
        QSignalSpy changes(editor, &TagEditor::tagsChanged);
        // The chips were created after show() had finished its layout, so they need this pass
        // before the delete mark has a usable position.
        QCoreApplication::processEvents();
        // Chip names count from 0, so chip-1 is "b".
        clickDeleteMark(requireChild<Chip>(editor, u"chip-1"_s));
        QCOMPARE(lastList(changes), (QStringList { u"a"_s, u"c"_s }));
    }

    // ---- Components ----

    void componentsRespectCase()
    {
        // This editor takes no container: it needs nothing from the providers.
        auto *editor = show(new ComponentsEditor);
        editor->setComponents({ u"Стела"_s });
        QSignalSpy changes(editor, &ComponentsEditor::componentsChanged);
        // Plays the form's part by handing each reported list back. The later steps build on it:
        // the delete click at the end needs a chip list that holds both spellings.
        connect(editor, &ComponentsEditor::componentsChanged, editor, &ComponentsEditor::setComponents);
        auto *input = requireChild<QLineEdit>(editor, u"component-input"_s);
        auto *suggestions = input->findChild<LineEditSuggestions *>();
        input->setFocus(Qt::OtherFocusReason);
        QCOMPARE(suggestions->suggestions().size(), 10);

        type(input, u"стела"_s);
        // The search ignores case even though adding does not: стела finds the suggestion Стела,
        // yet Enter below adds it as a second, separate component.
        QCOMPARE(suggestions->suggestions(), QStringList { u"Стела"_s });
        QTest::keyClick(input, Qt::Key_Return);
        QCOMPARE(lastList(changes), (QStringList { u"Стела"_s, u"стела"_s }));
        type(input, u" Стела "_s);
        QTest::keyClick(input, Qt::Key_Return);
        // After trimming, " Стела " is exactly the component already present, so no second report
        // comes, though the field is still cleared.
        QCOMPARE(changes.size(), 1);
        QVERIFY(input->text().isEmpty());

        clickDeleteMark(requireChild<Chip>(editor, u"chip-0"_s));
        QCOMPARE(lastList(changes), QStringList { u"стела"_s });
    }

    // ---- Photos ----

    void uploadGoesToTheServerUnderTheItem_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("appended");
        QTest::addColumn<QString>("expectedNotice");

        // Shared by the four rows in which the server answers with success but gives no usable web
        // address.
        const QString noLink = u"Ошибка загрузки: сервер не вернул ссылку на фото"_s;
        QTest::newRow("web address") << FakeReply::json(Json { { "id", "m-1" }, { "url", "https://cdn.example/m-1.jpg" } })
                                     << true << QString();
        QTest::newRow("no url") << FakeReply::json(Json { { "id", "m-1" } }) << false << noLink;
        QTest::newRow("empty url") << FakeReply::json(Json { { "id", "m-1" }, { "url", "" } }) << false << noLink;
        // A filled url is not enough: this row and the next have a scheme that is not a web one
        // and are treated like a missing link.
        QTest::newRow("not a web address") << FakeReply::json(Json { { "id", "m-1" }, { "url", "javascript:alert(1)" } })
                                           << false << noLink;
        QTest::newRow("file address") << FakeReply::json(Json { { "id", "m-1" }, { "url", "file:///etc/passwd" } })
                                      << false << noLink;
        // The notice shows the client's general wording for a server error; the server's own
        // "boom" must not appear in it.
        QTest::newRow("server failure")
            << FakeReply::json(Json { { "message", "boom" } }, 500) << false
            << u"Ошибка загрузки: Сервер временно не может выполнить запрос. Повторите попытку позже."_s;
    }

    // Follows one upload from picker to notice. The strip is not fed its own reports here, so the
    // recorded list shows exactly what it asked its owner to store: the old photos first, the new
    // one at the end.
    void uploadGoesToTheServerUnderTheItem()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, appended);
        QFETCH(QString, expectedNotice);
        m_backend->on(u"POST"_s, u"/api/media/upload"_s, reply);
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        manager->setImages({ photo(u"old.png"_s) });
        QSignalSpy changes(manager, &CatalogImageManager::imagesChanged);
        QSignalSpy uploads(manager, &CatalogImageManager::uploaded);

        startUpload(manager);
        QVERIFY(waitUntil([&] { return !manager->isBusy(); }));

        QCOMPARE(m_picker->calls().size(), 1);
        QCOMPARE(m_picker->calls().at(0).source, ImageSource::Gallery);
        // The size and quality limits are handed to the picker, so the strip expects an already
        // reduced photo from it.
        QCOMPARE(m_picker->calls().at(0).maxSize, QSize(1920, 1920));
        QCOMPARE(m_picker->calls().at(0).quality, 85);
        // value(0) gives an empty record if no upload was sent, so the comparison below fails with
        // a readable message.
        const RecordedRequest upload = m_backend->requests(u"POST"_s, u"/api/media/upload"_s).value(0);
        QStringList fields;
        for (const RecordedPart &part : upload.parts)
            fields.append(part.name + u'=' + (part.fileName.isEmpty() ? QString::fromUtf8(part.content) : part.fileName));
        // Each part was flattened to name=file name, or name=content for plain fields. Sorting
        // makes the check independent of the order of the parts in the request.
        fields.sort();
        QCOMPARE(fields, (QStringList { u"file=IMG_1.jpg"_s, u"object=catalog_item"_s, u"objectId=item-1"_s, u"type=PHOTO"_s }));

        // uploaded follows every 200 answer, including those without a usable link, whereas
        // imagesChanged needs an accepted address.
        QCOMPARE(uploads.size(), reply.status == 200 ? 1 : 0);
        if (appended)
            QCOMPARE(lastList(changes), (QStringList { photo(u"old.png"_s), u"https://cdn.example/m-1.jpg"_s }));
        else
            QCOMPARE(changes.size(), 0);
        QCOMPARE(notice(), expectedNotice);
    }

    // The strip remembers the media id of what it uploaded itself. Only such a photo is deleted on
    // the server when removed; one that came with the item may still be in use by the saved
    // record.
    void removingDeletesOnlyThisStripsOwnUploads()
    {
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        followImages(manager);
        manager->setImages({ photo(u"old.png"_s) });
        uploadAnswering(manager, photo(u"m-1.png"_s), u"m-1"_s);
        QCOMPARE(manager->images(), (QStringList { photo(u"old.png"_s), photo(u"m-1.png"_s) }));
        QSignalSpy removed(manager, &CatalogImageManager::mediaRemoved);

        // The item's own photo only leaves the list; the fresh upload is deleted on the server.
        QTest::mouseClick(requireChild<CardRoundButton>(manager, u"image-remove-1"_s), Qt::LeftButton);
        QCOMPARE(manager->images(), QStringList { photo(u"m-1.png"_s) });
        // After a removal the tiles move up, so what was photo 2 now has the button
        // image-remove-1. The mouse click below needs the new layout.
        QCoreApplication::processEvents();
        QTest::mouseClick(requireChild<CardRoundButton>(manager, u"image-remove-1"_s), Qt::LeftButton);
        QVERIFY(manager->images().isEmpty());
        QVERIFY(waitUntil([&] { return !removed.isEmpty(); }));
        QCOMPARE(removed.at(0).at(0).toString(), u"m-1"_s);
        // Counts both removals together: one request in all means that old.png caused none.
        QCOMPARE(deletes().size(), 1);
        QCOMPARE(deletes().at(0).path, u"/api/media/m-1"_s);
    }

    // The server copy may go only when no entry of the list shows it any longer, so the strip has
    // to look at the remaining images and not just at the one removed.
    void photoStandingTwiceIsNotDeleted()
    {
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        followImages(manager);
        uploadAnswering(manager, photo(u"m-1.png"_s), u"m-1"_s);
        manager->setImages({ photo(u"m-1.png"_s), photo(u"m-1.png"_s) });
        QSignalSpy removed(manager, &CatalogImageManager::mediaRemoved);

        manager->findChild<CardRoundButton *>(u"image-remove-2"_s)->click();
        QCOMPARE(manager->images(), QStringList { photo(u"m-1.png"_s) });
        QCoreApplication::processEvents();
        // Its last copy goes: now, and only now, the server deletes it.
        manager->findChild<CardRoundButton *>(u"image-remove-1"_s)->click();
        QVERIFY(waitUntil([&] { return !removed.isEmpty(); }));
        // Counts the requests of both clicks, so a deletion sent after the first one would show up
        // here as a second.
        QCOMPARE(deletes().size(), 1);
    }

    void refusedDeletionSaysSoAndKeepsTheUpload()
    {
        // Only the first deletion of m-1 is refused; the repeated one further down gets the
        // general 204 from init().
        m_backend->onSequence(u"DELETE"_s, u"/api/media/m-1"_s, { FakeReply::json(Json { { "message", "Forbidden" } }, 403) });
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        followImages(manager);
        uploadAnswering(manager, photo(u"m-1.png"_s), u"m-1"_s);
        QSignalSpy removed(manager, &CatalogImageManager::mediaRemoved);

        manager->findChild<CardRoundButton *>(u"image-remove-1"_s)->click();
        // The photo leaves the list at once, without waiting for the server, and a refusal does
        // not bring it back.
        QVERIFY(manager->images().isEmpty());
        QVERIFY(waitUntil([&] { return !notice().isEmpty(); }));
        QCOMPARE(notice(), u"Недостаточно прав для удаления изображения"_s);
        QVERIFY(removed.isEmpty());

        // Still counted as this strip's upload: removing it again tries the deletion again.
        manager->setImages({ photo(u"m-1.png"_s) });
        manager->findChild<CardRoundButton *>(u"image-remove-1"_s)->click();
        QVERIFY(waitUntil([&] { return !removed.isEmpty(); }));
        // One refused request and one successful: the media id was kept after the refusal,
        // otherwise the second removal would have sent nothing.
        QCOMPARE(deletes().size(), 2);
    }

    void oneUploadAtATime()
    {
        // The gate holds back the reply, so the test can look at the strip in the middle of an
        // upload for as long as it needs.
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"POST"_s, u"/api/media/upload"_s,
            FakeReply::json(Json { { "id", "m-1" }, { "url", "https://cdn.example/m-1.jpg" } }).heldBy(gate));
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        startUpload(manager);
        // One waiting request means that the photo has reached the server, so the busy state below
        // is that of a running upload.
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

        auto *add = requireChild<QAbstractButton>(manager, u"image-add"_s);
        QVERIFY(manager->isBusy());
        QVERIFY(add->findChild<ProgressRing *>()->isVisible());
        // The click on the busy tile must not even open the source sheet; the counts at the end
        // confirm that neither picker nor server was asked again.
        QTest::mouseClick(add, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(m_window->findChildren<BottomSheet *>().isEmpty());

        gate->open();
        QVERIFY(waitUntil([&] { return !manager->isBusy(); }));
        QVERIFY(!add->findChild<ProgressRing *>()->isVisible());
        QCOMPARE(m_backend->requests(u"POST"_s, u"/api/media/upload"_s).size(), 1);
        QCOMPARE(m_picker->calls().size(), 1);
    }

    // A photo nobody can attach would stay on the server for good. The step after the upload must
    // therefore run without the widget and delete what has just been stored.
    void uploadAnsweringAfterTheStripWentIsDeleted()
    {
        auto gate = std::make_shared<FakeGate>();
        m_backend->on(u"POST"_s, u"/api/media/upload"_s,
            FakeReply::json(Json { { "id", "m-9" }, { "url", "https://cdn.example/m-9.jpg" } }).heldBy(gate));
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        startUpload(manager);
        QVERIFY(waitUntil([&] { return gate->waiting() == 1; }));

        // The form closes while the photo is still on its way: nobody can attach it any more.
        delete manager;
        // Destroying the manager has already taken it out of the window's children, so cleanup()
        // will not delete it again. The reply arrives only now, and the media id for the deletion
        // comes from it.
        gate->open();
        QVERIFY(waitUntil([&] { return deletes().size() == 1; }));
        QCOMPARE(deletes().at(0).path, u"/api/media/m-9"_s);
    }

    // ---- Material norms (in the item form) ----

    void normsOpenAsStored()
    {
        // The two norms complement each other: the first has a name and unit but no waste, the
        // second has waste but no name.
        CatalogFormFields *fields = showForm(Json { { "color", "black" },
            { "materialNorms",
                Json::array({ Json { { "materialId", "m1" }, { "qtyPerUnit", 2.0 },
                                  { "materialName", "Гранит" }, { "uom", "м²" } },
                    Json { { "materialId", "m2" }, { "qtyPerUnit", 0.25 },
                        { "wastePercent", 7.5 } } }) } });
        MaterialNormsEditor *editor = norms(fields);
        QCOMPARE(
            requireChild<QLabel>(editor, u"norms-title"_s)->text(), u"Нормы расхода материалов"_s);
        QCOMPARE(requireChild<QLabel>(editor, u"norms-hint"_s)->text(),
            u"Расход на одну единицу позиции. Потери — рез, брак, припуск."_s);
        const QList<NormRow *> rows = editor->rows();
        QCOMPARE(rows.size(), 2);
        // A stored 2.0 is shown without the empty fraction, while 0.25 below keeps its digits.
        QCOMPARE(rows[0]->qtyField()->text(), u"2"_s);
        // Absent waste is an empty field and not a zero, so the user can see that none was given.
        QCOMPARE(rows[0]->wasteField()->text(), QString());
        QCOMPARE(rows[1]->qtyField()->text(), u"0.25"_s);
        QCOMPARE(rows[1]->wasteField()->text(), u"7.5"_s);
        QCOMPARE(requireChild<QLabel>(rows[0], u"norm-row-name"_s)->accessibleName(), u"Гранит"_s);
        // Without a stored name the row falls back to the material id, so it can still be told
        // apart.
        QCOMPARE(requireChild<QLabel>(rows[1], u"norm-row-name"_s)->accessibleName(), u"m2"_s);
        QVERIFY(labelTexts(rows[0]).contains(u"На ед."_s));
        QVERIFY(labelTexts(rows[0]).contains(u"м²"_s));
        QVERIFY(labelTexts(rows[0]).contains(u"Потери"_s));
        QVERIFY(labelTexts(rows[0]).contains(u"%"_s));
        QCOMPARE(rows[0]->removeButton()->toolTip(), u"Убрать материал"_s);
        QCOMPARE(requireChild<QPushButton>(editor, u"norms-add"_s)->text(), u"Добавить материал"_s);
        for (NormRow *row : rows) {
            QCOMPARE(shownError(row->qtyField()), QString());
            QCOMPARE(shownError(row->wasteField()), QString());
        }
        // A second item arriving does not replace rows already shown.
        CatalogFormValues values = fields->values();
        values.attributes = Json { { "materialNorms",
            Json::array({ Json { { "materialId", "m9" }, { "qtyPerUnit", 1 } } }) } };
        fields->setValues(values);
        // Compares row pointers: the second setValues() must neither replace nor rebuild rows that
        // may hold unsaved edits.
        QCOMPARE(editor->rows(), rows);
    }

    // A norm is reported only when its quantity is a finite number above zero and its waste is not
    // negative. Each row edits one field of the first norm and lists both error texts and the
    // resulting array.
    void normEditsReportValidNorms_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("qtyError");
        QTest::addColumn<QString>("wasteError");
        QTest::addColumn<Json>("reported");
        // The second norm is never edited, so it has to appear unchanged in every expected array.
        const Json second { { "materialId", "m2" }, { "qtyPerUnit", 0.25 },
            { "wastePercent", 7.5 } };
        const auto first = [](double qty) {
            return Json { { "materialId", "m1" }, { "qtyPerUnit", qty },
                { "materialName", "Гранит" }, { "uom", "м²" } };
        };
        QTest::newRow("decimal comma") << u"qty"_s << u"1,5"_s << QString() << QString()
                                       << Json::array({ first(1.5), second });
        // An invalid quantity removes the norm from the report, not from the screen: the row stays
        // with its error until it is corrected.
        QTest::newRow("zero") << u"qty"_s << u"0"_s << u"Больше нуля"_s << QString()
                              << Json::array({ second });
        QTest::newRow("emptied") << u"qty"_s << QString() << u"Больше нуля"_s << QString()
                                 << Json::array({ second });
        QTest::newRow("letters") << u"qty"_s << u"два"_s << u"Больше нуля"_s << QString()
                                 << Json::array({ second });
        // Infinity would pass a plain "greater than zero" comparison, so this row checks that a
        // finite number is asked for.
        QTest::newRow("infinity") << u"qty"_s << u"inf"_s << u"Больше нуля"_s << QString()
                                  << Json::array({ second });
        QTest::newRow("negative waste")
            << u"waste"_s << u"-1"_s << QString() << u"Не меньше 0"_s << Json::array({ second });
        // Unreadable waste is treated as no waste: no error, and the norm is reported without
        // wastePercent. An unreadable quantity, in contrast, drops the norm.
        QTest::newRow("letters in waste") << u"waste"_s << u"abc"_s << QString() << QString()
                                          << Json::array({ first(2.0), second });
        QTest::newRow("waste with comma")
            << u"waste"_s << u"2,5"_s << QString() << QString()
            << Json::array(
                   { Json { { "materialId", "m1" }, { "qtyPerUnit", 2.0 },
                         { "materialName", "Гранит" }, { "uom", "м²" }, { "wastePercent", 2.5 } },
                       second });
    }

    // Uses the whole form and not just the editor, so it also covers the way from the norms editor
    // into the form's attributes.
    void normEditsReportValidNorms()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, qtyError);
        QFETCH(QString, wasteError);
        QFETCH(Json, reported);
        CatalogFormFields *fields = showForm(Json { { "color", "black" },
            { "materialNorms",
                Json::array({ Json { { "materialId", "m1" }, { "qtyPerUnit", 2.0 },
                                  { "materialName", "Гранит" }, { "uom", "м²" } },
                    Json { { "materialId", "m2" }, { "qtyPerUnit", 0.25 },
                        { "wastePercent", 7.5 } } }) } });
        MaterialNormsEditor *editor = norms(fields);
        QSignalSpy changed(fields, &CatalogFormFields::changed);
        NormRow *row = editor->rows().at(0);
        retypeText((field == u"qty"_s ? row->qtyField() : row->wasteField())->edit(), text);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(shownError(row->qtyField()), qtyError);
        QCOMPARE(shownError(row->wasteField()), wasteError);
        // The error is checked twice, as the state of the field and as the label's text, since the
        // row shows it in a label of its own.
        QCOMPARE(requireChild<QLabel>(row, u"norm-qty-error"_s)->text(), qtyError);
        QCOMPARE(requireChild<QLabel>(row, u"norm-waste-error"_s)->text(), wasteError);
        // The row stays, whatever the report holds; the other keys keep their place.
        QCOMPARE(editor->rows().size(), 2);
        QCOMPARE(normsOf(fields), reported);
        // Rewriting materialNorms must not reorder the object: color was written first and stays
        // first.
        QVERIFY(fields->values().attributes.begin().key() == "color");
    }

    // Removing the only norm drops the key; the hint says what that means.
    void removingTheLastNormDropsTheKey()
    {
        // The norms stand between two other keys, so the test also shows that taking the key out
        // leaves both neighbours as they were.
        CatalogFormFields *fields = showForm(Json { { "color", "black" },
            { "materialNorms",
                Json::array({ Json { { "materialId", "m1" }, { "qtyPerUnit", 2 } } }) },
            { "size", 3 } });
        MaterialNormsEditor *editor = norms(fields);
        QSignalSpy reports(editor, &MaterialNormsEditor::normsChanged);
        editor->rows().at(0)->removeButton()->click();
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.last().at(0).value<QList<MaterialNorm>>().isEmpty());
        QVERIFY(editor->rows().isEmpty());
        // The key has to be gone altogether; an empty materialNorms array would not pass this
        // comparison.
        QCOMPARE(fields->values().attributes, (Json { { "color", "black" }, { "size", 3 } }));
        QCOMPARE(requireChild<QLabel>(editor, u"norms-hint"_s)->text(),
            u"Не заданы — при запуске заказа в производство потребность в материалах будет "
            u"неизвестна, "
            u"и резерв не проведётся."_s);
    }

    // "Добавить материал" offers the stock without the materials in the rows; the new row
    // waits for a quantity before it counts.
    void addingAMaterialFromStock()
    {
        // All items share one unit, which the new norm is expected to take over from the stock at
        // the end.
        const auto stockItem = [](const QString &id, const QString &code, const QString &name) {
            StockItem item;
            item.materialId = id;
            item.code = code;
            item.name = name;
            item.uom = u"шт"_s;
            return item;
        };
        // m1 is already in a row, so the picker should offer only m2 and m3. The third item has no
        // name, to cover that case on the way into a norm.
        CatalogFormFields *fields = showForm(
            Json { { "materialNorms",
                Json::array({ Json { { "materialId", "m1" }, { "qtyPerUnit", 2 } } }) } },
            { stockItem(u"m1"_s, u"G-1"_s, u"Гранит"_s), stockItem(u"m2"_s, u"C-1"_s, u"Цемент"_s),
                stockItem(u"m3"_s, u"X-1"_s, QString()) });
        MaterialNormsEditor *editor = norms(fields);
        QSignalSpy reports(editor, &MaterialNormsEditor::normsChanged);
        QTest::mouseClick(requireChild<QPushButton>(editor, u"norms-add"_s), Qt::LeftButton);
        MaterialPickerBody *picker = nullptr;
        // The picker and its list appear some time after the click, so the pointer is looked up
        // anew on each try and used only once both expected items are there.
        QVERIFY(waitUntil([&] {
            picker = m_window->findChild<MaterialPickerBody *>();
            return picker && picker->shownItems().size() == 2;
        }));
        QCOMPARE(picker->shownItems().at(0).materialId, u"m2"_s);
        // Picker rows count from 0, so row 1 is m3, the item without a name.
        QTest::mouseClick(
            requireChild<ListTile>(picker, u"material-picker-row-1"_s), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return editor->rows().size() == 2; }));

        NormRow *added = editor->rows().at(1);
        QCOMPARE(added->materialId(), u"m3"_s);
        QCOMPARE(requireChild<QLabel>(added, u"norm-row-name"_s)->text(), QString());
        QCOMPARE(shownError(added->qtyField()), u"Больше нуля"_s);
        // The new row has no quantity and is not yet a valid norm, so the editor stays silent and
        // the form still holds only m1.
        QCOMPARE(reports.size(), 0);
        QCOMPARE(normsOf(fields).size(), size_t(1));

        retypeText(added->qtyField()->edit(), u"3"_s);
        QCOMPARE(shownError(added->qtyField()), QString());
        // Name and unit are copied from the stock item into the norm, the empty name included, and
        // there is no wastePercent because that field was left blank.
        QCOMPARE(normsOf(fields)[1],
            (Json { { "materialId", "m3" }, { "qtyPerUnit", 3.0 }, { "materialName", "" },
                { "uom", "шт" } }));
    }

    void removeButtonsNamePhotosByPosition()
    {
        auto *manager = show(new CatalogImageManager(*m_container, itemId));
        manager->setImages({ photo(u"a.png"_s), photo(u"b.png"_s), photo(u"c.png"_s) });
        // The button's object name and its spoken name both count from 1, so a screen reader's "3"
        // is the third photo.
        QCOMPARE(requireChild<CardRoundButton>(manager, u"image-remove-3"_s)->accessibleName(),
            u"Удалить изображение 3"_s);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
LAPIDOR_TEST_MAIN(TestCatalogFormEditors)
} // namespace tst_catalog_form_editors
#include "tst_catalog_form_editors.moc"
