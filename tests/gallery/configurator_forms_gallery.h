/*
 * Makes a catalogue of stela outlines from small formulas and shows it in the form sheet, opened
 * over an empty page. Each outline is a Json object with its points, its aspect and a safeTop
 * value, stored under the form's name. The catalogue function stands apart from the screen because
 * the gallery of the whole configurator feeds the same forms to its provider.
 */
#pragma once

#include "core/utils/json.h"
#include "features/configurator/domain/configurator_state.h"
#include "features/configurator/domain/stela_contours.h"
#include "features/configurator/presentation/form_catalog_sheet.h"
#include "gallery/gallery_screens.h"

#include <QCoreApplication>

#include <cmath>
#include <functional>

namespace lapidor::test {

// An outline whose sides rise to 0.75 and whose top follows top(x) for x in −0.5..0.5.
inline Json galleryStelaForm(double aspect, const std::function<double(double)> &top)
{
    // The two base corners come first, left then right, and the loop goes on from the right edge
    // back to the left, so the points run round the outline without crossing.
    Json pts = Json::array({ Json::array({ -0.5, 0.0 }), Json::array({ 0.5, 0.0 }) });
    for (int i = 0; i <= 16; ++i) {
        // Gives 0.5 for i = 0, 0 for i = 8 and −0.5 for i = 16. Sixteenths are exact in binary, so
        // 1 − 4x² is exactly 0 at the edges and the square roots in the arched forms never get a
        // negative argument.
        const double x = 0.5 - i / 16.0;
        pts.push_back(Json::array({ x, top(x) }));
    }
    return Json { { "pts", pts }, { "aspect", aspect }, { "safeTop", 0.7 } };
}

// A catalogue of fourteen forms (three rows at six a row), one of them drawn past its frame.
inline QMap<QString, Json> galleryStelaFormCatalog()
{
    constexpr double pi = 3.14159265358979;
    // A QMap is sorted by key, so the forms are iterated by name and not in the order of insertion
    // below.
    QMap<QString, Json> forms;
    forms.insert(u"Прямая"_qs, galleryStelaForm(1.6, [](double) { return 1.0; }));
    forms.insert(u"Арка"_qs,
        galleryStelaForm(1.8, [](double x) { return 0.8 + 0.2 * std::sqrt(1 - 4 * x * x); }));
    forms.insert(u"Волна"_qs,
        galleryStelaForm(1.5, [](double x) { return 0.88 + 0.1 * std::sin(x * 2 * pi); }));
    forms.insert(u"Скос"_qs, galleryStelaForm(1.7, [](double x) { return 0.85 + 0.3 * x; }));
    forms.insert(u"Сердце"_qs,
        galleryStelaForm(1.2, [](double x) { return 0.75 + 0.25 * std::abs(std::sin(x * 6.3)); }));
    forms.insert(
        u"Свеча"_qs, galleryStelaForm(2.4, [](double x) { return 1.0 - 0.6 * std::abs(x); }));
    forms.insert(u"Книга"_qs, galleryStelaForm(1.0, [](double x) {
        // The comparison counts as 1 or 0. Samples lie 0.0625 apart, so only x = 0 passes it and
        // rises from 0.9 to 1.0.
        return 0.9 - 0.15 * std::abs(x) + 0.1 * (std::abs(x) < 0.05);
    }));
    forms.insert(u"Капля"_qs,
        galleryStelaForm(2.0, [](double x) { return 0.7 + 0.3 * (1 - 2 * std::abs(x)); }));
    forms.insert(u"Ступени"_qs,
        galleryStelaForm(1.6, [](double x) { return std::abs(x) < 0.2 ? 1.0 : 0.85; }));
    forms.insert(u"Полукруг"_qs,
        galleryStelaForm(1.4, [](double x) { return 0.6 + 0.4 * std::sqrt(1 - 4 * x * x); }));
    forms.insert(
        u"Горка"_qs, galleryStelaForm(1.3, [](double x) { return 0.8 + 0.2 * std::cos(x * pi); }));
    forms.insert(u"Лист"_qs, galleryStelaForm(1.9, [](double x) {
        return 0.78 + 0.2 * std::cos(x * pi) + 0.04 * std::sin(x * 4 * pi);
    }));
    forms.insert(u"Парус"_qs,
        galleryStelaForm(1.7, [](double x) { return 0.8 + 0.2 * (x + 0.5) * (x + 0.5); }));
    // Drawn past its frame: clamped to it when read.
    forms.insert(
        u"Широкая"_qs, galleryStelaForm(1.1, [](double x) { return 1.3 - 0.2 * std::abs(x); }));
    return forms;
}

// The sheet of forms open over a page, as a manager picks one.
inline std::unique_ptr<QWidget> galleryFormCatalog()
{
    auto host = std::make_unique<GalleryHost>();
    auto *page = new QWidget;
    host->hold(page);
    host->resize(1400, 900);
    // The host is sized, shown and given a turn of the event loop before the sheet opens, so the
    // sheet meets a page already laid out.
    host->show();
    QCoreApplication::processEvents();
    ConfiguratorState state;
    state.catalog.stelaForms = galleryStelaFormCatalog();
    FormCatalogSheet::open(page, stelaFormCatalog(state));
    // Several turns, since work done in one turn may post more for the next.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    return host;
}

inline QList<GalleryScreen> configuratorFormsGalleryScreens()
{
    return { { QStringLiteral("configurator-form-catalog"), galleryFormCatalog } };
}

} // namespace lapidor::test
