/*
 * Shows an item's photos as a horizontal strip, uploads new ones and deletes those it uploaded
 * when they are removed. The list changes in one direction: pickAndUpload and removeImage emit
 * imagesChanged with the wished list, and d->urls and the tiles follow only when setImages is
 * called. Beside the list the strip keeps the media id of each URL uploaded here, so that
 * removeImage can tell those photos from the ones the item already had. The signals uploaded and
 * mediaRemoved report media to the owner for its own record. One upload runs at a time, guarded by
 * the busy flag, while deletions run detached beside it.
 */
#include "features/catalog/presentation/catalog_image_manager.h"

#include "core/async/detached.h"
#include "core/network/backend_api_exception.h"
#include "core/platform/image_picker.h"
#include "core/platform/image_picker_provider.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/bottom_sheet.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/list_tile.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/user_error_text.h"
#include "features/catalog/presentation/card_round_button.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/form_editor_parts.h"
#include "features/media/data/media_datasource.h"
#include "features/media/data/media_delete_exception.h"
#include "features/media/data/media_upload_exception.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

namespace lapidor {

Q_LOGGING_CATEGORY(lcCatalogImages, "lapidor.catalog.images", QtWarningMsg)

namespace {

QCoro::Task<void> deleteOrphanUpload(std::shared_ptr<MediaDatasource> media, Json answer)
{
    const auto id = answer.find("id");
    // Without a non-empty text id the upload cannot be addressed, so no deletion is tried.
    if (id == answer.end() || !id->is_string() || id->get<std::string>().empty())
        co_return;
    try {
        co_await media->deleteMedia(QString::fromStdString(id->get<std::string>()));
    } catch (const std::exception &e) {
        // The strip is gone by now and cannot show a message, so a failure goes to the log and not
        // to the caller.
        qCWarning(lcCatalogImages) << "deleting an orphaned upload failed:" << e.what();
    } catch (...) {
        qCWarning(lcCatalogImages) << "deleting an orphaned upload failed";
    }
}

constexpr int tileSide = 120;
constexpr int tileRadius = 12;
const QString noLinkText = QStringLiteral("Ошибка загрузки: сервер не вернул ссылку на фото");
const QString forbiddenText = QStringLiteral("Недостаточно прав для удаления изображения");

// The square that starts an upload; while one runs it shows a ring and takes no clicks.
class AddPhotoTile : public QAbstractButton
{
public:
    explicit AddPhotoTile(QWidget *parent) : QAbstractButton(parent), m_ring(new ProgressRing(32, 2, this))
    {
        setObjectName(QStringLiteral("image-add"));
        setAccessibleName(QStringLiteral("Добавить фото"));
        setFixedSize(tileSide, tileSide);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // Hover events make the tile repaint when the pointer enters or leaves, which paintEvent
        // needs for its underMouse fill.
        setAttribute(Qt::WA_Hover);
        setProperty("kitShapeRadius", tileRadius);
        m_ring->move((tileSide - 32) / 2, (tileSide - 32) / 2);
        m_ring->hide();
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        m_ring->setVisible(busy);
        setEnabled(!busy);
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
        update();
    }
    bool isBusy() const { return m_busy; }
    ProgressRing *ring() const { return m_ring; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &c = kit::colors();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 1.5 wide outline is centred on its path; moving in by half of that, 0.75, keeps it
        // from being cut at the edge.
        const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        QPainterPath path;
        path.addRoundedRect(shape, tileRadius, tileRadius);
        if (!m_busy && (isDown() || underMouse()))
            painter.fillPath(path, kit::withAlpha(c.primary, isDown() ? kit::pressedOpacity : kit::hoverOpacity));
        painter.setPen(QPen(c.outline, 1.5));
        painter.drawPath(path);
        // The ring, a child widget, takes the middle while busy, so icon and label are left out.
        if (m_busy)
            return;
        // In the 120 square the icon starts at x = (120 - 32) / 2 = 44 and covers y 30 to 61, so
        // the label begins at 67.
        const QRect icon((width() - 32) / 2, 30, 32, 32);
        materialIcon(QStringLiteral("add_a_photo"), 32, c.primary).paint(&painter, icon);
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        painter.setPen(c.primary);
        painter.drawText(QRect(0, icon.bottom() + 6, width(), 20), Qt::AlignHCenter | Qt::AlignTop,
            QStringLiteral("Добавить"));
    }

private:
    ProgressRing *m_ring;
    bool m_busy = false;
};

// One photo of the strip with its remove button at the top right corner.
QWidget *thumbnail(ProviderContainer &container, const QString &url, int position, QWidget *parent,
    CardRoundButton **removeButton)
{
    auto *tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("image-thumb-%1").arg(position));
    tile->setFixedSize(tileSide, tileSide);
    auto *image = new NetworkImageView(container, tile);
    image->setGeometry(0, 0, tileSide, tileSide);
    image->setFit(NetworkImageView::Fit::Cover);
    image->setCornerRadius(tileRadius);
    image->setPlaceholders(QStringLiteral("image"), QString(), QStringLiteral("broken_image"), QString(), 32);
    auto *ring = new ProgressRing(24, 2, tile);
    ring->move((tileSide - 24) / 2, (tileSide - 24) / 2);
    ring->hide();
    QObject::connect(image, &NetworkImageView::stateChanged, ring,
        [ring](NetworkImageView::State state) { ring->setVisible(state == NetworkImageView::State::Loading); });
    // Set after the connection, so that the ring also sees a change to Loading made by this very
    // call.
    image->setSource(url);

    auto *remove = new CardRoundButton(tile);
    remove->setObjectName(QStringLiteral("image-remove-%1").arg(position));
    remove->setFixedSize(24, 24);
    remove->setProperty("kitShapeRadius", 12);
    remove->setIconName(QStringLiteral("close"), 16);
    remove->setCircleOpacity(0.6);
    remove->setLabel(QStringLiteral("Удалить изображение %1").arg(position));
    remove->move(tileSide - 24 - 4, 4);
    *removeButton = remove;
    return tile;
}

// The refusal status behind a failed deletion, if the server refused it.
std::optional<int> refusalStatus(const std::exception_ptr &error)
{
    // An exception_ptr can be looked into only by throwing it again. The inner try is needed
    // because an exception thrown inside a handler is not caught by the catch clauses beside it,
    // and the cause would escape from here.
    try {
        std::rethrow_exception(error);
    } catch (const MediaDeleteException &e) {
        try {
            if (e.cause())
                std::rethrow_exception(e.cause());
        } catch (const BackendApiException &api) {
            return api.statusCode();
        } catch (...) {
        }
    } catch (...) {
    }
    return std::nullopt;
}

// An upload failure tells its cause, which says what the user can do about it.
std::exception_ptr shownCause(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaUploadException &e) {
        // A wrapper without a cause is shown itself, so there is still an error to put into words.
        return e.cause() ? e.cause() : error;
    } catch (...) {
        return error;
    }
}

// Only a web address can be shown and stored as the item's photo.
std::optional<QString> photoUrl(const Json &answer)
{
    // The presence test has to come first, because a const Json must not be indexed with a missing
    // key.
    if (!answer.is_object() || !answer.contains("url") || !answer["url"].is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(answer["url"].get<std::string>());
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A bare path such as "/media/1.jpg" has neither scheme nor host and yields none.
    if (text.isEmpty() || !url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    // The text is returned as the server sent it, not as QUrl would write it, since it also serves
    // as the key in uploads.
    return text;
}

} // namespace

struct CatalogImageManager::Private
{
    explicit Private(ProviderContainer &c) : container(c) {}

    ProviderContainer &container;
    QString itemId;
    QStringList urls;
    bool busy = false;
    // Photos uploaded through this strip: url -> media id.
    QHash<QString, QString> uploads;
    QWidget *strip = nullptr;
    QHBoxLayout *stripLayout = nullptr;
    QScrollArea *scroll = nullptr;
    AddPhotoTile *add = nullptr;
};

CatalogImageManager::CatalogImageManager(ProviderContainer &container, QString itemId, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>(container))
{
    d->itemId = std::move(itemId);
    QVBoxLayout *layout = editorColumn(this, QStringLiteral("Фотографии"), QFont::DemiBold);

    d->scroll = new QScrollArea(this);
    d->scroll->setObjectName(QStringLiteral("image-strip"));
    d->scroll->setFrameShape(QFrame::NoFrame);
    d->scroll->setWidgetResizable(true);
    d->scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    d->scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip is 120 high; the bar, when there is one, goes under it.
    d->scroll->setFixedHeight(tileSide + d->scroll->horizontalScrollBar()->sizeHint().height());
    d->strip = new QWidget(d->scroll);
    d->strip->setAutoFillBackground(false);
    d->stripLayout = new QHBoxLayout(d->strip);
    d->stripLayout->setContentsMargins(0, 0, 0, 0);
    d->stripLayout->setSpacing(8);
    d->stripLayout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    d->add = new AddPhotoTile(d->strip);
    // The add tile stays the last item of the layout; setImages and rebuildStrip count on exactly
    // one item beyond the photos.
    d->stripLayout->addWidget(d->add);
    d->scroll->setWidget(d->strip);
    d->scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(d->scroll);

    connect(d->add, &QAbstractButton::clicked, this, [this] {
        if (!d->busy)
            showSourcePicker();
    });
}

CatalogImageManager::~CatalogImageManager() = default;

void CatalogImageManager::setImages(const QStringList &urls)
{
    // An unchanged list keeps its tiles, and with them loaded images and focus. The count includes
    // the add tile: two photos make three items.
    if (urls == d->urls && d->stripLayout->count() == urls.size() + 1)
        return;
    d->urls = urls;
    rebuildStrip();
}

QStringList CatalogImageManager::images() const
{
    return d->urls;
}

bool CatalogImageManager::isBusy() const
{
    return d->busy;
}

void CatalogImageManager::rebuildStrip()
{
    // A remove button may be delivering the click that led here: the old tiles go later.
    while (d->stripLayout->count() > 1) {
        // Taking from the front until one item is left spares the add tile at the end. takeAt
        // hands over the layout item, which has to be deleted apart from its widget.
        QLayoutItem *item = d->stripLayout->takeAt(0);
        if (QWidget *old = item->widget()) {
            old->hide();
            // Gone for lookups by name at once.
            old->setObjectName(QString());
            // The remove button inside carries a numbered name too, and the new tiles are about to
            // use the same numbers.
            for (QObject *child : old->findChildren<QObject *>())
                child->setObjectName(QString());
            old->deleteLater();
        }
        delete item;
    }
    QWidget *previous = nullptr;
    for (int i = 0; i < d->urls.size(); ++i) {
        CardRoundButton *remove = nullptr;
        QWidget *tile = thumbnail(d->container, d->urls.at(i), i + 1, d->strip, &remove);
        // The captured index fits this list only; it stays right because a change of urls rebuilds
        // the strip and its buttons.
        connect(remove, &QAbstractButton::clicked, this, [this, i] { removeImage(i); });
        d->stripLayout->insertWidget(i, tile);
        // Tab goes through the photos' buttons in order and ends on the add tile.
        if (previous)
            QWidget::setTabOrder(previous, remove);
        previous = remove;
    }
    if (previous)
        QWidget::setTabOrder(previous, d->add);
}

void CatalogImageManager::setBusy(bool busy)
{
    d->busy = busy;
    d->add->setBusy(busy);
}

void CatalogImageManager::showNotice(const QString &text)
{
    SnackBar::show(window(), text, *d->container.read(clockProvider));
}

void CatalogImageManager::showSourcePicker()
{
    auto *sheet = new BottomSheet(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    const auto row = [&](const QString &title, const QString &icon, const QString &name, ImageSource source) {
        auto *tile = new ListTile(title, body);
        tile->setObjectName(name);
        tile->setLeadingIcon(icon);
        column->addWidget(tile);
        QPointer<CatalogImageManager> self(this);
        // This runs after showSourcePicker has returned, so it holds copies and not the references
        // that row uses. The strip may have gone while the sheet was open, hence the QPointer.
        connect(tile, &ListTile::activated, sheet, [sheet, self, source] {
            sheet->close();
            if (self)
                launchDetached(self->pickAndUpload(source), QStringLiteral("catalog photo upload"));
        });
    };
    row(QStringLiteral("Камера"), QStringLiteral("photo_camera"), QStringLiteral("image-source-camera"), ImageSource::Camera);
    row(QStringLiteral("Галерея"), QStringLiteral("photo_library"), QStringLiteral("image-source-gallery"), ImageSource::Gallery);
    sheet->setContent(body);
    sheet->open();
}

QCoro::Task<void> CatalogImageManager::pickAndUpload(ImageSource source)
{
    if (d->busy)
        co_return;
    // Set before the picker opens, so a second one cannot start beside it. A cancelled pick and a
    // failed upload both reach setBusy(false) at the end.
    setBusy(true);
    QPointer<CatalogImageManager> self(this);
    std::shared_ptr<ImagePicker> picker = d->container.read(imagePickerProvider);
    std::exception_ptr failure;
    try {
        const std::optional<PickedFile> file = co_await picker->pickImage(source, QSize(1920, 1920), 85);
        if (!self)
            co_return;
        if (file) {
            // Held by the coroutine itself, so that an orphaned upload can be deleted after the
            // strip has gone.
            std::shared_ptr<MediaDatasource> media = d->container.read(catalogMediaDatasourceProvider);
            const Json answer = co_await media->uploadPhoto(*file, QStringLiteral("catalog_item"), d->itemId);
            if (!self) {
                // The form has gone (left or saved meanwhile): nothing can attach this photo any
                // more, so it would stay on the server for good.
                co_await deleteOrphanUpload(media, answer);
                co_return;
            }
            // The form records the media id, with or without a link, to delete it if not saved.
            Q_EMIT uploaded(answer);
            // A slot connected to uploaded may close the form, so the strip is checked again.
            if (!self)
                co_return;
            if (const std::optional<QString> url = photoUrl(answer)) {
                // Remembered before imagesChanged goes out: a removal looks the URL up here, and
                // one without an id is treated as a photo the item already had.
                if (answer.contains("id") && answer["id"].is_string()) {
                    const QString id = QString::fromStdString(answer["id"].get<std::string>());
                    if (!id.isEmpty())
                        d->uploads.insert(*url, id);
                }
                Q_EMIT imagesChanged(d->urls + QStringList { *url });
            } else {
                showNotice(noLinkText);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showNotice(QStringLiteral("Ошибка загрузки: ") + userErrorText(shownCause(failure)));
    setBusy(false);
}

void CatalogImageManager::removeImage(int index)
{
    if (index < 0 || index >= d->urls.size())
        return;
    const QString url = d->urls.at(index);
    QStringList rest = d->urls;
    rest.removeAt(index);
    // The id is taken out just when no other copy of the URL stays. With [a, b, a], removing the
    // first a leaves [b, a] and keeps the entry; removing the remaining a takes it and starts the
    // deletion. An unknown URL gives an empty id.
    const QString mediaId = rest.contains(url) ? QString() : d->uploads.take(url);
    // The shorter list goes out at once, without waiting for the server; a failed deletion does
    // not bring the photo back.
    Q_EMIT imagesChanged(rest);
    // A photo the item had, or one still standing elsewhere in the list, stays on the server.
    if (mediaId.isEmpty())
        return;
    launchDetached(deleteUpload(url, mediaId), QStringLiteral("catalog photo delete"));
}

QCoro::Task<void> CatalogImageManager::deleteUpload(QString url, QString mediaId)
{
    QPointer<CatalogImageManager> self(this);
    std::shared_ptr<MediaDatasource> media = d->container.read(catalogMediaDatasourceProvider);
    std::exception_ptr failure;
    try {
        co_await media->deleteMedia(mediaId);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the strip gone there is no one left to signal or notify, so the outcome is dropped.
    if (!self)
        co_return;
    if (!failure) {
        // Sent only after the deletion succeeded, so the form's list of unsaved uploads keeps the
        // id until the photo is really gone.
        Q_EMIT mediaRemoved(mediaId);
        co_return;
    }
    // Still this strip's upload: the form keeps it among those to delete when leaving.
    d->uploads.insert(url, mediaId);
    // Only a 403 is told to the user; other failures pass without a message.
    if (refusalStatus(failure) == 403)
        showNotice(forbiddenText);
}

} // namespace lapidor
