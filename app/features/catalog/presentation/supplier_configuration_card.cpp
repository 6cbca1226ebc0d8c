/*
 * Builds a card whose title joins model and configuration and whose body comes from a lambda
 * handed to ExpansionCard. The lambda stacks the copy button, then one picture for each preview
 * asset, then one wrapped label for each observation. With both lists empty the body is just the
 * button.
 */
#include "features/catalog/presentation/supplier_configuration_card.h"

#include "core/widgets/expansion_card.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/presentation/supplier_asset_picture.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr int sketchHeight = 280;

} // namespace

ExpansionCard *supplierConfigurationCard(
    const SupplierVisualConfiguration &configuration, std::function<void()> copy)
{
    const QString title = configuration.model + QStringLiteral(": ") + configuration.configuration;
    // Everything is captured by value because the lambda can run after this function has returned,
    // when a reference to the caller's configuration might dangle.
    auto body = [configuration, title, copy = std::move(copy)]() -> QWidget * {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0); // the card pads its body
        column->setSpacing(12);
        QPushButton *button = iconTextButton(QStringLiteral("Скопировать запрос поставщику"),
            QStringLiteral("content_copy"), QStringLiteral("supplier-configuration-copy"),
            QStringLiteral("outlined"), body);
        // With body as the context object the connection ends when the body is deleted. copy must
        // hold a callable, since calling an empty std::function throws.
        QObject::connect(button, &QPushButton::clicked, body, copy);
        column->addWidget(button, 0, Qt::AlignLeft);
        for (const QString &asset : configuration.previewAssets)
            {
            auto *picture = new SupplierAssetPicture(asset, sketchHeight, body);
            picture->setObjectName(QStringLiteral("supplier-sketch"));
            // The sketches of one configuration share this accessible name, the same text as the
            // card's title.
            picture->setAccessibleName(title);
            column->addWidget(picture);
        }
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
