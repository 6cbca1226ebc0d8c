/*
 * Shows the configurator's engraving block by itself, filled with a ready-made design. A design
 * function writes into the ConfiguratorState through the page's own model, and the block's view is
 * then built on that model, so no typing or clicking is needed to reach the state to be pictured.
 * There is a sparse design and a full one, the latter with portraits drawn in memory instead of
 * read from disk. The list at the end joins each design to a page that stays at its top or scrolls
 * itself to its end, and a new page is made whenever an entry is called.
 */
#pragma once

#include "core/widgets/widget_helpers.h"
#include "features/configurator/domain/persons.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/engraving_block_view.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor::test {

// The engraving block alone in a scrolling page, at its top or scrolled to its end.
class EngravingGalleryPage : public QWidget
{
public:
    EngravingGalleryPage(bool atEnd, const std::function<void(ConfiguratorState &)> &design)
        : m_container(std::make_unique<ProviderContainer>(std::vector<Override> {
              clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())) }))
        , m_model(std::make_unique<ConfiguratorModel>(*m_container))
        , m_atEnd(atEnd)
    {
        // The design is applied before the view exists, so the view starts from the finished
        // state.
        m_model->update(design);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->addWidget(new EngravingBlockView(*m_model, content));
        column->addStretch(1);
        m_scroll = pageScrollArea(content, u"engraving-gallery-scroll"_qs, this);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_scroll);
    }
    // Deletes the child widgets while the members are still alive. Left to the QWidget destructor,
    // they would go only after m_model and m_container were destroyed, although the engraving view
    // was built on a reference to the model.
    ~EngravingGalleryPage() override { qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (m_atEnd) {
            // The zero timer puts the scroll off until control is back in the event loop, because
            // during the resize the scroll bar may still have the range of the old size. With this
            // as its context, the call is dropped if the page is deleted first.
            QTimer::singleShot(0, this, [this] {
                m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum());
            });
        }
    }

private:
    // Declared before m_model, so it is built first and destroyed last: the model is constructed
    // on a reference to this container.
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<ConfiguratorModel> m_model;
    QScrollArea *m_scroll = nullptr;
    bool m_atEnd;
};

// Draws a 92 by 116 head-and-shoulders figure in shades of the tone and returns it encoded as PNG,
// held in memory only. Different tones keep the portraits of one design apart.
inline QByteArray galleryPortraitBytes(const QColor &tone)
{
    QImage image(92, 116, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, tone.lighter(160));
    gradient.setColorAt(1, tone.darker(140));
    // A new QImage starts with undefined pixels, so this fill has to cover the whole rectangle
    // before the figure is drawn.
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(tone.lighter(120));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(46, 44), 24, 30);
    // The shoulders are centred below the lower edge: with the centre at 130 and a radius of 40
    // the ellipse starts at 90, and what lies past 116 is cut off.
    painter.drawEllipse(QPoint(46, 130), 44, 40);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void galleryPerson(MonumentPerson &person, const QString &surname, const QString &first,
    const QString &patronymic, const QString &born, const QString &died)
{
    person.surname = surname;
    person.firstName = first;
    person.patronymic = patronymic;
    person.born = born;
    person.died = died;
}

// One person typed in, nothing else chosen.
inline void galleryEngravingPlain(ConfiguratorState &s)
{
    galleryPerson(s.persons.person1, u"Иванов"_qs, u"Иван"_qs, u"Петрович"_qs, u"12.03.1950"_qs,
        u"05.06.2020"_qs);
}

// Three persons with portraits on ceramic, metal letters, an epitaph and a decor.
inline void galleryEngravingFull(ConfiguratorState &s)
{
    // The count comes first because the third person lives in extraPersons[0], and that element
    // must exist before it is filled below; the first two have fields of their own.
    applyPersonCount(s, 3);
    galleryPerson(s.persons.person1, u"Иванов"_qs, u"Иван"_qs, u"Петрович"_qs, u"12.03.1950"_qs,
        u"05.06.2020"_qs);
    galleryPerson(s.persons.person2, u"Иванова"_qs, u"Мария"_qs, u"Сергеевна"_qs, u"01.01.1900"_qs,
        u"02.01.2021"_qs);
    // The awkward case: a very long surname, a birth date that no calendar has (31 February) and a
    // death date without a year.
    galleryPerson(s.persons.extraPersons[0], u"Константинопольский"_qs, u"Александр"_qs,
        u"Вениаминович"_qs, u"31.02.1961"_qs, u"1.2"_qs);
    s.persons.person1.portraitBytes = galleryPortraitBytes(QColor(120, 100, 80));
    s.persons.person2.portraitBytes = galleryPortraitBytes(QColor(90, 110, 130));
    s.persons.extraPersons[0].portraitBytes = galleryPortraitBytes(QColor(100, 120, 90));
    s.engraving.portraitMode = u"ceramic"_qs;
    s.engraving.portraitShape = u"oval"_qs;
    s.engraving.portraitFrame = u"gold"_qs;
    s.engraving.letterStyle = u"metal_gold"_qs;
    s.engraving.textFont = u"garamond"_qs;
    s.engraving.epitaph = u"Помним, любим, скорбим"_qs;
    s.engraving.epitaphFont = u"lobster"_qs;
    s.engraving.decorType = u"cross_orthodox"_qs;
    s.engraving.engravingPrice = u"250"_qs;
    s.catalog.medallionPrices.insert(u"М-01"_qs, 118);
}

inline QList<GalleryScreen> configuratorEngravingGalleryScreens()
{
    return {
        { QStringLiteral("configurator-engraving-plain"),
            [] { return std::unique_ptr<QWidget>(new EngravingGalleryPage(false, galleryEngravingPlain)); } },
        { QStringLiteral("configurator-engraving-full"),
            [] { return std::unique_ptr<QWidget>(new EngravingGalleryPage(false, galleryEngravingFull)); } },
        { QStringLiteral("configurator-engraving-full-end"),
            [] { return std::unique_ptr<QWidget>(new EngravingGalleryPage(true, galleryEngravingFull)); } },
    };
}

} // namespace lapidor::test
