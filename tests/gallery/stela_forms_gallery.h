/*
 * Builds the pictures of the list of stela outlines and of the editor for one of them. The list
 * gets its models and contours from overridden providers. The editor goes through the real image
 * loader instead, which fetches a photo painted here from a fake backend, so that picture is ready
 * only once the load has ended. The painted stone and the outline's box share their proportions
 * and have to be changed together.
 */
#pragma once

#include "core/widgets/network_image.h"
#include "features/configurator/data/configurator_catalog_providers.h"
#include "features/configurator/presentation/stela_form_editor_screen.h"
#include "features/configurator/presentation/stela_forms_screen.h"
#include "gallery/gallery_screens.h"
#include "support/fake_backend.h"
#include "support/fake_clock.h"
#include "support/fake_secure_store.h"
#include "support/fake_stela_forms.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTest>

namespace lapidor::test {

inline CatalogItem galleryStelaModel(const QString &code, const QString &name, bool photo)
{
    CatalogItem item;
    // Code "PM-11-1" gives the id "m-PM-11-1".
    item.id = u"m-"_qs + code;
    item.code = code;
    item.group = u"monuments-single"_qs;
    item.name = name;
    // Without a photo the list of images stays empty.
    if (photo)
        item.images = { u"https://example.test/"_qs + code + u".png"_qs };
    return item;
}

// Four models: one outlined through its family, one without a photo, two still to outline.
inline std::unique_ptr<QWidget> galleryStelaForms()
{
    // A pointed top: the base runs from -0.5 to 0.5 at height 0, the shoulders stand at 0.8 and
    // the peak at 1. The key further down is "PM-11", without the last part of the model's code
    // "PM-11-1", so the outline is found by family.
    const Json arch { { "pts", Json::array({ Json::array({ -0.5, 0 }), Json::array({ 0.5, 0 }),
                                   Json::array({ 0.5, 0.8 }), Json::array({ 0, 1 }), Json::array({ -0.5, 0.8 }) }) } };
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        configuratorModelsProvider.overrideWithValue(QList<CatalogItem> {
            galleryStelaModel(u"PM-11-1"_qs, u"Стела «Классика» 100×50×8, габбро-диабаз"_qs, true),
            galleryStelaModel(u"PM-12-1"_qs, u"Стела «Арка» 100×50×8, габбро-диабаз"_qs, true),
            galleryStelaModel(u"PM-13-1"_qs,
                u"Стела «Волна» с очень длинным названием, которое не помещается в одну строку, 120×60×8"_qs, true),
            galleryStelaModel(u"PM-14-1"_qs, u"Стела «Свеча» 100×50×8"_qs, false) }),
        stelaContoursProvider.overrideWithValue(QMap<QString, Json> { { u"PM-11"_qs, arch } }),
    });
    host->hold(new StelaFormsScreen(*host->container));
    return host;
}

// A grey "photo" with a dark stone on it, served to the editor by a loader that has it cached.
class GalleryStelaPhoto
{
public:
    static QByteArray png()
    {
        // The size matters to the editor's outline, whose box is given in fractions of these
        // 600×800 pixels.
        QImage image(600, 800, QImage::Format_RGB32);
        image.fill(QColor(0xB8, 0xBC, 0xC0));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2A, 0x2C, 0x30));
        QPainterPath stone;
        stone.moveTo(180, 700);
        stone.lineTo(420, 700);
        stone.lineTo(420, 220);
        // The control point at y 90 is not reached: halfway along, the curve is at 0.25·220 +
        // 0.5·90 + 0.25·220 = 155, the top of the stone.
        stone.quadTo(300, 90, 180, 220);
        stone.closeSubpath();
        painter.drawPath(stone);
        // Painting has to end before the image is saved.
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // Saving to a device needs it open for writing, and the format is named because there is
        // no file name to take it from.
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

// The editor with an outline of five nodes, one of them smooth and selected.
inline std::unique_ptr<QWidget> galleryStelaFormEditor()
{
    // Static because the loader goes on using the directory and the backend after this function
    // returns. For the same reason the lambda below can use both without capturing them.
    static QTemporaryDir cache;
    static FakeBackend backend;
    // The reply has to be in place before the editor asks for the photo.
    backend.on(u"GET"_qs, u"/photos/stela.png"_qs, FakeReply::text(GalleryStelaPhoto::png(), 200, "image/png"));
    const QString url = backend.origin() + u"/photos/stela.png"_qs;
    // The box fits the painted stone: 0.3 and 0.7 of 600 are 180 and 420, its sides, and 0.875 of
    // 800 is 700, its base.
    Json entry { { "nodes", Json::array({ Json::array({ -0.5, 0 }), Json::array({ 0.5, 0 }), Json::array({ 0.5, 0.75 }),
                                Json::array({ 0, 1.1 }), Json::array({ -0.5, 0.75 }) }) },
        { "sm", Json::array({ 0, 0, 0, 8, 0 }) }, { "box", Json::array({ 0.3, 0.15, 0.7, 0.875 }) } };
    auto clock = std::make_shared<FakeClock>();
    // One clock is shared by the provider and the image loader, so both go by the same time.
    auto host = std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        networkImageLoaderProvider.overrideWith([clock](Ref &) {
            return std::make_shared<NetworkImageLoader>(backend.baseUrl(),
                std::make_shared<FakeSecureStore>(), clock, cache.path());
        }),
        stelaContoursProvider.overrideWithValue(QMap<QString, Json> { { u"PM-12"_qs, entry } }),
        stelaFormsSyncProvider.overrideWithValue(memoryStelaFormsSync(
            std::make_shared<MemoryLocalStelaForms>(), std::make_shared<FixedSharedStelaFormStore>())),
    });
    // Model "PM-12-1" belongs to the contour stored above under "PM-12".
    auto *editor = new StelaFormEditorScreen(*host->container, u"PM-12-1"_qs, url);
    host->hold(editor);
    // The page loads its photo first; the picture is of the outline over it.
    (void)QTest::qWaitFor([editor] { return editor->isLoaded() || editor->errorText(); }, 10000);
    // The wait ends as soon as there is a photo or an error text, after ten seconds at the latest.
    // Its result is dropped, so the host is returned in each case.
    return host;
}

inline QList<GalleryScreen> stelaFormsGalleryScreens()
{
    return { { QStringLiteral("stela-forms"), galleryStelaForms },
        { QStringLiteral("stela-form-editor"), galleryStelaFormEditor } };
}

} // namespace lapidor::test
