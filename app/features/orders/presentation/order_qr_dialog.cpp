/*
 * Shows a QR code that links to an order, inside a dialog with a caption and a close button. The
 * dialog builds the link from the order id and passes it to a box that renders the code on first
 * paint and keeps the image for later paints. The order number appears only in the title and is
 * not part of the code.
 */
#include "features/orders/presentation/order_qr_dialog.h"

#include "core/utils/qr_code.h"
#include "core/widgets/themed_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int orderQrSide = 200;
constexpr int orderQrMargin = 16;

// The code on white with a light grey edge, whatever the theme: a scanner needs the contrast
// of black on white, dark theme or not.
class OrderQrBox : public QWidget
{
public:
    OrderQrBox(const QString &link, QWidget *parent)
        : QWidget(parent)
        , m_link(link)
    {
        setObjectName(QStringLiteral("order-qr-code"));
        // The margin counts on both sides: 200 + 2 * 16 gives a box of 232 by 232.
        setFixedSize(orderQrSide + 2 * orderQrMargin, orderQrSide + 2 * orderQrMargin);
        setAccessibleName(QStringLiteral("QR-код заказа"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        painter.setBrush(Qt::white);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the edge crisp and
        // inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Drawn at the screen's own pixel density, so the modules stay sharp.
        const qreal ratio = devicePixelRatioF();
        const int pixels = qRound(orderQrSide * ratio);
        // The null image has width 0, so the first paint builds the code; later ones rebuild it
        // only when the pixel density changes. At a ratio of 1.5 the image is 300 pixels wide and,
        // with the ratio set on it, still covers 200 units.
        if (m_code.width() != pixels) {
            m_code = makeQrCodeImage(m_link, pixels);
            m_code.setDevicePixelRatio(ratio);
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.drawImage(QPointF(orderQrMargin, orderQrMargin), m_code);
    }

private:
    QString m_link;
    QImage m_code;
};

} // namespace

QString orderQrLink(const QString &orderId)
{
    // The prefix is read up to its terminating zero, and the id follows directly, with no
    // separator or escaping added.
    return QString::fromUtf16(orderLinkPrefix) + orderId;
}

OrderQrDialog::OrderQrDialog(QWidget *anchor, QString orderId, const QString &orderNumber)
    : InWindowDialog(anchor)
    , m_link(orderQrLink(orderId))
{
    setObjectName(QStringLiteral("order-qr-dialog"));
    setTitle(QStringLiteral("QR-код заказа ") + orderNumber);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new OrderQrBox(m_link, content), 0, Qt::AlignHCenter);
    auto *caption = new ThemedLabel(QStringLiteral("Сканируйте для быстрого доступа к заказу"),
        &ColorScheme::onSurfaceVariant, 12, content);
    caption->setObjectName(QStringLiteral("order-qr-caption"));
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    column->addWidget(caption);
    setContent(content);

    // The object name goes on the button that addAction returns, not on the dialog.
    addAction(QStringLiteral("Закрыть"), ActionRole::Cancel)->setObjectName(QStringLiteral("order-qr-close"));
}

OrderQrDialog *openOrderQrDialog(QWidget *host, const QString &orderId, const QString &orderNumber)
{
    auto *dialog = new OrderQrDialog(host, orderId, orderNumber);
    dialog->open();
    return dialog;
}

} // namespace lapidor
