// The checklist form and the photos page of a visit, as real widgets offscreen in virtual time:
// what they show while the user types and taps, what they refuse and what they hand back.
#include "core/async/detached.h"
#include "core/async/shared_future.h"
#include "core/network/network_exception.h"
#include "core/platform/image_picker_provider.h"
#include "core/state/container.h"
#include "core/theme/kit_colors.h"
#include "core/utils/errors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/card.h"
#include "core/widgets/chip.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/tone_icon.h"
#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/pending_visit_photos.h"
#include "features/site_visits/data/visit_photos_store.h"
#include "features/site_visits/domain/visit_photo_rules.h"
#include "features/site_visits/presentation/visit_checklist_screen.h"
#include "features/site_visits/presentation/visit_photos_screen.h"
#include "support/fake_clock.h"
#include "support/fake_image_picker.h"
#include "support/queued_work.h"
#include "support/test_main.h"
#include "support/widget_helpers.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace tst_visit_forms {

using namespace lapidor;
using namespace lapidor::site_visits;
using namespace lapidor::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The one visit the tests share. Its fixed id and contact name come back in what they assert: the
// store log reads "add V1 ..." and the summary tile reads "Иванова · фото: N". Status, checklist
// and photos are the parts a test varies.
SiteVisit visitOf(VisitStatus status, VisitChecklist checklist = {}, QList<VisitPhoto> photos = {})
{
    SiteVisit visit;
    visit.id = u"V1"_s;
    visit.contactName = u"Иванова"_s;
    visit.surveyor = u"Пётр"_s;
    visit.plannedAt = DateTime::local(2026, 3, 5, 10, 0, 0);
    visit.durationMin = 120;
    visit.status = status;
    visit.checklist = std::move(checklist);
    visit.photos = std::move(photos);
    return visit;
}

// The fixed 09:07 is what the photo rows print before the size, whatever the fake clock says.
// Tests of the size text pass their own byte count.
VisitPhoto photoOf(const QString &id, VisitPhotoAngle angle, qint64 bytes = 2048)
{
    VisitPhoto photo;
    photo.id = id;
    photo.angle = angle;
    photo.bytes = bytes;
    photo.takenAt = DateTime::local(2026, 3, 5, 9, 7, 0);
    photo.fileKey = u"media/"_s + id + u".jpg"_s;
    return photo;
}

// Every required answer of a checklist given.
VisitChecklist completeChecklist()
{
    VisitChecklist c;
    c.cemeteryType = CemeteryType::regular;
    c.plotLengthCm = 200;
    c.plotWidthCm = 100;
    // With no fence, no demolition and access right up to the plot, the follow-up answers (fence
    // sizes, debris removal, carrying distance) are not asked for, so they can stay unset here.
    c.fenceExists = false;
    c.soilSettlement = SoilSettlement::settled;
    c.soilType = SoilType::sand;
    c.foundation = FoundationProposal::strip;
    // An empty list is an answer, "nothing stands there"; an unset optional would count as a
    // question still open.
    c.existingItems = QList<ExistingItem>();
    c.demolition = DemolitionScope::none;
    c.vehicleAccess = VehicleAccess::toPlot;
    c.liftNeeded = false;
    return c;
}

// Encodes a tiny picture in memory, so the photo dialog gets bytes that really decode instead of
// needing an image file on disk.
QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The photo store as the page uses it: what it was asked, with answers the test sets and an
// add that can be held.
class FakePhotosStore final : public VisitPhotosStore
{
public:
    // One line for each add, remove and load, in call order. Tests compare it literally, so
    // changing the wording of an entry breaks them.
    QStringList calls;
    // While engaged, add() logs its call and then waits on this future, which keeps the page busy
    // until the test completes it.
    std::optional<Completer<void>> addGate;
    // Thrown by add() after the gate, so a test can combine a held store with a failing one. Null
    // means success.
    std::exception_ptr addFailure;
    std::exception_ptr removeFailure;
    // Returned by load() for any photo. Tests set it before tapping a row: plain text for an
    // unreadable picture, pngBytes() for a real one.
    QByteArray picture;
    int confirmedAsked = 0;

    // Logs first, then waits, then fails or answers. Because of that order a test can check what
    // was asked while the photo is still being stored.
    QCoro::Task<VisitPhotoAdded> add(
        QString visitId, VisitPhotoAngle angle, QByteArray jpeg, SiteVisit) override
    {
        calls << u"add "_s + visitId + u' ' + code(angle) + u' ' + QString::number(jpeg.size());
        if (addGate)
            co_await addGate->future();
        if (addFailure)
            std::rethrow_exception(addFailure);
        VisitPhotoAdded added;
        // The id comes from the length of the whole log, so a first add gives "new-1"; earlier
        // loads and removals would raise the number. The size is 3072 bytes whatever was passed
        // in, which the row shows as 3 КБ.
        added.photo = photoOf(u"new-"_s + QString::number(calls.size()), angle, 3072);
        co_return added;
    }
    // Being a coroutine, it delivers removeFailure to whoever awaits the task, not at the call
    // itself.
    QCoro::Task<void> remove(QString visitId, QString photoId) override
    {
        calls << u"remove "_s + visitId + u' ' + photoId;
        if (removeFailure)
            std::rethrow_exception(removeFailure);
        co_return;
    }
    QCoro::Task<QByteArray> load(VisitPhoto photo) override
    {
        calls << u"load "_s + photo.id;
        co_return picture;
    }
    // Answers with a set that is present but empty: the store did reply and confirms no photo,
    // unlike nullopt, which carries no set at all. The count lets a test prove the question was
    // not asked.
    QCoro::Task<std::optional<QSet<QString>>> confirmedPhotoIds(QString) override
    {
        ++confirmedAsked;
        co_return QSet<QString> {};
    }
};

} // namespace

// Drives the two pages through their object names. init() makes fresh fakes, a test calls start()
// to build the container and host, then open() to put a page over the host; cleanup() takes it all
// down in the reverse direction. Actions go through tap(), which lets queued work finish, so
// assertions can follow directly.
class TestVisitForms : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::shared_ptr<FakeClock> m_clock;
    // Kept here even when start(false) leaves it out of the container, so a test can still inspect
    // its log.
    std::shared_ptr<FakePhotosStore> m_store;
    std::shared_ptr<FakeImagePicker> m_picker;
    // Pages are constructed with a reference to this container, so it has to outlive them;
    // cleanup() resets the host first.
    std::unique_ptr<ProviderContainer> m_container;
    // Parent of the pages. Source sheets and photo dialogs are searched from here, not from the
    // page.
    std::unique_ptr<QWidget> m_host;
    // Turns null when the page is deleted, and notice() then returns an empty string instead of
    // touching a dead widget.
    QPointer<QWidget> m_page;

    // Builds the container and the host. It is separate from init() because tests differ in
    // whether a store exists and in what the journal already holds.
    void start(bool withStore = true, const QList<PendingVisitPhoto> &journal = {})
    {
        const QString path = m_dir->filePath(u"journal.json"_s);
        // With no entries the file is not created at all, so the journal starts from a missing
        // file.
        if (!journal.isEmpty()) {
            Json list = Json::array();
            for (const PendingVisitPhoto &entry : journal)
                list.push_back(entry.toJson());
            // The file object ends with this block, which closes and flushes it before the
            // container and any page can read the journal.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::fromStdString(list.dump()));
        }
        // Stays null without a store. The provider is still overridden, so the page sees "no
        // store" as a value.
        std::shared_ptr<VisitPhotosStore> store;
        if (withStore)
            store = m_store;
        // Clock, store and picker are fakes, while the journal is the real file-backed one over a
        // path in the temporary directory, so its reading and parsing are exercised too.
        m_container = std::make_unique<ProviderContainer>(std::vector<Override> {
            clockProvider.overrideWithValue(std::shared_ptr<Clock>(m_clock)),
            visitPhotosStoreProvider.overrideWithValue(store),
            imagePickerProvider.overrideWithValue(std::shared_ptr<ImagePicker>(m_picker)),
            pendingVisitPhotosJournalProvider.overrideWithValue(
                std::shared_ptr<PendingVisitPhotosJournal>(
                    std::make_shared<FilePendingVisitPhotosJournal>(
                        [path]() -> QCoro::Task<QString> { co_return path; }))),
        });
        m_host = std::make_unique<QWidget>();
        m_host->resize(700, 1400);
        // Must be shown: checklistSizeTest asserts screen->isVisible(), which is true only while
        // the ancestors are visible as well.
        m_host->show();
    }

    // Runs pending coroutine steps and queued events against the fake clock. After it a closed
    // page has been deleted, which is why tests check their QPointer for null only after settling.
    void settle()
    {
        runQueuedWork(m_clock.get(), 6);
    }

    // Returns a QPointer because many tests end by checking that the page has deleted itself; a
    // raw pointer would dangle there. The page's own start-up work has run by the time this
    // returns.
    template <typename Screen> QPointer<Screen> open(const SiteVisit &visit)
    {
        auto *screen = new Screen(*m_container, visit);
        openPageOver(m_host.get(), screen);
        m_page = screen;
        settle();
        return screen;
    }

    // Does not settle: the callers read the summary and the notes straight after typing, so the
    // form has to update within the text change itself.
    void type(VisitChecklistScreen *screen, const QString &key, const QString &text)
    {
        retypeText(requireChild<QLineEdit>(screen, key), text);
    }
    // The root may be a page, a sheet or a dialog, and the tap may close it, so callers must not
    // use a raw pointer to the root or its children afterwards without looking it up again.
    void tap(QWidget *root, const QString &key)
    {
        auto *control = requireChild<QWidget>(root, key);
        // Hidden inputs stay in the widget tree, so finding a control proves nothing about the
        // user being able to reach it.
        QVERIFY2(control->isVisibleTo(root), qPrintable(key));
        // Buttons get click(), which needs no position and does nothing while the button is
        // disabled. Other widgets, such as tiles, get a real mouse click at their centre.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            button->click();
        else
            QTest::mouseClick(control, Qt::LeftButton);
        settle();
    }
    QString summary(QWidget *screen) const
    {
        return requireChild<QLabel>(screen, u"cl-missing-text"_s)->text();
    }
    // The hints share one object name, so this collects all of them; an empty list means the form
    // has nothing to warn about.
    QStringList notes(QWidget *screen) const
    {
        QStringList texts;
        for (QLabel *label : screen->findChildren<QLabel *>(u"cl-note-hint"_s))
            texts << label->text();
        return texts;
    }
    // Visibility is judged relative to the page, so it reports whether a section is hidden by the
    // form. The control must exist, hidden or not.
    bool shown(QWidget *screen, const QString &key) const
    {
        return requireChild<QWidget>(screen, key)->isVisibleTo(screen);
    }
    // The notice over the page opened last.
    QString notice() const { return m_page ? latestSnackText(m_page) : QString(); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_clock = std::make_shared<FakeClock>(DateTime::local(2026, 3, 5, 12, 0, 0));
        m_store = std::make_shared<FakePhotosStore>();
        m_picker = std::make_shared<FakeImagePicker>();
    }

    // Runs after failed tests too, so it has to cope with a page still open and an add still held.
    void cleanup()
    {
        // Releases an add() still waiting on the gate, so its coroutine can finish while the
        // store, the page and the container exist.
        if (m_store && m_store->addGate)
            m_store->addGate->complete();
        settle();
        // The page goes before the container it refers to, and the settle that follows lets work
        // left over from closing it run while the providers are still there.
        m_host.reset();
        settle();
        m_container.reset();
        m_store.reset();
    }

    // --- The checklist form ---

    void checklistSizeTest_data()
    {
        // Keys and texts alternate in one list, so a row can fill several inputs in a chosen
        // order.
        QTest::addColumn<QStringList>("typed"); // key, text, key, text ...
        QTest::addColumn<QString>("fence"); // the fence chip tapped last, or none
        QTest::addColumn<QString>("refusal"); // empty: saved
        // Zero is refused along with negative numbers; the width row with -5 gets the same
        // wording.
        QTest::newRow("length 0") << QStringList { u"cl-length"_s, u"0"_s } << QString()
                                  << u"Длина участка должен быть больше нуля"_s;
        // The limit is 20 m, that is 2000 cm. 2500 is refused, the next row shows that exactly
        // 2000 passes, and the diagonal row shows that 2001 does not.
        QTest::newRow("length 2500") << QStringList { u"cl-length"_s, u"2500"_s } << QString()
                                     << u"Длина участка больше 20 м — проверьте, это сантиметры"_s;
        QTest::newRow("length 2000")
            << QStringList { u"cl-length"_s, u"2000"_s } << QString() << QString();
        // Text that is no number counts as not given, so there is no size to refuse and a planned
        // visit saves without it.
        QTest::newRow("letters pass")
            << QStringList { u"cl-length"_s, u"abc"_s } << QString() << QString();
        QTest::newRow("width negative") << QStringList { u"cl-width"_s, u"-5"_s } << QString()
                                        << u"Ширина участка должен быть больше нуля"_s;
        // Both values are bad and the diagonal is typed first, yet the width is reported: the
        // order of checking is the form's, not the order of typing.
        QTest::newRow("first failing wins")
            << QStringList { u"cl-diag1"_s, u"3000"_s, u"cl-width"_s, u"0"_s } << QString()
            << u"Ширина участка должен быть больше нуля"_s;
        QTest::newRow("diagonal 2") << QStringList { u"cl-diag2"_s, u"2001"_s } << QString()
                                    << u"Диагональ больше 20 м — проверьте, это сантиметры"_s;
        // Answering "Нет" hides the fence inputs, but the text left in them is still checked, so a
        // bad hidden size blocks saving.
        QTest::newRow("hidden fence length")
            << QStringList { u"cl-fence-l"_s, u"0"_s } << u"cl-Ограда есть-Нет"_s
            << u"Длина ограды должен быть больше нуля"_s;
        // Tapping "Да" a second time leaves the answer as it is, so the width is still shown when
        // it is refused.
        QTest::newRow("fence width shown")
            << QStringList { u"cl-fence-w"_s, u"2100"_s } << u"cl-Ограда есть-Да"_s
            << u"Ширина ограды больше 20 м — проверьте, это сантиметры"_s;
    }

    void checklistSizeTest()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, fence);
        QFETCH(QString, refusal);
        start();
        // The fence inputs are typed while shown; the answer may hide them afterwards.
        QPointer<VisitChecklistScreen> screen
            = open<VisitChecklistScreen>(visitOf(VisitStatus::planned));
        // Given in every row, including those that do not concern the fence; the fence sizes left
        // empty do not stop saving.
        tap(screen, u"cl-Ограда есть-Да"_s);
        for (int i = 0; i + 1 < typed.size(); i += 2)
            type(screen, typed[i], typed[i + 1]);
        if (!fence.isEmpty())
            tap(screen, fence);
        // Copied out of the signal, because the page is gone by the time the result is checked.
        std::optional<VisitChecklist> saved;
        connect(screen, &VisitChecklistScreen::saved, this,
            [&saved](const VisitChecklist &checklist) { saved = checklist; });

        tap(screen, u"cl-save"_s);
        // Saving hands back the checklist and closes the page. A refusal does neither: it shows a
        // notice and leaves the page open with what was typed.
        if (refusal.isEmpty()) {
            QVERIFY(saved);
            QVERIFY(!screen);
        } else {
            QCOMPARE(notice(), refusal);
            QVERIFY(!saved);
            QVERIFY(screen && screen->isVisible());
        }
    }

    void checklistFollowsTyping()
    {
        start();
        VisitChecklist given = completeChecklist();
        // Only the length is taken out, yet the summary names length and width together, since the
        // two form one required item.
        given.plotLengthCm.reset();
        given.slopePercent = 2.0;
        given.maxHeightCm = 150;
        QPointer<VisitChecklistScreen> screen
            = open<VisitChecklistScreen>(visitOf(VisitStatus::onsite, given));
        // Filled once from the visit: the slope keeps its point.
        QCOMPARE(requireChild<QLineEdit>(screen, u"cl-slope"_s)->text(), u"2.0"_s);
        QCOMPARE(requireChild<QLineEdit>(screen, u"cl-height"_s)->text(), u"150"_s);
        QCOMPARE(requireChild<QLineEdit>(screen, u"cl-width"_s)->text(), u"100"_s);
        QCOMPARE(summary(screen), u"Не хватает: длина и ширина участка."_s);
        // This is the slope hint for 2.0 %. The height of 150 adds none: the list becomes empty
        // below once the slope is no longer valid.
        QCOMPARE(notes(screen).size(), 1);

        // Letters leave the length missing, so the summary does not change until a number is
        // typed.
        type(screen, u"cl-length"_s, u"abc"_s);
        QCOMPARE(summary(screen), u"Не хватает: длина и ширина участка."_s);
        type(screen, u"cl-length"_s, u"210"_s);
        QCOMPARE(summary(screen), u"Всё обязательное заполнено — можно отметить «Выполнен»."_s);
        // Compares addresses, not colours: the card has to point at the kit's own colour object.
        QVERIFY(requireChild<Card>(screen, u"cl-missing"_s)->tint() == &kit::positiveColor);

        // A decimal comma is accepted as well as the point the field was filled with, and the hint
        // prints the number with a comma.
        type(screen, u"cl-slope"_s, u"2,5"_s);
        QCOMPARE(notes(screen), QStringList { u"Уклон 2,5 % — фундамент глубже или уступами"_s });
        // A negative slope is read as no slope at all: the hint goes and the value in the
        // checklist is unset.
        type(screen, u"cl-slope"_s, u"-3"_s);
        QVERIFY(notes(screen).isEmpty());
        QVERIFY(!screen->currentChecklist().slopePercent);
        // 502 - 500 = 2 cm, already enough for a hint. The slope is unset by now, so this is the
        // only one in the list.
        type(screen, u"cl-diag1"_s, u"500"_s);
        type(screen, u"cl-diag2"_s, u"502"_s);
        QCOMPARE(notes(screen).size(), 1);
        QVERIFY(notes(screen)[0].startsWith(u"Диагонали расходятся на 2 см"_s));
        QVERIFY(shown(screen, u"cl-missing"_s));
    }

    void checklistChipsAndDependents()
    {
        start();
        QPointer<VisitChecklistScreen> screen
            = open<VisitChecklistScreen>(visitOf(VisitStatus::planned));
        const auto helper
            = [&] { return requireChild<QLabel>(screen, u"cl-height-helper"_s)->text(); };
        QCOMPARE(helper(), QString());
        // The height limit follows the cemetery type: 100 cm for a lawn, 180 cm when the type is
        // unknown, and no text before a type is chosen.
        tap(screen, u"cl-CemeteryType-LAWN"_s);
        QCOMPARE(helper(), u"по правилам до 100 см"_s);
        tap(screen, u"cl-CemeteryType-UNKNOWN"_s);
        QCOMPARE(helper(), u"по правилам до 180 см"_s);
        // Tapping the chosen chip keeps the answer.
        tap(screen, u"cl-CemeteryType-UNKNOWN"_s);
        QCOMPARE(screen->currentChecklist().cemeteryType, CemeteryType::unknown);
        QVERIFY(requireChild<Chip>(screen, u"cl-CemeteryType-UNKNOWN"_s)->isChecked());
        QVERIFY(!requireChild<Chip>(screen, u"cl-CemeteryType-LAWN"_s)->isChecked());

        // Typed values ride along with chip changes; hidden inputs keep their text.
        type(screen, u"cl-length"_s, u"220"_s);
        tap(screen, u"cl-Ограда есть-Да"_s);
        QVERIFY(shown(screen, u"cl-fence-l"_s));
        type(screen, u"cl-fence-l"_s, u"180"_s);
        tap(screen, u"cl-Ограда есть-Нет"_s);
        QVERIFY(!shown(screen, u"cl-fence-l"_s));
        QCOMPARE(screen->currentChecklist().plotLengthCm, 220);
        // Hiding the fence inputs does not drop their value from the checklist in memory, but
        // toMap() writes null for it while the answer is "no". That way a mistaken tap loses
        // nothing and no stale size is written out.
        QCOMPARE(screen->currentChecklist().fenceInnerLengthCm, 180);
        QCOMPARE(screen->currentChecklist().toMap()["fenceInnerLengthCm"], Json(nullptr));
        tap(screen, u"cl-Ограда есть-Да"_s);
        QCOMPARE(requireChild<QLineEdit>(screen, u"cl-fence-l"_s)->text(), u"180"_s);

        QVERIFY(!shown(screen, u"cl-weight"_s));
        // Partial demolition brings up the weight and makes debris removal a required answer;
        // choosing no demolition takes both away again.
        tap(screen, u"cl-DemolitionScope-PARTIAL"_s);
        QVERIFY(shown(screen, u"cl-weight"_s));
        QVERIFY(summary(screen).contains(u"вывоз мусора после демонтажа"_s));
        tap(screen, u"cl-DemolitionScope-NONE"_s);
        QVERIFY(!shown(screen, u"cl-weight"_s));
        QVERIFY(!shown(screen, u"cl-Вывоз мусора-Да"_s));
        QVERIFY(!summary(screen).contains(u"вывоз мусора"_s));

        QVERIFY(!shown(screen, u"cl-carry"_s));
        tap(screen, u"cl-VehicleAccess-TO_PATH"_s);
        QVERIFY(shown(screen, u"cl-carry"_s));

        // These chips add up instead of replacing one another, and a second tap on a chosen one
        // removes it, so the list goes from three items to two below.
        for (const QString &item : { u"STELA"_s, u"FENCE"_s, u"TEMP_CROSS"_s })
            tap(screen, u"cl-ExistingItem-"_s + item);
        QCOMPARE(screen->currentChecklist().existingItems,
            (QList<ExistingItem> {
                ExistingItem::stela, ExistingItem::fence, ExistingItem::tempCross }));
        QVERIFY(shown(screen, u"cl-ExistingCondition-GOOD"_s));
        QVERIFY(summary(screen).contains(u"состояние старого памятника"_s));
        tap(screen, u"cl-ExistingItem-FENCE"_s);
        QCOMPARE(screen->currentChecklist().existingItems->size(), 2);
        // The bare-plot chip empties the list but leaves it answered, so the question leaves the
        // summary and the condition of the old monument is no longer asked.
        tap(screen, u"cl-bare"_s);
        QCOMPARE(screen->currentChecklist().existingItems, QList<ExistingItem>());
        QVERIFY(!shown(screen, u"cl-ExistingCondition-GOOD"_s));
        QVERIFY(!summary(screen).contains(u"что стоит на участке"_s));
        QVERIFY(requireChild<Chip>(screen, u"cl-bare"_s)->isChecked());

        // "None" and a concrete obstacle exclude each other, in both directions: choosing either
        // one unchecks the other.
        tap(screen, u"cl-Obstacle-TREES"_s);
        QVERIFY(!requireChild<Chip>(screen, u"cl-Препятствия-none"_s)->isChecked());
        tap(screen, u"cl-Препятствия-none"_s);
        QCOMPARE(screen->currentChecklist().obstacles, QList<Obstacle>());
        QVERIFY(!requireChild<Chip>(screen, u"cl-Obstacle-TREES"_s)->isChecked());
    }

    void checklistRefusedByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("refusal");
        // A visit already done may not be saved with gaps, whereas the planned visits in
        // checklistSizeTest save half empty. A canceled visit is refused even with a complete
        // checklist.
        QTest::newRow("done, incomplete")
            << int(VisitStatus::done) << false << u"Выезд выполнен — не хватает: тип кладбища."_s;
        QTest::newRow("done, complete") << int(VisitStatus::done) << true << QString();
        QTest::newRow("canceled") << int(VisitStatus::canceled) << true
                                  << u"Выезд «Отменён» — чек-лист не заполняется."_s;
    }

    void checklistRefusedByStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, complete);
        QFETCH(QString, refusal);
        start();
        VisitChecklist checklist = completeChecklist();
        // Clearing a single answer makes the refusal name exactly that one.
        if (!complete)
            checklist.cemeteryType.reset();
        QPointer<VisitChecklistScreen> screen
            = open<VisitChecklistScreen>(visitOf(static_cast<VisitStatus>(status), checklist));
        // Counted, not just flagged, so a signal sent twice by one save would be caught.
        int saves = 0;
        connect(screen, &VisitChecklistScreen::saved, this, [&saves] { ++saves; });
        tap(screen, u"cl-save"_s);
        if (refusal.isEmpty()) {
            QCOMPARE(saves, 1);
            QVERIFY(!screen);
        } else {
            QCOMPARE(notice(), refusal);
            QCOMPARE(saves, 0);
            QVERIFY(screen);
        }
    }

    // Going back closes the page at once, with no question about the typed length and no saved
    // signal.
    void checklistLeftWithoutResult()
    {
        start();
        QPointer<VisitChecklistScreen> screen
            = open<VisitChecklistScreen>(visitOf(VisitStatus::planned));
        int saves = 0;
        connect(screen, &VisitChecklistScreen::saved, this, [&saves] { ++saves; });
        type(screen, u"cl-length"_s, u"300"_s);
        requireChild<PageHeader>(screen, QString())->backButton()->click();
        settle();
        QVERIFY(!screen);
        QCOMPARE(saves, 0);
    }

    // --- The photos page ---

    void photosSummaryAndRows()
    {
        start();
        QPointer<VisitPhotosScreen> empty = open<VisitPhotosScreen>(visitOf(VisitStatus::onsite));
        auto *summaryTile = requireChild<ListTile>(empty, u"vp-summary"_s);
        QCOMPARE(summaryTile->title(), u"Не хватает: Общий вид участка, От ног"_s);
        QCOMPARE(summaryTile->subtitle(), u"Иванова · фото: 0"_s);
        // Closes the first page before the second opens. Its summary tile goes with it, so the
        // pointer has to be fetched again from the new page.
        empty->leave();
        settle();

        VisitChecklist items;
        // An item standing on the plot makes the close-up of the old monument required. The
        // overall angle is photographed twice and drops out, leaving the view from the foot and
        // the close-up.
        items.existingItems = QList<ExistingItem> { ExistingItem::stela };
        QPointer<VisitPhotosScreen> screen
            = open<VisitPhotosScreen>(visitOf(VisitStatus::onsite, items,
                { photoOf(u"a"_s, VisitPhotoAngle::overall, 1536),
                    photoOf(u"b"_s, VisitPhotoAngle::overall, 1535),
                    photoOf(u"c"_s, VisitPhotoAngle::left, 500) }));
        summaryTile = requireChild<ListTile>(screen, u"vp-summary"_s);
        QCOMPARE(summaryTile->title(), u"Не хватает: От ног, Старый памятник крупно"_s);
        QCOMPARE(summaryTile->subtitle(), u"Иванова · фото: 3"_s);
        // Sizes are rounded to the nearest 1024 bytes: 1536 is exactly 1.5 and gives 2, 1535 falls
        // just short and gives 1, and 500 gives 0.
        QCOMPARE(requireChild<ListTile>(screen, u"vp-photo-a"_s)->title(), u"09:07 · 2 КБ"_s);
        QCOMPARE(requireChild<ListTile>(screen, u"vp-photo-b"_s)->title(), u"09:07 · 1 КБ"_s);
        QCOMPARE(requireChild<ListTile>(screen, u"vp-photo-c"_s)->title(), u"09:07 · 0 КБ"_s);
        // Required and photographed: the check mark, and still marked required.
        QCOMPARE(
            requireChild<ToneIcon>(screen, u"vp-icon-OVERALL"_s)->iconName(), u"check_circle"_s);
        QCOMPARE(requireChild<QLabel>(screen, u"vp-title-OVERALL"_s)->text(),
            u"Общий вид участка — обязательно"_s);
        QCOMPARE(
            requireChild<ToneIcon>(screen, u"vp-icon-FROM_FOOT"_s)->iconName(), u"error_outline"_s);
        // An optional angle with a photo gets the check mark too, but no "обязательно" in its
        // title; an optional one without a photo keeps the empty circle.
        QCOMPARE(requireChild<ToneIcon>(screen, u"vp-icon-LEFT"_s)->iconName(), u"check_circle"_s);
        QCOMPARE(requireChild<QLabel>(screen, u"vp-title-LEFT"_s)->text(), u"Слева"_s);
        QCOMPARE(requireChild<ToneIcon>(screen, u"vp-icon-RIGHT"_s)->iconName(),
            u"radio_button_unchecked"_s);
        // Starts as true, so the final check passes only if the signal arrived and carried false.
        bool changed = true;
        connect(
            screen, &VisitPhotosScreen::left, this, [&changed](bool value) { changed = value; });
        QTest::keyClick(screen, Qt::Key_Escape);
        settle();
        QVERIFY(!screen);
        QVERIFY(!changed);
    }

    void photoTakenWhileOthersWait()
    {
        start();
        // Engaged before the tap, so the add stays unfinished and the busy state can be examined.
        m_store->addGate.emplace();
        QPointer<VisitPhotosScreen> screen = open<VisitPhotosScreen>(visitOf(VisitStatus::onsite));
        // The 700 bytes reappear in the store log, which shows that the picked data reaches the
        // store with its size unchanged.
        m_picker->queueAnswer(PickedFile::inMemory(QByteArray(700, 'j'), u"p.jpg"_s));
        tap(screen, u"vp-shoot-FROM_FOOT"_s);
        auto *sheet = m_host->findChild<BottomSheet *>(u"vp-source-sheet"_s);
        QVERIFY(sheet);
        QVERIFY(labelTexts(sheet).contains(u"От ног"_s));
        tap(sheet, u"vp-source-camera"_s);

        QCOMPARE(m_picker->calls().size(), 1);
        QCOMPARE(m_picker->calls()[0].source, ImageSource::Camera);
        // The page asks the picker to limit the picture; the store call has no size or quality
        // parameter of its own.
        QCOMPARE(m_picker->calls()[0].maxSize, QSize(1600, 1600));
        QCOMPARE(m_picker->calls()[0].quality, 75);
        QCOMPARE(m_store->calls, QStringList { u"add V1 FROM_FOOT 700"_s });
        QVERIFY(screen->isBusy());
        QVERIFY(shown(screen, u"vp-progress"_s));
        // One photo being stored blocks the buttons of all angles, not just its own. The second
        // request below therefore calls takePhoto() directly, since a disabled button would not
        // pass it on.
        for (const VisitPhotoAngle angle : allVisitPhotoAngles)
            QVERIFY(!requireChild<QToolButton>(screen, u"vp-shoot-"_s + code(angle))->isEnabled());
        // A second request while the first is stored does nothing: no sheet, no picker.
        launchDetached(screen->takePhoto(VisitPhotoAngle::left), u"second photo"_s);
        settle();
        QVERIFY(!m_host->findChild<BottomSheet *>(u"vp-source-sheet"_s));
        QCOMPARE(m_picker->calls().size(), 1);

        m_store->addGate->complete();
        settle();
        QVERIFY(!screen->isBusy());
        QVERIFY(!shown(screen, u"vp-progress"_s));
        QCOMPARE(notice(), u"Фото «От ног» сохранено"_s);
        // "new-1" because the add was the first entry in the log, and 3 КБ because the fake
        // reports 3072 bytes: the row is built from the store's answer, not from the 700 bytes
        // picked.
        QCOMPARE(requireChild<ListTile>(screen, u"vp-photo-new-1"_s)->title(), u"09:07 · 3 КБ"_s);
        QCOMPARE(
            requireChild<ListTile>(screen, u"vp-summary"_s)->subtitle(), u"Иванова · фото: 1"_s);
        QVERIFY(requireChild<QToolButton>(screen, u"vp-shoot-LEFT"_s)->isEnabled());

        // Cancelled in the picker: nothing stored.
        m_picker->queueCancel();
        tap(screen, u"vp-shoot-LEFT"_s);
        tap(m_host->findChild<BottomSheet *>(u"vp-source-sheet"_s), u"vp-source-gallery"_s);
        // Index 1 is this attempt, as the request made while busy did not reach the picker.
        QCOMPARE(m_picker->calls()[1].source, ImageSource::Gallery);
        QCOMPARE(m_store->calls.size(), 1);

        bool changed = false;
        connect(
            screen, &VisitPhotosScreen::left, this, [&changed](bool value) { changed = value; });
        screen->leave();
        settle();
        // True because of the photo stored earlier; cancelling the second one does not take that
        // back.
        QVERIFY(changed);
    }

    void photoFailures_data()
    {
        QTest::addColumn<int>("kind");
        // The whole notice for the rule and argument rows, but just its beginning for the network
        // row, where a description of the failure follows.
        QTest::addColumn<QString>("expected");
        QTest::newRow("rule") << 0 << u"Выезд «Отменён» — фото не добавляются."_s;
        QTest::newRow("argument") << 1 << u"Снимок пустой"_s;
        QTest::newRow("network") << 2 << u"Фото не сохранено: "_s;
    }

    void photoFailures()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        start();
        // Canceled in all three rows, and the sheet and the picker still open: the page leaves the
        // refusal to the store and shows what it throws.
        const SiteVisit visit = visitOf(VisitStatus::canceled);
        // Takes the text from the domain rule for this same visit, so the notice is compared with
        // the real wording. The dereference relies on a canceled visit having such an error.
        if (kind == 0)
            m_store->addFailure = std::make_exception_ptr(StateError(*photoAddError(visit)));
        else if (kind == 1)
            m_store->addFailure = std::make_exception_ptr(ArgumentError(u"Снимок пустой"_s));
        else
            m_store->addFailure = std::make_exception_ptr(
                NetworkException(NetworkException::Kind::Socket, u"refused"_s));
        QPointer<VisitPhotosScreen> screen = open<VisitPhotosScreen>(visit);
        m_picker->queueAnswer(PickedFile::inMemory(QByteArray(10, 'j'), u"p.jpg"_s));
        tap(screen, u"vp-shoot-OVERALL"_s);
        tap(m_host->findChild<BottomSheet *>(u"vp-source-sheet"_s), u"vp-source-camera"_s);
        if (kind == 2) {
            QVERIFY(notice().startsWith(expected));
            QVERIFY(notice().size() > expected.size());
        } else {
            QCOMPARE(notice(), expected);
        }
        // A failed add has to release the page as a successful one does, and must not count as a
        // change.
        QVERIFY(!screen->isBusy());
        QVERIFY(!screen->changed());
    }

    void photoOpenedAndRemoved()
    {
        start();
        QPointer<VisitPhotosScreen> screen
            = open<VisitPhotosScreen>(visitOf(VisitStatus::onsite, {},
                { photoOf(u"a"_s, VisitPhotoAngle::overall),
                    photoOf(u"b"_s, VisitPhotoAngle::fromFoot) }));
        // Looked up anew on each use, because every tap on a row opens another dialog and closing
        // destroys it.
        const auto dialog
            = [&] { return m_host->findChild<InWindowDialog *>(u"vp-photo-dialog"_s); };

        // A stored picture that is no image.
        m_store->picture = "not a picture";
        tap(screen, u"vp-photo-a"_s);
        settle();
        QVERIFY(dialog());
        QCOMPARE(dialog()->title(), u"Общий вид участка"_s);
        QCOMPARE(
            requireChild<QLabel>(dialog(), u"vp-photo-view"_s)->text(), u"Снимок не читается"_s);
        tap(dialog(), u"vp-photo-close"_s);
        QVERIFY(!dialog());
        // Looking at a photo costs one load and nothing else; closing the dialog asks nothing of
        // the store.
        QCOMPARE(m_store->calls, QStringList { u"load a"_s });

        // A picture, then a refused removal: the photo stays.
        m_store->picture = pngBytes();
        m_store->removeFailure = std::make_exception_ptr(StateError(u"Нельзя удалить"_s));
        tap(screen, u"vp-photo-b"_s);
        settle();
        QVERIFY(!requireChild<QLabel>(dialog(), u"vp-photo-view"_s)->pixmap().isNull());
        tap(dialog(), u"vp-photo-remove"_s);
        // A StateError is shown word for word, while the network failure further down is put
        // behind a "Фото не удалено: " prefix.
        QCOMPARE(notice(), u"Нельзя удалить"_s);
        QVERIFY(screen->findChild<ListTile *>(u"vp-photo-b"_s));
        QVERIFY(!screen->changed());

        m_store->removeFailure = std::make_exception_ptr(
            NetworkException(NetworkException::Kind::Socket, u"refused"_s));
        tap(screen, u"vp-photo-b"_s);
        settle();
        tap(dialog(), u"vp-photo-remove"_s);
        QVERIFY(notice().startsWith(u"Фото не удалено: "_s));

        // The same steps now succeed: the row disappears and the page reports a change, which
        // neither of the failed attempts caused.
        m_store->removeFailure = nullptr;
        tap(screen, u"vp-photo-b"_s);
        settle();
        tap(dialog(), u"vp-photo-remove"_s);
        QCOMPARE(notice(), u"Фото удалено"_s);
        QVERIFY(!screen->findChild<ListTile *>(u"vp-photo-b"_s));
        QCOMPARE(m_store->calls.last(), u"remove V1 b"_s);
        QVERIFY(screen->changed());
    }

    void lostPhotosShownUntilUnderstood()
    {
        const VisitPhoto lost = photoOf(u"a"_s, VisitPhotoAngle::overall);
        // The first entry belongs to the open visit and to a photo it lists; the second belongs to
        // another visit, so its card must not appear here.
        start(true,
            { PendingVisitPhoto { u"V1"_s, lost, u"файл отклонён"_s },
                PendingVisitPhoto { u"V2"_s, photoOf(u"x"_s, VisitPhotoAngle::left), u"нет"_s } });
        QPointer<VisitPhotosScreen> screen
            = open<VisitPhotosScreen>(visitOf(VisitStatus::onsite, {}, { lost }));
        // The journal comes from a real file, so its result is waited for instead of being
        // expected right after open().
        QVERIFY(waitUntil([&] { return screen->findChild<Card *>(u"vp-lost-a"_s) != nullptr; }));
        auto *card = requireChild<Card>(screen, u"vp-lost-a"_s);
        // The card is built from the journal entry: angle and time of the photo first, then the
        // stored reason.
        QCOMPARE(labelTexts(card),
            (QStringList { u"Фото «Общий вид участка» 09:07 не сохранилось — снимите заново"_s,
                u"файл отклонён"_s }));
        QCOMPARE(requireChild<QPushButton>(card, u"vp-lost-ok-a"_s)->text(), u"Понятно"_s);
        QVERIFY(!screen->findChild<Card *>(u"vp-lost-x"_s));
        // The lost photo counts for nothing while its card is shown.
        QVERIFY(!screen->findChild<ListTile *>(u"vp-photo-a"_s));
        QCOMPARE(
            requireChild<ListTile>(screen, u"vp-summary"_s)->subtitle(), u"Иванова · фото: 0"_s);

        // Dismissing the card puts the photo back into the list and the count, since the visit
        // still contains it. That is not a change to the visit, so changed() stays false.
        tap(screen, u"vp-lost-ok-a"_s);
        QVERIFY(!screen->findChild<Card *>(u"vp-lost-a"_s));
        QVERIFY(screen->findChild<ListTile *>(u"vp-photo-a"_s));
        QCOMPARE(
            requireChild<ListTile>(screen, u"vp-summary"_s)->subtitle(), u"Иванова · фото: 1"_s);
        QVERIFY(!screen->changed());
    }

    void photosWithoutStoreDoNothing()
    {
        // The page still opens and lists its photos without a store, but neither shooting nor
        // opening a photo leads to a sheet or a dialog.
        start(false);
        QPointer<VisitPhotosScreen> screen = open<VisitPhotosScreen>(
            visitOf(VisitStatus::onsite, {}, { photoOf(u"a"_s, VisitPhotoAngle::overall) }));
        tap(screen, u"vp-shoot-OVERALL"_s);
        QVERIFY(!m_host->findChild<BottomSheet *>());
        tap(screen, u"vp-photo-a"_s);
        settle();
        QVERIFY(!m_host->findChild<InWindowDialog *>());
        QCOMPARE(m_store->confirmedAsked, 0);
        QVERIFY(m_store->calls.isEmpty());
    }
};

LAPIDOR_TEST_MAIN(TestVisitForms)
} // namespace tst_visit_forms
#include "tst_visit_forms.moc"
