/*
 * Turns what the camera reads into an opened order page. The barcode source's detected signal
 * enters at onDetect, which pulls an id out of the text, checks its shape and starts openOrder to
 * look the order up before routing to it. The m_handling flag is the gate along that path: set on
 * entry, it must be cleared on each way back to scanning, or later codes are ignored. Camera
 * failures take a separate path that swaps the picture for an error view. The layers share one
 * area, so their stacking order decides what is seen.
 */
#include "features/orders/presentation/qr_scanner_screen.h"

#include "core/async/clock.h"
#include "core/async/detached.h"
#include "core/network/path_encoding.h"
#include "core/platform/barcode_source.h"
#include "core/platform/barcode_source_provider.h"
#include "core/providers/locale_provider.h"
#include "core/router/app_router.h"
#include "core/state/container.h"
#include "core/theme/material_icons.h"
#include "core/widgets/busy_button.h"
#include "core/widgets/page_header.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/widget_helpers.h"
#include "features/orders/data/orders_providers.h"
#include "features/orders/presentation/order_qr_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

#include <optional>

namespace lapidor {

namespace {

constexpr int scannerFrameSide = 250;
constexpr int scannerHintBottom = 48;
constexpr auto scannerNoticeTime = std::chrono::seconds(2);

// The id an order link or an order page's web address carries, if any.
std::optional<QString> scannedOrderId(const QString &text)
{
    // The rest of an order link is taken whole and undecoded, so a link ending in "A1/x" yields
    // "A1/x" here and is turned down later by isScannableOrderId, with the "invalid" notice
    // instead of the "unrecognised" one.
    const QString prefix = QString::fromUtf16(orderLinkPrefix);
    if (text.startsWith(prefix)) {
        const QString rest = text.mid(prefix.size());
        return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
    }
    // Cheap test that spares ordinary texts the URL parse. It also matches "/orders/" inside a
    // query, which is why the path is searched again below.
    if (!text.contains(QLatin1String("/orders/")))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    // Split the encoded path, then decode each segment: an encoded "/" stays inside its segment.
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst(); // the empty text before the leading "/"
    // The first "orders" segment counts: "/shop/orders/A1/edit" splits into shop, orders, A1,
    // edit, so at is 1 and the id is "A1". A path ending in "/orders/" leaves an empty segment,
    // caught by the isEmpty test at the end.
    const qsizetype at = segments.indexOf(QLatin1String("orders"));
    if (at < 0 || at + 1 >= segments.size())
        return std::nullopt;
    const QString id = QUrl::fromPercentEncoding(segments.at(at + 1).toUtf8());
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

bool isScannableOrderId(const QString &id)
{
    // Static, so the pattern is built once. Anchoring makes the whole id match: 64 allowed
    // characters pass, while 65, or a decoded "a/b", fail.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    return pattern.match(id).hasMatch();
}

// White over the camera's picture, whatever the theme: the picture is what lies beneath.
void paintWhiteOnCamera(QWidget *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
}

// Children of this widget all cover it, stacked in the order they were made.
class ScannerLayers : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // Direct children only: deeper widgets, such as the error view's button, are placed by
        // their own layouts. Hidden children are resized too, so the dimmer already fits when it
        // is shown.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

// The viewfinder's frame in the middle and the hint near the bottom; clicks go through.
class ScannerViewfinder : public QWidget
{
public:
    ScannerViewfinder(const QString &hint, QWidget *parent)
        : QWidget(parent)
        , m_hint(hint)
    {
        setObjectName(QStringLiteral("qr-scanner-viewfinder"));
        // Without this the viewfinder, which covers the whole camera view, would take its mouse
        // events.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(hint);
    }
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF frame(0, 0, scannerFrameSide, scannerFrameSide);
        frame.moveCenter(QRectF(rect()).center());
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on the outline, so insetting by 1 keeps the stroke inside
        // the 250 square.
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 12, 12);

        painter.setFont(sizedFont(font(), 16));
        painter.setPen(Qt::white);
        // The hint is aligned to the bottom of this area: in a 400 by 640 widget it wraps within
        // 368 and its last line ends at 592.
        const QRect area(16, 0, width() - 32, height() - scannerHintBottom);
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap, m_hint);
    }

private:
    QString m_hint;
};

// Translucent black over the picture with a spinner in the middle, while an order is looked up.
class ScannerDimmer : public QWidget
{
public:
    explicit ScannerDimmer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("qr-scanner-opening"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new CircularProgress(this), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x99));
    }
};

// In place of the camera's picture when the camera cannot be used.
class ScannerErrorView : public QWidget
{
public:
    ScannerErrorView(bool denied, const QString &message, const QString &back, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("qr-scanner-error"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(16);
        column->addStretch();
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("qr-scanner-error-icon"));
        const QString glyph = denied ? QStringLiteral("no_photography") : QStringLiteral("videocam_off");
        // Keeps the glyph's name on the label, since the pixmap alone does not tell which one was
        // chosen.
        icon->setProperty("icon", glyph);
        icon->setPixmap(materialIcon(glyph, 48, Qt::white).pixmap(48, 48));
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        auto *text = plainLabel(message, this, true);
        text->setObjectName(QStringLiteral("qr-scanner-error-message"));
        text->setFont(sizedFont(text->font(), 16));
        text->setAlignment(Qt::AlignHCenter);
        paintWhiteOnCamera(text);
        column->addWidget(text);
        m_back = textButton(back, QStringLiteral("qr-scanner-error-back"), this);
        // The text variant's primary colour is too dark on black in the light theme.
        m_back->setProperty("variant", QStringLiteral("tonal"));
        column->addWidget(m_back, 0, Qt::AlignHCenter);
        column->addStretch();
    }
    QPushButton *backButton() const { return m_back; }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::black); }

private:
    QPushButton *m_back;
};

} // namespace

QrScannerScreen::QrScannerScreen(ProviderContainer &container, AppRouter &router, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_router(&router)
    , m_texts(container.read(sProvider))
    , m_source(container.read(barcodeSourceProvider))
{
    setObjectName(QStringLiteral("qr-scanner-screen"));
    const S &s = *m_texts;

    auto *header = new PageHeader(s.scanQrTitle(), true, this);
    connect(header, &PageHeader::backRequested, this, [this] {
        if (m_router)
            m_router->back(QStringLiteral("/orders"));
    });

    auto *layers = new ScannerLayers(this);
    // The views are made bottom to top: camera, frame with hint, dimmer. Changing the order of
    // these lines changes what covers what.
    m_camera = m_source->createView(layers);
    m_camera->setObjectName(QStringLiteral("qr-scanner-camera"));
    m_viewfinder = new ScannerViewfinder(s.scanQrHint(), layers);
    m_dimmer = new ScannerDimmer(layers);
    m_dimmer->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(layers, 1);

    // Connected before start(), so a detection or failure reported while starting still arrives.
    connect(m_source.get(), &BarcodeSource::detected, this, &QrScannerScreen::onDetect);
    connect(m_source.get(), &BarcodeSource::failed, this, &QrScannerScreen::showCameraError);
    m_source->start();
}

QrScannerScreen::~QrScannerScreen()
{
    // The source is held by a shared pointer and may outlive the screen. Disconnecting first keeps
    // anything emitted during stop() from reaching a screen that is being destroyed.
    m_source->disconnect(this);
    m_source->stop();
}

QString QrScannerScreen::hintText() const
{
    // The header knows this member only as a QWidget because the class is local to this file; the
    // cast holds as long as the constructor stores a ScannerViewfinder here.
    return static_cast<ScannerViewfinder *>(m_viewfinder)->hint();
}

void QrScannerScreen::onDetect(const QStringList &texts)
{
    // The camera can report the same code again while its order is still being looked up; without
    // this test each report would start another lookup.
    if (m_handling)
        return;
    m_handling = true;
    if (texts.isEmpty() || texts.first().isEmpty()) {
        m_handling = false; // nothing readable: the camera keeps looking
        return;
    }
    // Only the first text of a detection is considered, even when several codes are in view.
    const std::optional<QString> id = scannedOrderId(texts.first());
    if (!id) {
        notify(m_texts->scanQrUnrecognised());
        m_handling = false;
        return;
    }
    if (!isScannableOrderId(*id)) {
        notify(m_texts->scanQrInvalid());
        m_handling = false;
        return;
    }
    // From here openOrder is responsible for clearing m_handling. The repository goes along as a
    // shared pointer, so the lookup does not depend on this screen staying alive.
    launchDetached(openOrder(this, m_container.read(ordersRepositoryProvider), *id),
        QStringLiteral("open scanned order"));
}

// Static with parameters by value: they live in the coroutine's frame, so after a suspension
// nothing is reached through a screen that may be gone. The outcome is either a route change with
// the scanner left busy, or a notice and a return to scanning.
QCoro::Task<void> QrScannerScreen::openOrder(QPointer<QrScannerScreen> screen,
    std::shared_ptr<OrdersRepository> repository, QString orderId)
{
    // Needs no null check: a QCoro task runs at once up to its first suspension, so this still
    // executes inside onDetect.
    screen->setOpening(true);
    bool found = false;
    try {
        // The order itself is dropped; only whether the call throws matters.
        co_await repository->getOrder(orderId);
        found = true;
    } catch (...) {
        // Missing, another organisation's, or neither server nor cache has it: one answer.
    }
    // The user may have left during the wait, which empties the QPointer. Each use of screen below
    // relies on this check.
    if (!screen)
        co_return;
    if (found) {
        // The scanner is being left: it stays busy until it goes.
        if (screen->m_router)
            screen->m_router->go(QStringLiteral("/orders/") + encodePathSegment(orderId));
        co_return;
    }
    screen->setOpening(false);
    screen->notify(screen->m_texts->scanQrOrderNotFound());
    screen->m_handling = false;
}

void QrScannerScreen::setOpening(bool opening)
{
    m_opening = opening;
    m_dimmer->setVisible(opening);
    // An error view made after the dimmer would otherwise lie above it.
    if (opening)
        m_dimmer->raise();
}

void QrScannerScreen::notify(const QString &text)
{
    SnackBar::Options options;
    options.duration = scannerNoticeTime;
    SnackBar::show(this, text, *m_container.read(clockProvider), options);
}

QString QrScannerScreen::message(BarcodeSourceError error) const
{
    // There is no default, so an error kind added later falls through to the general camera text,
    // and compilers that warn about unhandled enumerators can point here.
    switch (error) {
    case BarcodeSourceError::PermissionDenied:
        return m_texts->scanQrPermissionDenied();
    case BarcodeSourceError::NotSupported:
        return m_texts->scanQrNotSupported();
    case BarcodeSourceError::FailedToStart:
        break;
    }
    return m_texts->scanQrCameraFailed();
}

void QrScannerScreen::showCameraError(BarcodeSourceError error)
{
    // A repeated failure replaces the earlier view instead of piling up another; on the first
    // failure the pointer is null and delete does nothing.
    delete m_error;
    auto *view = new ScannerErrorView(error == BarcodeSourceError::PermissionDenied, message(error),
        m_texts->scanQrBack(), m_camera->parentWidget());
    m_error = view;
    // ScannerLayers places its children only when it is resized, so a view added later takes its
    // size from the camera view, which fills the same area.
    view->setGeometry(m_camera->geometry());
    connect(view->backButton(), &QPushButton::clicked, this, [this] {
        if (m_router && m_router->canPop())
            m_router->pop();
    });
    m_camera->hide();
    // The frame and the hint would cross the message: the error stands alone.
    m_viewfinder->hide();
    // A child added to a parent that is already visible stays hidden until it is shown.
    view->show();
    // The camera can fail while an order is being looked up; the dimmer then has to stay above the
    // new error view.
    m_dimmer->raise();
}

} // namespace lapidor
