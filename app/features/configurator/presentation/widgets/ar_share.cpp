/*
 * Carries a design from export to a public AR link and deletes the model again afterwards.
 * shareArQr() awaits the exporter, publishes the bytes, shows ArShareDialog and removes the model
 * once the dialog has ended, even if it ended by an exception. The dialog offers one link as a QR
 * code, as text, for copying and for opening, the last only after arLinkMayOpen() agrees. Failures
 * leave shareArQr() as exceptions; showArFailure() turns them into a retry notice or a message.
 * ArButton stands apart: its owner switches the busy state through setBusy().
 */
#include "features/configurator/presentation/widgets/ar_share.h"

#include "core/async/clock.h"
#include "core/network/network_exception.h"
#include "core/platform/clipboard_service_provider.h"
#include "core/platform/url_launcher_provider.h"
#include "core/state/providers.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/qr_code.h"
#include "core/widgets/snack_bar.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/user_error_text.h"
#include "core/widgets/widget_helpers.h"
#include "features/configurator/data/ar_share_datasource.h"
#include "features/configurator/presentation/widgets/monument_3d_view.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace lapidor {

namespace {

constexpr int arContentWidth = 320;
constexpr int arQrMaxSide = 260;
constexpr int arQrInset = 12;
constexpr int arDialogPadding = 24;

const QString arNotDeletedWarning = QStringLiteral(
    "AR-модель не удалена: публичная ссылка ещё активна и по ней видны ФИО, даты, эпитафия и "
    "портрет. Не передавайте ссылку и сообщите администратору.");
const QString arOpenFailed = QStringLiteral("Не удалось открыть браузер — скопируйте ссылку вручную");

// Takes a QPointer because the screen may be destroyed while a coroutine is suspended; the pointer
// is then null. A screen that exists but is hidden, itself or through a parent, counts as not
// shown.
bool arScreenShown(const QPointer<QWidget> &screen)
{
    return screen && screen->isVisible();
}

// The code on white whatever the theme, as wide as the dialog allows up to 260 px: a phone's
// camera needs black on white.
class ArQrBox final : public QWidget
{
public:
    ArQrBox(const QString &link, QWidget *parent)
        : QWidget(parent)
        , m_link(link)
    {
        setObjectName(QStringLiteral("ar-qr-code"));
        setAccessibleName(QStringLiteral("QR-код ссылки на AR-модель"));
        setMinimumSize(120, 120);
        setMaximumWidth(arQrMaxSide);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return std::min(width, arQrMaxSide); }
    QSize sizeHint() const override { return QSize(arQrMaxSide, arQrMaxSide); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The largest square that fits, centred across and kept at the top. A widget 240 wide and
        // 200 high gives a side of 200 with the left edge at 20.
        const int side = std::min({ width(), height(), arQrMaxSide });
        const QRectF box((width() - side) / 2.0, 0, side, side);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        painter.setBrush(Qt::white);
        // Half a pixel inwards puts the 1 px outline on pixel centres, so it is neither smeared
        // over two pixels nor cut at the widget's edge.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // At the screen's own density, so that the modules stay sharp.
        const qreal ratio = devicePixelRatioF();
        // Worked through: a side of 260 leaves 236 for the code, and at a ratio of 1.5 the image
        // is made 354 pixels wide and still covers 236 logical pixels.
        const int codeSide = side - 2 * arQrInset;
        const int pixels = qRound(codeSide * ratio);
        // m_code is a cache. It starts null with width 0, so the first paint fills it; later
        // paints make it anew only when the pixel width differs. QImage::width() counts device
        // pixels whatever ratio is set, so the comparison holds.
        if (m_code.width() != pixels) {
            // The white box itself is part of the quiet zone around the modules.
            m_code = makeQrCodeImage(m_link, pixels, 2);
            m_code.setDevicePixelRatio(ratio);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(box.topLeft() + QPointF(arQrInset, arQrInset), m_code);
    }

private:
    QString m_link;
    QImage m_code;
};

// The link as selectable plain text, centred and broken anywhere: a long address has no
// spaces to wrap at, and a label would run past the dialog's edge.
class ArLinkText final : public QTextEdit
{
public:
    ArLinkText(const QString &link, QWidget *parent)
        : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("ar-link"));
        setAccessibleName(QStringLiteral("Ссылка на AR-модель"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        viewport()->setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
        QFont font = this->font();
        font.setPixelSize(12);
        setFont(font);
        document()->setDocumentMargin(2);
        setPlainText(link);
        // Alignment belongs to the text blocks, and setPlainText() replaces those, so centring has
        // to come after the text is set.
        QTextCursor all(document());
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(centred);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Tab moves on to the buttons instead of typing into the text.
        setTabChangesFocus(true);
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures on a clone, since setting a text width on the live document would lay out the
    // visible text anew. The height is rounded up because the scroll bars are off and a cut last
    // line could not be reached by them.
    int heightForWidth(int width) const override
    {
        QTextDocument *doc = document()->clone();
        doc->setTextWidth(width);
        const int height = int(std::ceil(doc->size().height()));
        delete doc;
        return height;
    }
    QSize sizeHint() const override { return QSize(arContentWidth, heightForWidth(arContentWidth)); }

protected:
    // A new width wraps the link differently, so the height is fixed again to match.
    // setFixedHeight() causes another resize event at the same width; there the wanted height
    // equals the actual one and the chain ends.
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        const int wanted = heightForWidth(width());
        if (wanted != height())
            setFixedHeight(wanted);
    }
};

// As tall as its content, so that a dialog with room shows all of it; a short window scrolls.
class ArContentScroll final : public QScrollArea
{
public:
    explicit ArContentScroll(QWidget *content)
    {
        setObjectName(QStringLiteral("ar-scroll"));
        // Focus goes to the link and the buttons inside, never to the frame around them.
        setFocusPolicy(Qt::NoFocus);
        setWidget(content);
        // Lets the content follow the viewport's width, so in a narrow window the labels and the
        // link wrap again.
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        content->setAutoFillBackground(false);
    }

    // Asks for the height the content needs at 320 px, which comes from its layout and so from the
    // heightForWidth() of the QR box and the link. The small minimum below is what allows a short
    // window to shrink the area until it scrolls.
    QSize sizeHint() const override
    {
        const int width = arContentWidth;
        return QSize(width, widget()->heightForWidth(width));
    }
    QSize minimumSizeHint() const override { return QSize(120, 120); }
};

ThemedLabel *arNoteLabel(const QString &text, const QString &name, ThemedLabel::Role role,
    int pixelSize, QWidget *parent)
{
    auto *label = new ThemedLabel(text, role, pixelSize, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

// Accepts a link only on the same scheme, host and port as viewerBase; the path is not compared.
// Both addresses are parsed strictly, so a malformed one is refused instead of being repaired.
bool arLinkMayOpen(const QString &link, const QString &viewerBase)
{
    const QUrl url(link, QUrl::StrictMode);
    const QUrl base(viewerBase, QUrl::StrictMode);
    if (!url.isValid() || !base.isValid() || url.host().isEmpty() || base.host().isEmpty())
        return false;
    // The origin comparison below looks at host and port alone, so a user part in front of the
    // host has to be refused separately.
    if (!url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    const QString baseScheme = base.scheme().toLower();
    // A missing port is filled in from the scheme: https on a host with no port matches the same
    // host with :443, but not with :8443.
    const bool sameOrigin = scheme == baseScheme && url.host() == base.host()
        && url.port(scheme == u"https" ? 443 : 80) == base.port(baseScheme == u"https" ? 443 : 80);
    if (!sameOrigin)
        return false;
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    // Plain http only against a development backend on this machine.
    const QString host = base.host();
    return host == u"localhost" || QHostAddress(host).isLoopback();
}

// An exception_ptr can only be examined by throwing it again. The export's own time-out type is
// caught here, and everything else is left to isNetworkTimeout(); a null pointer is no time-out.
bool isArTimeout(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const Monument3DTimeoutError &) {
        return true;
    } catch (...) {
        return isNetworkTimeout(error);
    }
}

// Needs a non-null error, as rethrowing a null pointer is undefined. The same ArUnavailable
// message comes out bare when unavailableAsIs is set and behind the prefix when it is not.
QString arFailureText(const std::exception_ptr &error, bool unavailableAsIs)
{
    const QString prefix = QStringLiteral("AR не удался: ");
    try {
        std::rethrow_exception(error);
    } catch (const ArShareException &e) {
        return e.message();
    } catch (const ArUnavailable &e) {
        return unavailableAsIs ? e.message() : prefix + e.message();
    } catch (const Monument3DStateError &e) {
        // Its readiness texts are ours and Russian; "disposed" only comes when the screen went.
        const QString text = QString::fromUtf8(e.what());
        return prefix + (text.contains(u"disposed") ? QStringLiteral("3D-просмотр закрыт") : text);
    } catch (...) {
        return prefix + userErrorText(error);
    }
}

// The screen must still exist, because its window is used at once to host the notice. retry is
// used for a time-out only; for other failures it is dropped.
void showArFailure(QWidget *screen, Clock &clock, const std::exception_ptr &error,
    bool unavailableAsIs, std::function<void()> retry)
{
    QWidget *host = screen->window();
    if (isArTimeout(error)) {
        SnackBar::Options options;
        options.replace = true;
        options.duration = std::chrono::seconds(8);
        options.untilClosed = true;
        options.actionText = QStringLiteral("Повторить");
        options.onAction = std::move(retry);
        SnackBar::show(host,
            QStringLiteral("Экспорт занимает больше 20 секунд — повторите или уменьшите модель"), clock,
            options);
        return;
    }
    SnackBar::show(host, arFailureText(error, unavailableAsIs), clock);
}

// The exporter is taken by value so that it lives in the coroutine's frame across suspensions. The
// container is held by reference and must outlive the run, since the dialog uses it too. After the
// first await the screen is reached only through guard.
QCoro::Task<void> shareArQr(QWidget *screen, ProviderContainer &container, ArExporter exporter)
{
    QPointer<QWidget> guard(screen);
    // Read before the first suspension and held here, so the datasource stays alive until the
    // deletion has finished.
    const std::shared_ptr<ArShareDatasource> datasource = container.read(arShareDatasourceProvider);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    QByteArray glb = co_await exporter();
    const ArShareHandle handle = co_await datasource->publish(std::move(glb));
    if (!arScreenShown(guard)) {
        co_await datasource->remove(handle);
        co_return;
    }
    // co_await is not allowed inside a catch handler, so the failure is stored and the deletion
    // runs after the block, on the same path as a normal close.
    std::exception_ptr dialogFailure;
    try {
        co_await showInWindow(new ArShareDialog(guard, container, handle.url, datasource->viewerBase()));
    } catch (...) {
        dialogFailure = std::current_exception();
    }
    const bool removed = co_await datasource->remove(handle);
    // Asked again because the screen may have gone while the dialog was open or the deletion was
    // running.
    if (!removed && arScreenShown(guard)) {
        SnackBar::Options options;
        options.duration = std::chrono::seconds(10);
        SnackBar::show(guard->window(), arNotDeletedWarning, *clock, options);
    }
    // Thrown last, so that the deletion and its warning come before the caller hears of the
    // dialog's failure.
    if (dialogFailure)
        std::rethrow_exception(dialogFailure);
}

// link and viewerBase are moved into the members, so the body must read m_link and not the emptied
// parameter.
ArShareDialog::ArShareDialog(
    QWidget *anchor, ProviderContainer &container, QString link, QString viewerBase)
    : InWindowDialog(anchor)
    , m_container(container)
    , m_link(std::move(link))
    , m_viewerBase(std::move(viewerBase))
{
    setObjectName(QStringLiteral("ar-share-dialog"));
    setTitle(QStringLiteral("Просмотр в AR"));
    setPanelShape(
        [](int windowWidth) {
            // Content plus padding makes 320 + 48 = 368 px, with at least 16 px kept free on both
            // sides. A window 360 px wide gives a panel of 328 and so 280 for the content.
            return std::min(arContentWidth + 2 * arDialogPadding, windowWidth - 2 * 16);
        },
        28, arDialogPadding);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new ArQrBox(m_link, content), 0, Qt::AlignHCenter);
    column->addWidget(new ArLinkText(m_link, content));

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    QPushButton *copy = iconTextButton(QStringLiteral("Копировать"), QStringLiteral("content_copy"),
        QStringLiteral("ar-copy"), QStringLiteral("outlined"), content);
    QPushButton *open = iconTextButton(QStringLiteral("Открыть"), QStringLiteral("open_in_new"),
        QStringLiteral("ar-open"), QStringLiteral("outlined"), content);
    buttons->addWidget(copy);
    buttons->addWidget(open);
    buttons->addStretch(1);
    column->addLayout(buttons);

    column->addWidget(arNoteLabel(
        QStringLiteral("Клиент сканирует QR камерой телефона (Android) — памятник появится в AR в "
                       "натуральную величину. iPhone — скоро."),
        QStringLiteral("ar-hint"), &ColorScheme::onSurfaceVariant, 12, content));
    column->addWidget(arNoteLabel(
        QStringLiteral("Ссылка публичная и открывается без пароля; модель удаляется при закрытии "
                       "этого окна (не позже чем через 6 ч). По ней видны ФИО, даты, эпитафия и "
                       "портрет — не передавайте её посторонним."),
        QStringLiteral("ar-warning"), &ColorScheme::outline, 11, content));
    setContent(new ArContentScroll(content));

    addAction(QStringLiteral("Закрыть"), ActionRole::Cancel)->setObjectName(QStringLiteral("ar-close"));

    connect(copy, &QPushButton::clicked, this, [this] {
        // Said only when the text did reach the clipboard.
        if (m_container.read(clipboardServiceProvider)->setText(m_link))
            notify(QStringLiteral("Ссылка скопирована"));
    });
    connect(open, &QPushButton::clicked, this,
        [this] { launchDetached(openLink(), QStringLiteral("open the AR link")); });
}

void ArShareDialog::notify(const QString &text)
{
    if (isVisible())
        SnackBar::show(window(), text, *m_container.read(clockProvider));
}

// One notice covers three outcomes that leave opened false: the link was refused, the launcher
// returned false, or it threw. The dialog may be closed during the launch, so self is checked
// before the notice, and the local launcher pointer keeps the launcher alive meanwhile.
QCoro::Task<void> ArShareDialog::openLink()
{
    QPointer<ArShareDialog> self(this);
    bool opened = false;
    if (arLinkMayOpen(m_link, m_viewerBase)) {
        const std::shared_ptr<UrlLauncher> launcher = m_container.read(urlLauncherProvider);
        try {
            opened = co_await launcher->launch(QUrl(m_link, QUrl::StrictMode));
        } catch (...) {
            opened = false;
        }
    }
    if (self && !opened)
        self->notify(arOpenFailed);
}

ArButton::ArButton(const QString &name, QWidget *parent)
    : QPushButton(QStringLiteral("AR"), parent)
    , m_spin(new QVariantAnimation(this))
    , m_icon(materialIcon(QStringLiteral("view_in_ar"), 18))
{
    setObjectName(name);
    setProperty("variant", QStringLiteral("tonal"));
    setIcon(m_icon);
    setIconSize(QSize(18, 18));
    setMinimumHeight(40);
    setCursor(Qt::PointingHandCursor);
    // Integer end values make the animation deliver whole degrees, one turn a second, repeated
    // until stopped.
    m_spin->setStartValue(0);
    m_spin->setEndValue(360);
    m_spin->setDuration(1000);
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this,
        [this](const QVariant &value) { drawRing(value.toInt()); });
}

// A repeated call with the same state returns early, so it does not restart the turning ring.
void ArButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    setEnabled(!busy);
    setAccessibleDescription(busy ? QStringLiteral("Выполняется") : QString());
    if (busy) {
        drawRing(0);
        m_spin->start();
    } else {
        // Stopped before the icon is put back, so that no later animation step draws the ring over
        // it.
        m_spin->stop();
        setIcon(m_icon);
    }
}

void ArButton::drawRing(int angle)
{
    // The ring is the icon itself, so it sits where the icon was and the style tints it with
    // the button's content colour.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: at a ratio of 2 the 18 px icon is drawn on 36 pixels, while the
    // coordinates below stay logical.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppTheme::current().colors.onSecondaryContainer, 2, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts in sixteenths of a degree, counter-clockwise when positive, so the negated
    // start turns the ring clockwise. At 90 degrees the arc starts at -1440 and spans 4320,
    // leaving a quarter open.
    painter.drawArc(QRectF(2, 2, 14, 14), -angle * 16, 270 * 16);
    painter.end();
    QIcon ring;
    ring.addPixmap(pixmap, QIcon::Normal);
    // The button is disabled while busy; without its own pixmap for that mode Qt would derive a
    // greyed one.
    ring.addPixmap(pixmap, QIcon::Disabled);
    setIcon(ring);
}

} // namespace lapidor
