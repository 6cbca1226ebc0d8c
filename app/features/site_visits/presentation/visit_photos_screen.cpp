/*
 * Shows a visit's photos grouped by angle and lets the user take, view and delete them. The rows
 * are built from the photo list, the lost-photo records and the busy flag, so a change to one of
 * these is seen only after a rebuild. Taking and opening a photo are detached coroutines that can
 * outlast the screen: they hold the store by shared pointer and check a guarded pointer to the
 * screen after a wait before touching its members. Adding or deleting a photo sets a changed flag,
 * which goes out with the left signal.
 */
#include "features/site_visits/presentation/visit_photos_screen.h"

#include "core/async/detached.h"
#include "core/platform/image_picker_provider.h"
#include "core/platform/platform_error.h"
#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/display_time.h"
#include "core/utils/errors.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/card.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/page_header.h"
#include "core/widgets/section_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/tone_icon.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/site_visits/data/lost_visit_photos.h"
#include "features/site_visits/data/visit_photos_store.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace lapidor::site_visits {

namespace {

// The picker scales to this and re-encodes at this quality, so an upload stays small.
constexpr int pickedSide = 1600;
constexpr int pickedQuality = 75;
// A stored picture bigger than this, or one that would decode to more (MiB), is not shown.
constexpr qsizetype maxShownBytes = 20 * 1024 * 1024;
constexpr int decodeLimitMb = 128;

// Rounds to the nearest 1024 bytes, halves upward: 1536 bytes give "2 КБ", and anything under 512
// bytes gives "0 КБ".
QString kilobytesText(qint64 bytes)
{
    return QString::number(std::llround(double(bytes) / 1024.0)) + QStringLiteral(" КБ");
}

QImage decodeStored(const QByteArray &bytes)
{
    // A null image stands for an oversized file as well as for data that cannot be decoded; the
    // caller shows the same message for both.
    if (bytes.size() > maxShownBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // setAllocationLimit is static in QImageReader, so the limit holds for later readers in the
    // whole process, not just this one. A picture that needs more memory comes back null.
    reader.setAllocationLimit(decodeLimitMb);
    // Applies the orientation stored in the picture's metadata; without it a photo taken with the
    // camera turned would lie on its side.
    reader.setAutoTransform(true);
    return reader.read();
}

QColor errorContainer()
{
    const QColor color = kit::colors().errorContainer;
    return color.isValid() ? color : kit::colors().error;
}

// Fills the photo dialog's view once the picture has come; the dialog may be gone by then.
QCoro::Task<void> showStoredPicture(std::shared_ptr<VisitPhotosStore> store, VisitPhoto photo,
    QPointer<QWidget> view, QPointer<QWidget> box)
{
    // Either image ends up non-null or failure holds a text, so the label below has something to
    // show in both cases. Exceptions from the load are turned into text here, since the task runs
    // detached.
    QString failure;
    QImage image;
    try {
        image = decodeStored(co_await store->load(photo));
        if (image.isNull())
            failure = QStringLiteral("Снимок не читается");
    } catch (...) {
        failure = userErrorText(std::current_exception());
    }
    // Closing the dialog can destroy the view while the load is still running; the guarded pointer
    // is then null and the result is dropped.
    if (!view)
        co_return;
    if (box) {
        // deleteLater waits for the event loop, so the box is hidden first to keep it from sharing
        // the view with the picture.
        box->hide();
        box->deleteLater();
    }
    auto *shown = new QLabel(view);
    shown->setObjectName(QStringLiteral("vp-photo-view"));
    shown->setAlignment(Qt::AlignCenter);
    if (image.isNull()) {
        shown->setTextFormat(Qt::PlainText);
        shown->setWordWrap(true);
        shown->setText(failure);
    } else {
        // Fits the picture into a 560 by 560 square in either direction: 1600x1200 becomes
        // 560x420, and a small 280x140 is enlarged to 560x280.
        shown->setPixmap(QPixmap::fromImage(image).scaled(
            560, 560, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // The view must already have a layout; openPhoto installs one before it starts this task.
    view->layout()->addWidget(shown);
}

} // namespace

VisitPhotosScreen::VisitPhotosScreen(
    ProviderContainer &container, const SiteVisit &visit, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_visit(visit)
    , m_photos(visit.photos)
    , m_summary(new ListTile(QString()))
    , m_progress(new QProgressBar)
{
    setObjectName(QStringLiteral("visit-photos-screen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto *header = new PageHeader(QStringLiteral("Фото участка"), true, this);
    page->addWidget(header);
    connect(header, &PageHeader::backRequested, this, &VisitPhotosScreen::leave);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    // The summary tile's parent doubles as the handle to the scrolled content: rebuild, angleRow
    // and photoRow get their parent widget through m_summary->parentWidget().
    m_summary->setParent(content);
    m_summary->setObjectName(QStringLiteral("vp-summary"));
    column->addWidget(m_summary);
    m_lostCards = new QVBoxLayout;
    m_lostCards->setSpacing(0);
    column->addLayout(m_lostCards);
    m_progress->setParent(content);
    m_progress->setObjectName(QStringLiteral("vp-progress"));
    // An equal minimum and maximum make the bar a busy indicator with no percentage.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setVisible(false);
    column->addWidget(m_progress);
    column->addWidget(new Divider(Qt::Horizontal, content));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    column->addStretch(1);
    page->addWidget(pageScrollArea(content, QStringLiteral("vp-scroll"), this), 1);

    // Without a store there is nothing to compare the lost records with, so reconciling is
    // skipped. The inner lambda holds its own shared pointer to the store, because the detached
    // task may call it after the constructor has returned.
    if (auto store = m_container.read(visitPhotosStoreProvider)) {
        auto lost = m_container.read(lostVisitPhotosProvider.notifier());
        launchDetached(
            lost->reconcile(m_visit.id,
                [store](QString visitId) { return store->confirmedPhotoIds(std::move(visitId)); }),
            QStringLiteral("lost visit photos"));
    }
    // The constructor does not call rebuild itself, so the first rows come from this callback. It
    // has to stay after the creation of m_lostCards and m_rows, which rebuild empties and fills.
    observe(this, m_container, lostVisitPhotosProvider, [this](const QList<LostVisitPhoto> &lost) {
        m_lost = lost;
        rebuild();
    });
}

VisitPhotosScreen::~VisitPhotosScreen() = default;

// Discards all cards and rows and builds them anew from m_photos, m_lost and m_busy. Nothing is
// updated in place except the summary tile and the progress bar, so code that changes those
// members has to call this afterwards.
void VisitPhotosScreen::rebuild()
{
    discardLaidOutWidgets(m_lostCards);
    discardLaidOutWidgets(m_rows);
    QWidget *content = m_summary->parentWidget();

    QList<LostVisitPhoto> lost;
    QSet<QString> lostIds;
    // The provider's list can hold records of other visits; only this visit's are kept. Their ids
    // are then used to leave the same photos out of the normal rows.
    for (const LostVisitPhoto &record : std::as_const(m_lost)) {
        if (record.visitId != m_visit.id)
            continue;
        lost << record;
        lostIds.insert(record.photo.id);
    }
    QList<VisitPhoto> shown;
    for (const VisitPhoto &photo : std::as_const(m_photos)) {
        if (!lostIds.contains(photo.id))
            shown << photo;
    }
    const QList<VisitPhotoAngle> required = requiredPhotoAngles(m_visit.checklist);
    // Missing angles are counted from the photos left after the lost ones are taken out. With
    // three photos of which one is lost, the subtitle says 2, and if the lost one was the sole
    // photo of a required angle, that angle is asked for again.
    const QList<VisitPhotoAngle> missing = missingPhotoAngles(shown, m_visit.checklist);

    QStringList missingLabels;
    for (const VisitPhotoAngle angle : missing)
        missingLabels << label(angle);
    m_summary->setTitle(missing.isEmpty()
            ? QStringLiteral("Обязательные ракурсы сняты")
            : QStringLiteral("Не хватает: ") + missingLabels.join(QStringLiteral(", ")));
    m_summary->setSubtitle(
        m_visit.contactName + QStringLiteral(" · фото: ") + QString::number(shown.size()));

    for (const LostVisitPhoto &record : std::as_const(lost)) {
        auto *card = new Card(content, Card::Look::Filled);
        card->setObjectName(QStringLiteral("vp-lost-") + record.photo.id);
        card->setTint(&errorContainer, 1.0);
        auto *line = new QHBoxLayout(card);
        line->setSpacing(16);
        line->addWidget(new ToneIcon(
                            QStringLiteral("cloud_off"), 24,
                            [] { return kit::colors().onErrorContainer; }, card),
            0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *title = new ThemedLabel(QStringLiteral("Фото «") + label(record.photo.angle)
                + QStringLiteral("» ") + displayClockTime(record.photo.takenAt)
                + QStringLiteral(" не сохранилось — снимите заново"),
            &ColorScheme::onErrorContainer, 14, card, QFont::Medium);
        title->setWordWrap(true);
        auto *reason = new ThemedLabel(record.reason, &ColorScheme::onErrorContainer, 13, card);
        reason->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(reason);
        line->addLayout(texts, 1);
        auto *understood = textButton(
            QStringLiteral("Понятно"), QStringLiteral("vp-lost-ok-") + record.photo.id, card);
        line->addWidget(understood, 0, Qt::AlignVCenter);
        // The id is copied because record refers to a list that is local to this call, while the
        // click comes later.
        const QString photoId = record.photo.id;
        connect(understood, &QPushButton::clicked, this, [this, photoId] {
            m_container.read(lostVisitPhotosProvider.notifier())->dismiss(photoId);
        });
        auto *margin = new QWidget(content);
        auto *marginLayout = new QVBoxLayout(margin);
        marginLayout->setContentsMargins(16, 4, 16, 4);
        marginLayout->addWidget(card);
        m_lostCards->addWidget(margin);
    }
    m_progress->setVisible(m_busy);

    // Each angle gets its row even with no photos, followed by its own photos in list order.
    // Several photos may share one angle; a single one is enough to mark it as photographed.
    for (const VisitPhotoAngle angle : allVisitPhotoAngles) {
        bool photographed = false;
        for (const VisitPhoto &photo : std::as_const(shown))
            photographed = photographed || photo.angle == angle;
        m_rows->addWidget(angleRow(angle, required.contains(angle), photographed));
        for (const VisitPhoto &photo : std::as_const(shown)) {
            if (photo.angle == angle)
                m_rows->addWidget(photoRow(photo));
        }
    }
}

QWidget *VisitPhotosScreen::angleRow(VisitPhotoAngle angle, bool required, bool photographed)
{
    QWidget *content = m_summary->parentWidget();
    auto *row = new QWidget(content);
    row->setObjectName(QStringLiteral("vp-") + code(angle));
    row->setMinimumHeight(56);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 8, 0);
    layout->setSpacing(32);
    QString icon = QStringLiteral("radio_button_unchecked");
    std::function<QColor()> tone = [] { return kit::colors().onSurfaceVariant; };
    // Being photographed wins over being required: a required angle with a photo gets the check
    // mark, one without gets the error icon, and an optional one without keeps the empty circle.
    if (photographed) {
        icon = QStringLiteral("check_circle");
        tone = [] { return kit::positiveColor(); };
    } else if (required) {
        icon = QStringLiteral("error_outline");
        tone = [] { return kit::colors().error; };
    }
    auto *leading = new ToneIcon(icon, 24, tone, row);
    leading->setObjectName(QStringLiteral("vp-icon-") + code(angle));
    layout->addWidget(leading);
    auto *title
        = new ThemedLabel(label(angle) + (required ? QStringLiteral(" — обязательно") : QString()),
            &ColorScheme::onSurface, 16, row);
    title->setObjectName(QStringLiteral("vp-title-") + code(angle));
    title->setWordWrap(true);
    layout->addWidget(title, 1);
    auto *shoot = iconButton(QStringLiteral("add_a_photo"), QStringLiteral("Снять"),
        QStringLiteral("vp-shoot-") + code(angle), row);
    // The state is fixed when the row is built, which is why takePhoto rebuilds both after setting
    // m_busy and after clearing it.
    shoot->setEnabled(!m_busy);
    connect(shoot, &QToolButton::clicked, this,
        [this, angle] { launchDetached(takePhoto(angle), QStringLiteral("visit photo")); });
    layout->addWidget(shoot);
    return row;
}

QWidget *VisitPhotosScreen::photoRow(const VisitPhoto &photo)
{
    // Indented to line up with the angle's title.
    auto *row = new QWidget(m_summary->parentWidget());
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(56, 0, 0, 0);
    auto *tile = new ListTile(
        displayClockTime(photo.takenAt) + QStringLiteral(" · ") + kilobytesText(photo.bytes), row);
    tile->setObjectName(QStringLiteral("vp-photo-") + photo.id);
    tile->setLeadingIcon(QStringLiteral("image"));
    layout->addWidget(tile);
    // The handler keeps its own copy of the photo, since the reference passed in points into
    // rebuild's local list.
    connect(tile, &ListTile::activated, this,
        [this, photo] { launchDetached(openPhoto(photo), QStringLiteral("visit photo view")); });
    return row;
}

// Runs in three waits: the source sheet, the picker, then the store. A cancelled sheet or picker
// ends it silently; the screen counts as busy only during the last wait.
QCoro::Task<void> VisitPhotosScreen::takePhoto(VisitPhotoAngle angle)
{
    std::shared_ptr<VisitPhotosStore> store = m_container.read(visitPhotosStoreProvider);
    if (!store || m_busy)
        co_return;
    QPointer<VisitPhotosScreen> self(this);

    auto *sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("vp-source-sheet"));
    auto *choices = new QWidget;
    auto *column = new QVBoxLayout(choices);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *heading
        = new ThemedLabel(label(angle), &ColorScheme::onSurface, 16, choices, QFont::Medium);
    heading->setContentsMargins(16, 8, 16, 8);
    column->addWidget(heading);
    // Shared between this coroutine and the tile handlers. It stays empty when the sheet is closed
    // without a choice, and that is how a cancel is recognised below.
    auto chosen = std::make_shared<std::optional<ImageSource>>();
    QPointer<BottomSheet> sheetGuard(sheet);
    // The outer lambda may capture by reference because it is called only below, before the first
    // wait. The click handler runs later and so captures by value.
    const auto addSource
        = [&](const QString &text, const QString &icon, const QString &key, ImageSource source) {
              auto *tile = new ListTile(text, choices);
              tile->setObjectName(key);
              tile->setLeadingIcon(icon);
              connect(tile, &ListTile::activated, sheet, [chosen, sheetGuard, source] {
                  *chosen = source;
                  if (sheetGuard)
                      sheetGuard->close();
              });
              column->addWidget(tile);
          };
    // The desktop has no camera of its own: both rows open the picker's file dialog.
    addSource(QStringLiteral("Камера"), QStringLiteral("photo_camera"),
        QStringLiteral("vp-source-camera"), ImageSource::Camera);
    addSource(QStringLiteral("Из галереи"), QStringLiteral("photo_library"),
        QStringLiteral("vp-source-gallery"), ImageSource::Gallery);
    sheet->setContent(choices);
    co_await showSheet(sheet);
    if (!self || !*chosen)
        co_return;

    QByteArray bytes;
    try {
        std::optional<PickedFile> picked
            = co_await m_container.read(imagePickerProvider)
                  ->pickImage(**chosen, QSize(pickedSide, pickedSide), pickedQuality);
        if (!picked)
            co_return;
        // The picker may hand over the content itself or just a path. An unreadable file is thrown
        // as an error so that it ends in the same notice as a picker failure.
        if (picked->bytes) {
            bytes = *picked->bytes;
        } else {
            QFile file(picked->path);
            if (!file.open(QIODevice::ReadOnly))
                throw PlatformError(QStringLiteral("Picked picture not readable"));
            bytes = file.readAll();
        }
    } catch (...) {
        if (self)
            showNotice(
                QStringLiteral("Фото не сохранено: ") + userErrorText(std::current_exception()));
        co_return;
    }
    // m_busy was not set while the sheet and the picker were open, so another upload may have
    // started since the first check. This one is then dropped without a notice.
    if (!self || m_busy)
        co_return;

    // No wait lies between the check above and this line, so two calls on the same thread cannot
    // both pass it.
    m_busy = true;
    rebuild();
    try {
        const VisitPhotoAdded added = co_await store->add(m_visit.id, angle, bytes, m_visit);
        // If the screen has gone, only the update of its list and the notice are skipped; the
        // store has already finished adding the photo.
        if (self) {
            m_photos.append(added.photo);
            m_changed = true;
            showNotice(QStringLiteral("Фото «") + label(angle) + QStringLiteral("» сохранено"));
        }
    } catch (const StateError &error) {
        // The messages of StateError and ArgumentError are shown as they are; any other failure
        // gets the "Фото не сохранено" prefix and the general error text.
        if (self)
            showNotice(error.message());
    } catch (const ArgumentError &error) {
        if (self)
            showNotice(error.message());
    } catch (...) {
        if (self)
            showNotice(
                QStringLiteral("Фото не сохранено: ") + userErrorText(std::current_exception()));
    }
    if (!self)
        co_return;
    // Reached after success and after each handled failure alike. Otherwise the shoot buttons
    // would stay disabled and the progress bar visible.
    m_busy = false;
    rebuild();
}

// The photo is taken by value because the coroutine still needs it after its waits, when the
// caller's object may be gone.
QCoro::Task<void> VisitPhotosScreen::openPhoto(VisitPhoto photo)
{
    std::shared_ptr<VisitPhotosStore> store = m_container.read(visitPhotosStoreProvider);
    if (!store)
        co_return;
    QPointer<VisitPhotosScreen> self(this);

    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("vp-photo-dialog"));
    dialog->setTitle(label(photo.angle));
    auto *view = new QWidget;
    auto *viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    auto *loading = new QProgressBar(view);
    loading->setObjectName(QStringLiteral("vp-photo-loading"));
    loading->setRange(0, 0);
    loading->setTextVisible(false);
    auto *box = new QWidget(view);
    box->setFixedHeight(120);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(loading, 0, Qt::AlignCenter);
    viewLayout->addWidget(box);
    dialog->setContent(view);
    dialog->addAction(QStringLiteral("Закрыть"), InWindowDialog::ActionRole::Cancel)
        ->setObjectName(QStringLiteral("vp-photo-close"));
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("vp-photo-remove"));

    // Started without waiting, so the dialog opens at once with the loading bar and can be closed,
    // or the photo deleted, before the picture arrives.
    launchDetached(showStoredPicture(store, photo, view, box), QStringLiteral("visit photo load"));
    const bool remove = co_await showInWindow(dialog);
    if (!remove || !self)
        co_return;

    try {
        co_await store->remove(m_visit.id, photo.id);
        if (!self)
            co_return;
        // Also drops a lost-photo record with this id, so no card asks the user to retake a photo
        // that was deleted on purpose.
        m_container.read(lostVisitPhotosProvider.notifier())->dismiss(photo.id);
        // Removes by id rather than by position, as the list may have changed during the waits.
        // The store comes first: if it throws, the list and the changed flag stay as they were.
        m_photos.removeIf([&](const VisitPhoto &kept) { return kept.id == photo.id; });
        m_changed = true;
        rebuild();
        showNotice(QStringLiteral("Фото удалено"));
    } catch (const StateError &error) {
        if (self)
            showNotice(error.message());
    } catch (...) {
        if (self)
            showNotice(
                QStringLiteral("Фото не удалено: ") + userErrorText(std::current_exception()));
    }
}

void VisitPhotosScreen::showNotice(const QString &text)
{
    // A new notice takes the place of the one on screen.
    SnackBar::show(this, text, *m_container.read(clockProvider));
}

// The flag lets only the first call through, so the header's back button and Escape together
// cannot emit left twice.
void VisitPhotosScreen::leave()
{
    if (m_closing)
        return;
    m_closing = true;
    // Emitted before close, because closing may lead to the screen's deletion. The argument tells
    // the listener whether a photo was added or deleted here.
    Q_EMIT left(m_changed);
    close();
}

void VisitPhotosScreen::keyPressEvent(QKeyEvent *event)
{
    // Escape takes the same way out as the back button and is not passed on; other keys go to the
    // base class.
    if (event->key() == Qt::Key_Escape) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace lapidor::site_visits
