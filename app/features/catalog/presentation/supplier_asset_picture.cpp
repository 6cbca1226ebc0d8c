/*
 * Resolves a picture name from data to a file in the asset folder and shows that picture, or a
 * text in its place. The constructor settles which of the two applies: m_picture is either loaded
 * there or stays null, and paintEvent draws nothing for a null one.
 */
#include "features/catalog/presentation/supplier_asset_picture.h"

#include "core/theme/color_scheme.h"
#include "core/utils/app_assets.h"
#include "core/widgets/asset_picture.h"
#include "core/widgets/themed_label.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace lapidor {

std::optional<QString> supplierAssetPicturePath(const QString &assetName)
{
    // The digest is the only part taken from the data; the folder and the form are ours, so no
    // name can reach outside the asset folder.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("assets/vessan-([a-f0-9]{64})\\.webp")));
    // The anchored pattern must match the entire name, so extra text before or after it gives no
    // path.
    const QRegularExpressionMatch match = pattern.match(assetName);
    if (!match.hasMatch())
        return std::nullopt;
    return QDir(appDataDir())
        .filePath(QStringLiteral("assets/vessan-") + match.captured(1) + QStringLiteral(".webp"));
}

SupplierAssetPicture::SupplierAssetPicture(const QString &assetName, int boxHeight, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (const auto path = supplierAssetPicturePath(assetName); path && QFileInfo::exists(*path))
        m_picture = assetPicture(*path);
    // One test covers a refused name, an absent file and a picture that came back null; each leads
    // to the text below.
    if (!m_picture.isNull())
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *missing = new ThemedLabel(
        QStringLiteral("Изображение недоступно"), &ColorScheme::onSurfaceVariant, 14, this);
    missing->setObjectName(QStringLiteral("supplier-picture-missing"));
    missing->setAlignment(Qt::AlignCenter);
    layout->addWidget(missing);
}

void SupplierAssetPicture::paintEvent(QPaintEvent *)
{
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales up as well as down. A 400 x 300 picture in a 300 x 150 box becomes 200 x 150 and is
    // drawn 50 px from the left.
    const QSizeF fitted = QSizeF(m_picture.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
        fitted);
    painter.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
}

} // namespace lapidor
