/*
 * Builds one gallery page that stacks the components, image, tag and attribute editors of the item
 * form in a scrolled column. The provider overrides go into the host first, because three of the
 * editors take its container when they are made. The editors are filled through setters or
 * constructor data, the column is wrapped to the form's width, and the scroll area is handed to
 * the host.
 */
#pragma once

#include "core/widgets/content_width.h"
#include "features/catalog/presentation/attribute_row.h"
#include "features/catalog/presentation/attributes_editor.h"
#include "features/catalog/presentation/catalog_image_manager.h"
#include "features/catalog/presentation/catalog_state_providers.h"
#include "features/catalog/presentation/components_editor.h"
#include "features/catalog/presentation/tag_editor.h"
#include "gallery/gallery_screens.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor::test {

// The item form's editors with data, one key standing twice so its mark shows.
inline std::unique_ptr<QWidget> catalogFormEditorsGallery()
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        catalogDistinctTagsProvider.overrideWithValue(QStringList { QStringLiteral("Гранит"), QStringLiteral("Хит") }),
    });
    ProviderContainer &container = *host->container;
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setSpacing(24);

    auto *components = new ComponentsEditor;
    components->setComponents({ QStringLiteral("Стела"), QStringLiteral("Тумба"), QStringLiteral("Цветник") });
    layout->addWidget(components);
    auto *images = new CatalogImageManager(container, QStringLiteral("item-1"));
    // Numeric loopback addresses, so loading them needs no name lookup and no outside network.
    images->setImages({ QStringLiteral("http://127.0.0.1:9/a.jpg"), QStringLiteral("http://127.0.0.1:9/b.jpg") });
    layout->addWidget(images);
    auto *tags = new TagEditor(container);
    tags->setTags({ QStringLiteral("Гранит"), QStringLiteral("Вертикальный"), QStringLiteral("Со скидкой") });
    layout->addWidget(tags);
    auto *attributes = new AttributesEditor(container,
        Json { { "Материал", "Гранит" }, { "Высота", 1000 }, { "Полировка", true } });
    attributes->addRow();
    // The new row is taken as the last one, so this has to come straight after addRow.
    AttributeRow *added = attributes->rows().last();
    added->keyEdit()->setText(QStringLiteral("Материал"));
    added->valueEdit()->setText(QStringLiteral("Мрамор"));
    // QLineEdit::setText emits neither textEdited nor editingFinished, so the commit is signalled
    // by hand, once both fields hold their text.
    Q_EMIT added->committed();
    layout->addWidget(attributes);
    layout->addStretch();

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(contentColumn(column, ContentWidth::Form));
    host->hold(scroll);
    QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> catalogFormEditorsGalleryScreens()
{
    return { { QStringLiteral("catalog-form-editors"), catalogFormEditorsGallery } };
}

} // namespace lapidor::test
