#include "features/services/presentation/service_detail_screen.h"

#include "core/async/detached.h"
#include "core/network/network_exception.h"
#include "core/network/path_encoding.h"
#include "core/offline/providers/time_limit.h"
#include "core/router/app_router.h"
#include "core/state/consumer.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/numbers.h"
#include "core/widgets/card.h"
#include "core/widgets/content_width.h"
#include "core/widgets/detail_parts.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/muted_icon.h"
#include "core/widgets/network_image_view.h"
#include "core/widgets/page_header.h"
#include "core/widgets/pill.h"
#include "core/widgets/popup_menu.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/catalog_cache_invalidation.h"
#include "features/services/data/service_providers.h"
#include "features/services/presentation/add_to_order_section.h"
#include "features/services/presentation/service_screen_texts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <functional>

#include <algorithm>
#include <cmath>

namespace lapidor {

namespace {

constexpr int detailBodyMargin = 24;
constexpr int gallerySwipeDistance = 40;

const QString serviceDeleteTimeoutText = QStringLiteral(
    "Не удалось удалить услугу: превышено время ожидания (15 с). Проверьте соединение.");

// Dots at the bottom and the "n/m" badge in the top right corner, over the pictures.
class GalleryMarks final : public QWidget
{
public:
    GalleryMarks(const ServiceImagesGallery *gallery, QWidget *parent)
        : QWidget(parent)
        , m_gallery(gallery)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_gallery->showsMarks())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const int count = m_gallery->count();
        const int current = m_gallery->currentIndex();
        constexpr int gap = 6;
        const int total = 10 + (count - 1) * 6 + (count - 1) * gap;
        int x = (width() - total) / 2;
        const int y = height() - 12 - 6;
        const qreal position = m_gallery->dotPosition();
        qreal left = x;
        for (int i = 0; i < count; ++i) {
            // Widths follow the moving position, so the wide dot slides to its place.
            const qreal w = 6 + 4 * std::max<qreal>(0, 1 - std::abs(position - i));
            QColor white(Qt::white);
            white.setAlphaF(i == current ? 1.0 : 0.5);
            painter.setBrush(white);
            painter.drawRoundedRect(QRectF(left, y, w, 6), 3, 3);
            left += w + gap;
        }

        const QString counter = m_gallery->counterText();
        QFont font = painter.font();
        font.setPixelSize(12);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const QSize badge(metrics.horizontalAdvance(counter) + 16, metrics.height() + 8);
        const QRect box(width() - 8 - badge.width(), 8, badge.width(), badge.height());
        QColor black(Qt::black);
        black.setAlphaF(0.55);
        painter.setBrush(black);
        painter.drawRoundedRect(box, 10, 10);
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, counter);
    }

private:
    const ServiceImagesGallery *m_gallery;
};

// The grey block of a service without pictures.
class NoImagesBlock final : public QWidget
{
public:
    explicit NoImagesBlock(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(200);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kit::colors().surfaceVariant);
        const QRect icon(QPoint(0, 0), QSize(64, 64));
        materialIcon(QStringLiteral("handyman"), 64, kit::colors().outline)
            .paint(&painter, icon.translated(rect().center() - icon.center()));
    }
};

// An icon in a colour of the theme of the moment, read when it paints.
class ToneIcon final : public QWidget
{
public:
    ToneIcon(const QString &name, int size, std::function<QColor()> tone, QWidget *parent)
        : QWidget(parent)
        , m_name(name)
        , m_size(size)
        , m_tone(std::move(tone))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        materialIcon(m_name, m_size, m_tone()).paint(&painter, rect());
    }

private:
    QString m_name;
    int m_size;
    std::function<QColor()> m_tone;
};

void showDetailNotice(QWidget *host, const QString &text, Clock &clock)
{
    if (!host)
        return;
    SnackBar::Options options;
    options.duration = std::chrono::seconds(4);
    SnackBar::show(host, text, clock, options);
}

// The deletion runs on after a time-out: it keeps the repository it works on.
QCoro::Task<void> deleteKeepingRepository(std::shared_ptr<ServiceRepository> repository, QString id)
{
    co_await repository->deleteService(id);
}

QCoro::Task<void> deleteWithinLimit(
    std::shared_ptr<ServiceRepository> repository, std::shared_ptr<Clock> clock, QString id)
{
    const bool inTime = co_await awaitWithin(std::move(clock), ServiceDetailScreen::deleteLimit,
        deleteKeepingRepository(std::move(repository), id));
    if (!inTime)
        throw NetworkException(NetworkException::Kind::Timeout, serviceDeleteTimeoutText);
}

} // namespace

// ---- ServiceImagesGallery ----

ServiceImagesGallery::ServiceImagesGallery(
    ProviderContainer &container, const QStringList &images, QWidget *parent)
    : QWidget(parent)
    , m_marks(nullptr)
    , m_dotMove(new QVariantAnimation(this))
{
    m_dotMove->setDuration(200);
    m_dotMove->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_dotMove, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dotPosition = value.toReal();
        m_marks->update();
    });
    setObjectName(QStringLiteral("service-gallery"));
    setFixedHeight(stripHeight);
    setFocusPolicy(images.size() > 1 ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(QStringLiteral("Фотографии услуги"));
    for (const QString &image : images) {
        auto *page = new NetworkImageView(container, this);
        page->setFit(NetworkImageView::Fit::Cover);
        page->setPlaceholders(QStringLiteral("image"), QStringLiteral("hourglass_empty"),
            QStringLiteral("broken_image"), QString(), 48);
        page->setSource(image);
        page->setVisible(m_pages.isEmpty());
        m_pages.append(page);
    }
    m_marks = new GalleryMarks(this, this);
    m_marks->setObjectName(QStringLiteral("service-gallery-marks"));
    m_marks->raise();
}

void ServiceImagesGallery::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == m_index)
        return;
    m_pages[m_index]->hide();
    m_index = index;
    m_pages[m_index]->show();
    m_marks->raise();
    m_dotMove->stop();
    m_dotMove->setStartValue(m_dotPosition);
    m_dotMove->setEndValue(qreal(index));
    m_dotMove->start();
}

QString ServiceImagesGallery::counterText() const
{
    return QString::number(m_index + 1) + QLatin1Char('/') + QString::number(count());
}

void ServiceImagesGallery::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Right)
        setCurrentIndex(m_index + 1);
    else if (event->key() == Qt::Key_Left)
        setCurrentIndex(m_index - 1);
    else
        QWidget::keyPressEvent(event);
}

void ServiceImagesGallery::wheelEvent(QWheelEvent *event)
{
    // Sideways only: up and down scroll the page.
    const int dx = event->angleDelta().x();
    if (dx == 0) {
        event->ignore();
        return;
    }
    setCurrentIndex(m_index + (dx < 0 ? 1 : -1));
}

void ServiceImagesGallery::mousePressEvent(QMouseEvent *event)
{
    m_pressX = int(event->position().x());
    QWidget::mousePressEvent(event);
}

void ServiceImagesGallery::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressX >= 0) {
        const int moved = int(event->position().x()) - m_pressX;
        if (moved <= -gallerySwipeDistance)
            setCurrentIndex(m_index + 1);
        else if (moved >= gallerySwipeDistance)
            setCurrentIndex(m_index - 1);
    }
    m_pressX = -1;
    QWidget::mouseReleaseEvent(event);
}

void ServiceImagesGallery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void ServiceImagesGallery::place()
{
    for (NetworkImageView *page : std::as_const(m_pages))
        page->setGeometry(rect());
    m_marks->setGeometry(rect());
}

// ---- ServiceDetailScreen ----

ServiceDetailScreen::ServiceDetailScreen(
    ProviderContainer &container, AppRouter &router, QString serviceId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(router)
    , m_serviceId(std::move(serviceId))
    , m_header(new PageHeader(QStringLiteral("Детали услуги"), true, this))
    , m_menu(iconButton(QStringLiteral("more_vert"), QStringLiteral("Действия"),
          QStringLiteral("service-detail-menu"), m_header))
    , m_pages(new QStackedWidget(this))
    , m_state(new StateView(m_pages))
    , m_scroll(new QScrollArea(m_pages))
{
    setObjectName(QStringLiteral("service-detail-screen"));
    m_header->addAction(m_menu);
    m_menu->hide();
    connect(m_header, &PageHeader::backRequested, this, [this] { back(); });
    connect(m_menu, &QToolButton::clicked, this, [this] { openMenu(); });

    m_state->setObjectName(QStringLiteral("service-detail-state"));
    connect(m_state, &StateView::retryRequested, this,
        [this] { m_container.invalidate(catalogServiceProvider(m_serviceId)); });
    m_scroll->setObjectName(QStringLiteral("service-detail-scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pages->addWidget(m_state);
    m_pages->addWidget(m_scroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_pages, 1);

    observe(this, m_container, catalogServiceProvider(m_serviceId),
        [this](const AsyncValue<CatalogService> &value) { showService(value); });
}

ServiceDetailScreen::~ServiceDetailScreen() = default;

ServiceImagesGallery *ServiceDetailScreen::gallery() const
{
    return m_body ? m_body->findChild<ServiceImagesGallery *>() : nullptr;
}

AddToOrderSection *ServiceDetailScreen::addSection() const
{
    return m_body ? m_body->findChild<AddToOrderSection *>() : nullptr;
}

QString ServiceDetailScreen::priceDisplayText(const CatalogService &service)
{
    return servicePriceText(service);
}

QString ServiceDetailScreen::durationText(double hours)
{
    return QString::number(roundTo(hours, 1), 'f', 1) + QStringLiteral(" ч");
}

void ServiceDetailScreen::showService(const AsyncValue<CatalogService> &value)
{
    if (value.hasValue() && !value.hasError()) {
        buildBody(value.value());
        m_menu->show();
        m_pages->setCurrentWidget(m_scroll);
        return;
    }
    m_menu->hide();
    if (value.hasError())
        m_state->showError(serviceLoadFailureText(value.error()));
    else
        m_state->showLoading(QString());
    m_pages->setCurrentWidget(m_state);
}

void ServiceDetailScreen::buildBody(const CatalogService &service)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (service.images.isEmpty()) {
        auto *none = new NoImagesBlock(body);
        none->setObjectName(QStringLiteral("service-no-images"));
        column->addWidget(none);
    } else {
        column->addWidget(new ServiceImagesGallery(m_container, service.images, body));
    }

    auto *content = new QWidget(body);
    auto *sections = new QVBoxLayout(content);
    sections->setContentsMargins(
        detailBodyMargin, detailBodyMargin, detailBodyMargin, detailBodyMargin);
    sections->setSpacing(12);

    auto *name = new ThemedLabel(service.name, &ColorScheme::onSurface, 24, content, QFont::Bold);
    name->setObjectName(QStringLiteral("service-detail-name"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    sections->addWidget(name);
    auto *code = new ThemedLabel(
        QStringLiteral("Код: ") + service.code, &ColorScheme::onSurfaceVariant, 14, content);
    code->setTextFormat(Qt::PlainText);
    sections->addWidget(code);
    auto *price = new ThemedLabel(
        priceDisplayText(service), &ColorScheme::primary, 28, content, QFont::Bold);
    price->setObjectName(QStringLiteral("service-detail-price"));
    sections->addWidget(price);

    const bool knownCategory = serviceCategoryFromName(service.category).has_value();
    const bool knownPriceType = priceTypeFromName(service.priceType).has_value();
    QList<QWidget *> chips {
        detailChip(knownCategory ? serviceCategoryIcon(service.category) : QString(),
            serviceCategoryLabelOf(service.category), content),
        detailChip(knownPriceType ? QStringLiteral("payments") : QString(),
            priceTypeLabelOf(service.priceType), content),
    };
    if (service.duration)
        chips.append(
            detailChip(QStringLiteral("schedule"), durationText(*service.duration), content));
    auto *chipsRow = detailChipRow(chips, content);
    chipsRow->setObjectName(QStringLiteral("service-detail-chips"));
    sections->addWidget(chipsRow);

    const QString infoName = QStringLiteral("service-info-");
    sections->addWidget(detailInfoCard(QStringLiteral("category"), QStringLiteral("Категория"),
        serviceCategoryLabelOf(service.category), infoName, content));
    sections->addWidget(detailInfoCard(QStringLiteral("payments"), QStringLiteral("Тип цены"),
        priceTypeLabelOf(service.priceType), infoName, content));
    if (service.duration) {
        sections->addWidget(detailInfoCard(QStringLiteral("timer"), QStringLiteral("Длительность"),
            durationText(*service.duration), infoName, content));
    }

    const auto listSection
        = [&](const QString &title, const QStringList &entries, const QString &objectName) {
              if (entries.isEmpty())
                  return;
              auto *section = new QWidget(content);
              section->setObjectName(objectName);
              auto *sectionColumn = new QVBoxLayout(section);
              sectionColumn->setContentsMargins(0, 8, 0, 0);
              sectionColumn->setSpacing(8);
              sectionColumn->addWidget(detailHeading(title, section));
              QList<QWidget *> entryChips;
              for (const QString &entry : entries)
                  entryChips.append(detailChip(QString(), entry, section));
              sectionColumn->addWidget(detailChipRow(entryChips, section));
              sections->addWidget(section);
          };
    listSection(QStringLiteral("Связанные группы товаров"), service.linkedProductGroups,
        QStringLiteral("service-detail-groups"));
    if (service.description && !service.description->isEmpty()) {
        auto *section = new QWidget(content);
        section->setObjectName(QStringLiteral("service-detail-description"));
        auto *sectionColumn = new QVBoxLayout(section);
        sectionColumn->setContentsMargins(0, 8, 0, 0);
        sectionColumn->setSpacing(8);
        sectionColumn->addWidget(detailHeading(QStringLiteral("Описание"), section));
        auto *text = new ThemedLabel(*service.description, &ColorScheme::onSurface, 14, section);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        sectionColumn->addWidget(text);
        sections->addWidget(section);
    }
    listSection(QStringLiteral("Теги"), service.tags, QStringLiteral("service-detail-tags"));

    auto *status = new QWidget(content);
    status->setObjectName(QStringLiteral("service-detail-status"));
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 8, 0, 0);
    statusRow->setSpacing(8);
    const bool active = service.active;
    auto *mark = new ToneIcon(
        active ? QStringLiteral("check_circle") : QStringLiteral("cancel"), 20,
        [active] { return active ? kit::positiveColor() : kit::colors().error; }, status);
    statusRow->addWidget(mark);
    statusRow->addWidget(
        new ThemedLabel(service.active ? QStringLiteral("Активна") : QStringLiteral("Неактивна"),
            &ColorScheme::onSurface, 14, status));
    statusRow->addStretch(1);
    sections->addWidget(status);

    sections->addSpacing(8);
    sections->addWidget(new AddToOrderSection(m_container, service, content));
    column->addWidget(content);
    column->addStretch(1);

    // The old body goes once the new one is in place; the scroll position is kept.
    const int offset = m_scroll->verticalScrollBar()->value();
    QWidget *old = m_scroll->takeWidget();
    m_body = body;
    m_scroll->setWidget(contentColumn(body, ContentWidth::Text));
    if (old)
        old->deleteLater();
    m_scroll->verticalScrollBar()->setValue(offset);
}

void ServiceDetailScreen::back()
{
    if (m_router.canPop())
        m_router.pop();
    else
        m_router.go(QStringLiteral("/services"));
}

void ServiceDetailScreen::openMenu()
{
    PopupMenu *menu = PopupMenu::open(m_menu,
        { PopupMenuEntry {
              QStringLiteral("edit"), QStringLiteral("Редактировать"), QStringLiteral("edit") },
            PopupMenuEntry { QStringLiteral("delete"), QStringLiteral("Удалить"),
                QStringLiteral("delete"), true } },
        QStringLiteral("service-detail-actions"));
    connect(menu, &PopupMenu::chosen, this, [this](const QString &value) {
        if (value == QLatin1String("edit")) {
            m_router.push(QStringLiteral("/services/") + encodePathSegment(m_serviceId)
                + QStringLiteral("/edit"));
        } else if (value == QLatin1String("delete")) {
            showDeleteDialog();
        }
    });
}

void ServiceDetailScreen::showDeleteDialog()
{
    // After the menu has closed; nothing when the card has gone by then.
    QMetaObject::invokeMethod(
        this, [this] { openDeleteDialog(); }, Qt::QueuedConnection);
}

void ServiceDetailScreen::openDeleteDialog()
{
    auto *dialog = new InWindowDialog(this);
    dialog->setObjectName(QStringLiteral("service-delete-dialog"));
    dialog->setTitle(QStringLiteral("Удалить услугу?"));
    dialog->setText(
        QStringLiteral("Услуга будет деактивирована и не будет отображаться в каталоге."));
    dialog->setClosesOnScrimClick(false);
    dialog->addAction(QStringLiteral("Отмена"), InWindowDialog::ActionRole::Cancel);
    dialog->addAction(QStringLiteral("Удалить"), InWindowDialog::ActionRole::Destructive)
        ->setObjectName(QStringLiteral("service-delete-confirm"));
    dialog->setCloseOnConfirm(false);
    const QPointer<InWindowDialog> guard(dialog);
    connect(dialog, &InWindowDialog::confirmRequested, this, [this, guard] {
        // Busy disables both buttons and is never cleared: one dialog, one deletion.
        if (!guard || guard->isBusy())
            return;
        guard->setBusy(true);
        launchDetached(runDelete(guard), QStringLiteral("delete service"));
    });
    dialog->open();
}

QCoro::Task<void> ServiceDetailScreen::runDelete(QPointer<InWindowDialog> dialog)
{
    const QPointer<ServiceDetailScreen> self(this);
    ProviderContainer &container = m_container;
    AppRouter &router = m_router;
    const QString id = m_serviceId;
    const QPointer<QWidget> host = window();
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    std::exception_ptr failure;
    try {
        co_await deleteWithinLimit(container.read(serviceRepositoryProvider), clock, id);
        invalidateCatalogItemCaches(container, id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!dialog)
        co_return;
    dialog->setBusy(false);
    dialog->done(!failure);
    if (!self)
        co_return;
    if (failure) {
        showDetailNotice(host, serviceDeleteFailureText(failure), *clock);
        co_return;
    }
    if (router.canPop())
        router.pop();
    else
        router.go(QStringLiteral("/services"));
    showDetailNotice(host, QStringLiteral("Услуга удалена"), *clock);
}

} // namespace lapidor
