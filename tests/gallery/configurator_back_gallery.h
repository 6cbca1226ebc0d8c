/*
 * Shows the configurator's block for the back of the stela, empty and filled. The view and a model
 * are made over the same container, put in a scroll area and handed to the host. For the filled
 * screen the model is changed afterwards, so text, picture and decor reach the view through the
 * model. The picture is painted in memory, which needs no image file.
 */
#pragma once

#include "core/state/async_value.h"
#include "features/configurator/domain/back_side.h"
#include "features/configurator/presentation/back_side_view.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/widgets/section_label.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor::test {

// A portrait-like picture for the thumbnail: a warm gradient with a lighter oval.
inline QByteArray galleryBackPicture()
{
    QImage image(300, 400, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, 400);
    gradient.setColorAt(0, QColor(0x8d, 0x6e, 0x63));
    gradient.setColorAt(1, QColor(0x3e, 0x27, 0x23));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(0xd7, 0xcc, 0xc8));
    painter.setPen(Qt::NoPen);
    // The oval is centred across the picture: it starts at 90 and is 120 wide, which leaves 90 of
    // the 300 pixels on the right.
    painter.drawEllipse(QRect(90, 80, 120, 160));
    // Painting is closed before the image is encoded, so the painter no longer holds it when save
    // reads the pixels.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it from; the encoded bytes
    // land in the array behind the buffer.
    image.save(&buffer, "PNG");
    return bytes;
}

// The back side block under its section label, as the monument section shows it; filled:
// two lines, a picture and a decor, with every decor picture delivered.
inline std::unique_ptr<QWidget> galleryConfiguratorBack(bool filled)
{
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())) });
    // The host owns the model at first, so it has an owner while the widgets are being built.
    auto *model = new ConfiguratorModel(*host->container, host.get());
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    column->addWidget(new SectionLabel(QStringLiteral("Задняя сторона стелы"), content));
    column->addWidget(new BackSideView(*host->container, *model, content));
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    host->hold(scroll);
    // Goes with the screen, before the providers it was made from.
    model->setParent(scroll);
    if (filled) {
        model->takeDecorAssets(AsyncValue<QSet<QString>>::data({ u"rose"_qs, u"carnations"_qs,
            u"tulips"_qs, u"candle"_qs, u"angel"_qs, u"doves"_qs, u"birch"_qs, u"church"_qs,
            u"fan_sweep"_qs }));
        // Text, picture and decor are set inside one update call, so they go in as a single change
        // of state. The line break in the text makes its two lines.
        model->update([](ConfiguratorState &s) {
            s.back.backText = u"Помним, любим, скорбим\nСпи спокойно, родной наш человек"_qs;
            storeBackImage(s, galleryBackPicture(), u"photo.png"_qs);
            chooseBackDecor(s, u"cross_orthodox"_qs);
        });
    }
    return host;
}

inline QList<GalleryScreen> configuratorBackGalleryScreens()
{
    return {
        { QStringLiteral("configurator-back-empty"), [] { return galleryConfiguratorBack(false); } },
        { QStringLiteral("configurator-back-filled"), [] { return galleryConfiguratorBack(true); } },
    };
}

} // namespace lapidor::test
