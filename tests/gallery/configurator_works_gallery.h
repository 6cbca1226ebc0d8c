/*
 * Draws the landscaping and works sections of the configurator over made-up designs, as two
 * gallery screens. A price list built in memory goes into the state of one model, and the domain
 * functions then edit that same state; a second model carries just the failure flag of its price
 * list. The section views are built on these models and stacked in one scrolling column. The
 * models need the container of the base class and the views need the models, so construction runs
 * in that order and destruction in reverse.
 */
#pragma once

#include "core/widgets/themed_label.h"
#include "features/configurator/domain/auto_works.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/landscaping_estimate.h"
#include "features/configurator/domain/monument_pricing.h"
#include "features/configurator/presentation/configurator_model.h"
#include "features/configurator/presentation/landscaping_section_view.h"
#include "features/configurator/presentation/works_section_view.h"
#include "features/configurator/presentation/widgets/big_section.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace lapidor::test {

// Derives the code and the id from the number, padded to two digits: 9 gives the code BLG-09 and
// the id svc-BLG-09. The page below looks works up by the exact code, so the padding has to stay.
inline CatalogItem galleryWorkItem(int number, const QString &name, double price, const QString &uom)
{
    CatalogItem item;
    item.code = QStringLiteral("BLG-%1").arg(number, 2, 10, QChar(u'0'));
    item.id = QStringLiteral("svc-") + item.code;
    item.group = QStringLiteral("services");
    item.name = name;
    item.uom = uom;
    item.basePrice = price;
    return item;
}

// The works price list of a workshop: every code priced but the granite plates' laying.
inline QMap<QString, CatalogItem> galleryWorksPriceList()
{
    QMap<QString, CatalogItem> works;
    // The map is keyed by the code, so adding the same number twice would replace the earlier
    // entry instead of giving two.
    const auto add = [&works](int n, const QString &name, double price, const QString &uom) {
        const CatalogItem item = galleryWorkItem(n, name, price, uom);
        works.insert(item.code, item);
    };
    add(1, QStringLiteral("Демонтаж старого памятника"), 120, QStringLiteral("шт"));
    add(2, QStringLiteral("Ленточный фундамент по периметру участка"), 85, QStringLiteral("м.п."));
    add(3, QStringLiteral("Железобетонные балки"), 60, QStringLiteral("шт"));
    add(9, QStringLiteral("Тротуарный борт"), 32, QStringLiteral("м.п."));
    add(11, QStringLiteral("Стяжка 6–8 см"), 28, QStringLiteral("м²"));
    // A price of 0 stands for a work without a price; the other entries are all above zero.
    add(16, QStringLiteral("Укладка гранитных плит по подготовленному основанию с подрезкой и затиркой швов"), 0,
        QStringLiteral("м²"));
    add(19, QStringLiteral("Установка одинарного памятника"), 150, QStringLiteral("шт"));
    add(26, QStringLiteral("Установка плиты"), 70, QStringLiteral("шт"));
    add(30, QStringLiteral("Установка скамейки"), 45, QStringLiteral("шт"));
    add(32, QStringLiteral("Монтаж на ж/б балки"), 90, QStringLiteral("шт"));
    add(33, QStringLiteral("Переустановка на ж/б балки"), 110, QStringLiteral("шт"));
    add(34, QStringLiteral("Подсыпка участка"), 40, QStringLiteral("шт"));
    add(36, QStringLiteral("Геотекстиль + песок"), 12.5, QStringLiteral("м²"));
    add(37, QStringLiteral("Геотекстиль + щебень"), 14, QStringLiteral("м²"));
    add(40, QStringLiteral("Декоративный щебень"), 18, QStringLiteral("м²"));
    return works;
}

// The sections "Благоустройство" and "Монтаж и работы (авто)" of a design with a plate, a
// curb and granite plates over a screed, two lines added by hand, a quantity changed and the
// works price list cut at the page limit; below, the works section with no price list. The
// rows page leaves the landscaping section and the works' panel out, so that the work rows
// (one of them without a price) come into the picture.
class ConfiguratorWorksGalleryPage : public GalleryHost
{
public:
    // The base comes first and sets up the container with a fake clock, and the two models then
    // take that container. The clock is wrapped as a pointer to Clock so that the override
    // receives the interface type.
    explicit ConfiguratorWorksGalleryPage(bool rowsOnly)
        : GalleryHost({ clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())) })
        , model(*container)
        , emptyModel(*container)
    {
        // Has no parent yet; the scroll area becomes its owner in setWidget below.
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);

        // The whole design is made in one update, and each call works on the state the earlier
        // ones left: the catalogue and the section switch, then the landscaping choice, then the
        // changes by hand.
        model.update([](ConfiguratorState &s) {
            s.catalog.blgWorks = galleryWorksPriceList();
            s.catalog.blgWorksTruncated = true;
            s.sections.landscapingOn = true;
            s.monument.cvetnikType = QStringLiteral("плита");
            LandscapingChoice choice;
            choice.border = LsBorder::curb;
            choice.base = LsBase::screed;
            choice.screedCm = 7;
            choice.cover = LsCover::granite;
            choice.benches = 1;
            setLandscapingChoice(s, choice);
            addLandscapeLine(s, galleryWorkItem(13, QStringLiteral("Укладка тротуарной плитки со стяжкой"), 46, QStringLiteral("м²")));
            addLandscapeLine(s, galleryWorkItem(35, QStringLiteral("Искусственный газон"), 22.5, QStringLiteral("м.п.")));
            landscapeLinePlus(s, 0);
            setWorkEnabled(s, QStringLiteral("BLG-34"), false, true);
            // workQtyMinus takes the work itself and not its code, so the work is searched for in
            // the list made from the state as it now stands. If BLG-09 is not in that list the
            // loop changes nothing, so whatever brings the work in has to be set before this
            // point.
            for (const AutoWork &work : autoWorks(s)) {
                if (work.item.code == QStringLiteral("BLG-09"))
                    workQtyMinus(s, work);
            }
        });
        // Sets the failure flag alone and puts no works into the catalogue of this model.
        emptyModel.update([](ConfiguratorState &s) { s.catalog.blgWorksFailed = true; });

        if (!rowsOnly) {
            // The total is worked out here once and passed on as text, so it shows the state after
            // the update above and is not refreshed from here if the model changes later.
            column->addWidget(section(QStringLiteral("Благоустройство"),
                new LandscapingSectionView(model), landscapeTotal(model.state())));
        }
        auto *works = new WorksSectionView(model);
        if (rowsOnly)
            works->panel()->hide();
        column->addWidget(section(QStringLiteral("Монтаж и работы (авто)"), works, worksTotal(model.state())));
        // The total is a plain 0, as this model was given no prices to add up.
        column->addWidget(section(QStringLiteral("Монтаж и работы (авто)"), new WorksSectionView(emptyModel), 0));
        column->addStretch(1);

        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The content follows the width of the viewport, so with the horizontal bar off long names
        // have to wrap or be cut, and the page can scroll only downwards.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        hold(scroll);
    }

    // The views go before the designs they show.
    ~ConfiguratorWorksGalleryPage() override
    {
        // Members are destroyed before the base class, and the base would delete its child widgets
        // only after that. Without this line the views would outlive the models they were built
        // on. findChildren returns a list of its own, so deleting the children does not disturb
        // the loop.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    }

    // Both models are made from the container of the base, so they can live only in a class
    // derived from the host or be destroyed before it.
    ConfiguratorModel model;
    ConfiguratorModel emptyModel;

private:
    static BigSection *section(const QString &title, QWidget *body, double total)
    {
        auto *section = new BigSection(title);
        section->setBody(body);
        section->setOn(true);
        section->setTotalText(money(total));
        return section;
    }
};

// Each entry holds a function and not a widget, so a page with its models is built only when its
// function is called, and every call gives a new one.
inline QList<GalleryScreen> configuratorWorksGalleryScreens()
{
    return {
        { QStringLiteral("configurator-works"),
            [] { return std::unique_ptr<QWidget>(new ConfiguratorWorksGalleryPage(false)); } },
        { QStringLiteral("configurator-works-rows"),
            [] { return std::unique_ptr<QWidget>(new ConfiguratorWorksGalleryPage(true)); } },
    };
}

} // namespace lapidor::test
