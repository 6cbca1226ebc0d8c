#include "features/catalog/presentation/supplier_configuration_card.h"

#include "core/utils/app_assets.h"
#include "core/widgets/asset_picture.h"
#include "core/widgets/expansion_card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int sketchHeight = 280;

class SketchPicture final : public QWidget
{
public:
    SketchPicture(QPixmap picture, const QString &name)
        : m_picture(std::move(picture))
    {
        setObjectName(QStringLiteral("supplier-sketch"));
        setAccessibleName(name);
        setFixedHeight(sketchHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override { return { 320, sketchHeight }; }
    QSize minimumSizeHint() const override { return { 80, sketchHeight }; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize size = m_picture.deviceIndependentSize().toSize().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawPixmap(target, m_picture);
    }

private:
    QPixmap m_picture;
};

} // namespace

QWidget *supplierSketchPicture(const QString &previewAsset, const QString &accessibleName)
{
    const QString path = QDir(appDataDir()).filePath(previewAsset);
    // A missing file is not handed to the decoder, which would only complain about it.
    const QPixmap picture = QFileInfo::exists(path) ? assetPicture(path) : QPixmap();
    if (picture.isNull()) {
        auto *missing = new ThemedLabel(
            QStringLiteral("Изображение недоступно"), &ColorScheme::onSurfaceVariant, 14, nullptr);
        missing->setObjectName(QStringLiteral("supplier-sketch-missing"));
        missing->setAccessibleName(accessibleName);
        return missing;
    }
    return new SketchPicture(picture, accessibleName);
}

ExpansionCard *supplierConfigurationCard(
    const SupplierVisualConfiguration &configuration, std::function<void()> copy)
{
    const QString title = configuration.model + QStringLiteral(": ") + configuration.configuration;
    auto body = [configuration, title, copy = std::move(copy)]() -> QWidget * {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0); // the card pads its body
        column->setSpacing(12);
        QPushButton *button = iconTextButton(QStringLiteral("Скопировать запрос поставщику"),
            QStringLiteral("content_copy"), QStringLiteral("supplier-configuration-copy"),
            QStringLiteral("outlined"), body);
        QObject::connect(button, &QPushButton::clicked, body, copy);
        column->addWidget(button, 0, Qt::AlignLeft);
        for (const QString &asset : configuration.previewAssets)
            column->addWidget(supplierSketchPicture(asset, title));
        for (const QString &observation : configuration.observations) {
            auto *label = new ThemedLabel(observation, &ColorScheme::onSurface, 14, body);
            label->setObjectName(QStringLiteral("supplier-configuration-observation"));
            label->setWordWrap(true);
            column->addWidget(label);
        }
        return body;
    };
    auto *card = new ExpansionCard(
        title, QStringLiteral("Метка материала: ") + configuration.material, std::move(body));
    card->setObjectName(QStringLiteral("supplier-configuration-card"));
    return card;
}

} // namespace lapidor
