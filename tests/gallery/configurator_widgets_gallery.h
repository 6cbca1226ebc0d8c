/*
 * Assembles the configurator's small widgets into two pages: a monument section with its samples,
 * sliders and chips, and a rates card below two plain sections. Both use a scrolling page that
 * takes finished blocks through add() and is closed with finish(), which waits for granite
 * pictures still being decoded. Values and totals are typed in as fixed text, and no model stands
 * behind them. Sliders and price fields run on the page's fake clock.
 */
#pragma once

#include "core/widgets/card.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/themed_label.h"
#include "features/configurator/presentation/widgets/big_section.h"
#include "features/configurator/presentation/widgets/chips_row.h"
#include "features/configurator/presentation/widgets/dim_slider.h"
#include "features/configurator/presentation/widgets/granite_cube.h"
#include "features/configurator/presentation/widgets/nudge_row.h"
#include "features/configurator/presentation/widgets/price_field.h"
#include "features/configurator/presentation/widgets/section_label.h"
#include "gallery/gallery_screens.h"
#include "support/fake_clock.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace lapidor::test {

// The configurator's building blocks as its sections put them together: a section card with
// granite samples, dimension sliders, choice chips and a nudge row; the rates card with its
// price fields; sections switched off.
class ConfiguratorWidgetsGalleryPage : public QWidget
{
public:
    ConfiguratorWidgetsGalleryPage()
    {
        auto *content = new QWidget;
        m_column = new QVBoxLayout(content);
        m_column->setContentsMargins(16, 16, 16, 16);
        m_column->setSpacing(12);
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(content);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(scroll);
    }

    // Appends a block below the earlier ones, and the layout gives it a parent inside the page, so
    // callers may create it without one. Blocks belong before finish(), because its stretch is
    // meant to close the column.
    void add(QWidget *widget) { m_column->addWidget(widget); }
    // Call this last: it closes the column and looks for granite cubes among the widgets already
    // added, so a cube added later would not be waited for.
    void finish()
    {
        m_column->addStretch(1);
        // The samples decode off the UI thread; the picture is taken once they are in, or with
        // the flat greys of those that did not come in time.
        const QList<GraniteCube *> cubes = findChildren<GraniteCube *>();
        // qWaitFor keeps the event loop running, which lets the decoded pictures arrive. It ends
        // as soon as each cube has its picture, or after 5000 ms, and either outcome is accepted.
        // On a page without cubes the condition holds at once and there is no wait.
        [[maybe_unused]] const bool decoded = QTest::qWaitFor([&cubes] {
            return std::all_of(cubes.begin(), cubes.end(), [](GraniteCube *c) { return c->hasPicture(); });
        }, 5000);
    }

    // Public because the builders below pass it to the sliders and to the debounce of the price
    // fields; each page has a clock of its own.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

private:
    QVBoxLayout *m_column;
};

// Makes one tile for each kind of granite, a textured cube above its name, and lets the tiles flow
// into rows. The first string of a pair is the file name of the texture, so "gabbro" becomes
// assets/web3d/tex/granite/gabbro.jpg; the second is the label. The widget is returned without a
// parent, for the caller's layout to take over.
inline QWidget *galleryGraniteSamples()
{
    static const char *const kinds[][2] = { { "gabbro", "Габбро диабаз" },
        { "labrador", "Лабрадорит" }, { "pokost", "Покостовский" }, { "kuru", "Куру Грей" },
        { "mansur", "Мансуровский" }, { "silver_perl", "Сильвер Перл" },
        { "blue_perl", "Блю Перл" }, { "baltic_green", "Балтик Грин" },
        { "maslav", "Маславский" }, { "baltic_brown", "Балтик Браун" }, { "aurora", "Аврора" },
        { "vasiliev", "Васильевка" }, { "eliz", "Елизовский" }, { "mezhrich", "Межеричка" },
        { "kapust", "Капустинский" }, { "tokov", "Токовский" }, { "leznik", "Лезниковский" },
        { "baltic_red", "Балтик Ред" }, { "amfibolit", "Гранат. амфиболит" } };
    auto *samples = new QWidget;
    auto *flow = new FlowLayout(samples, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &kind : kinds) {
        auto *tile = new QWidget(samples);
        auto *column = new QVBoxLayout(tile);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        column->addWidget(new GraniteCube(u"assets/web3d/tex/granite/"_qs + QLatin1String(kind[0])
                              + u".jpg"_qs, 54, tile), 0, Qt::AlignHCenter);
        // The labels are Cyrillic and must be read as UTF-8, while the plain ASCII file names
        // above can go through QLatin1String.
        auto *name = new ThemedLabel(QString::fromUtf8(kind[1]), &ColorScheme::onSurface, 9, tile);
        // Every label is 66 wide against a cube of 54, so the tiles line up in even columns and a
        // long name wraps instead of widening its tile.
        name->setFixedWidth(66);
        name->setWordWrap(true);
        name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        column->addWidget(name);
        flow->addWidget(tile);
    }
    return samples;
}

inline std::unique_ptr<QWidget> galleryConfiguratorMonumentSection()
{
    auto page = std::make_unique<ConfiguratorWidgetsGalleryPage>();
    auto *section = new BigSection(u"Памятник"_qs);
    section->setTotalText(u"2134 BYN"_qs);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ChipsRow(u"Персон:"_qs,
        { { u"1"_qs, u"1 — одиночный"_qs }, { u"2"_qs, u"2 — двойной"_qs },
            { u"3"_qs, u"3 — тройной"_qs }, { u"4"_qs, u"4 — семейный"_qs } },
        u"2"_qs));
    column->addWidget(new SectionLabel(u"Гранит — Габбро диабаз"_qs));
    column->addWidget(galleryGraniteSamples());
    column->addWidget(new SectionLabel(u"Стела (см) — 1500 BYN"_qs));
    // The numbers are the lower end, the upper end and the starting value: this width runs from 40
    // to 200 and starts at 60.
    column->addWidget(new DimSlider(u"Ширина"_qs, 40, 200, 60, page->clock));
    column->addWidget(new DimSlider(u"Высота"_qs, 60, 160, 100, page->clock));
    column->addWidget(new DimSlider(u"Толщина"_qs, 5, 14, 8, page->clock));
    // The chamfer is in millimetres, unlike the centimetres named in the heading, so it passes a
    // unit; nullptr only fills the argument before it.
    column->addWidget(new DimSlider(u"Фаска, мм"_qs, 0, 30, 8, page->clock, nullptr, u"мм"_qs));
    column->addWidget(new ChipsRow(u"Тип:"_qs,
        { { u"открытый"_qs, u"Открытый"_qs }, { u"закрытый"_qs, u"Закрытый (с плитой)"_qs },
            { u"плита"_qs, u"Только плита"_qs } },
        u"закрытый"_qs));
    column->addWidget(new NudgeRow(u"Надпись:"_qs));
    section->setBody(body);
    page->add(section);
    // Comes after the section is on the page, since the cubes are searched for in the page's
    // widget tree.
    page->finish();
    return page;
}

inline std::unique_ptr<QWidget> galleryConfiguratorRatesAndSections()
{
    auto page = std::make_unique<ConfiguratorWidgetsGalleryPage>();
    for (const auto &[title, total] : { std::pair { u"Ограда"_qs, u"0 BYN"_qs },
             std::pair { u"Монтаж и работы (авто)"_qs, u"412 BYN"_qs } }) {
        auto *section = new BigSection(title);
        section->setTotalText(total);
        section->setBody(new QWidget);
        // The title decides the state: the fence section is switched off and the works section is
        // on, so both looks appear on one page.
        section->setOn(title != u"Ограда"_qs);
        page->add(section);
    }
    auto *rates = new Card;
    auto *column = new QVBoxLayout(rates);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new ThemedLabel(u"Ставки и услуги"_qs, &ColorScheme::onSurface, 14, rates, QFont::Bold));
    // One debounce is shared by the four fields of the card, and it runs on the page's clock.
    auto debounce = PriceField::makeDebounce(page->clock);
    // Adds a row with two price fields of equal stretch, so they share the width evenly. It
    // returns the right-hand field for callers that need to go on with it; the first call below
    // ignores the result.
    const auto pair = [&](const QString &left, const QString &leftText, const QString &right,
                          const QString &rightText) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *a = new PriceField(left, debounce, rates);
        a->setText(leftText);
        auto *b = new PriceField(right, debounce, rates);
        b->setText(rightText);
        row->addWidget(a, 1);
        row->addWidget(b, 1);
        column->addLayout(row);
        return b;
    };
    pair(u"Гранит, BYN/м²"_qs, u"600"_qs, u"Цветник, BYN/м.п."_qs, u"95"_qs);
    column->addWidget(new ThemedLabel(u"Установка/доставка — вручную (район, кладбище):"_qs,
        &ColorScheme::onSurfaceVariant, 12, rates));
    PriceField *delivery = pair(u"Установка, BYN"_qs, u"250"_qs, u"Доставка, BYN"_qs, u"-100"_qs);
    // The error is set by hand to show how the field looks with one; it is not the outcome of
    // checking the −100.
    delivery->setErrorText(u"Некорректная сумма"_qs);
    page->add(rates);
    // There are no granite cubes on this page, so this only adds the closing stretch and returns
    // without waiting.
    page->finish();
    return page;
}

inline QList<GalleryScreen> configuratorWidgetsGalleryScreens()
{
    return {
        { QStringLiteral("configurator-monument-section"), galleryConfiguratorMonumentSection },
        { QStringLiteral("configurator-rates-and-sections"), galleryConfiguratorRatesAndSections },
    };
}

} // namespace lapidor::test
