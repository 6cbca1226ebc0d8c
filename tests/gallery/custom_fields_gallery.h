/*
 * Shows the custom fields screen and the card of one customer's values over a store that answers
 * from constants. The store replaces the real one through a provider override, and both page
 * functions share the host that sets this up. Each page is built, given a fixed time for its
 * requests to arrive, and then one named button may be pressed to open a form, a menu or the log.
 * The wait has to come before the press, as the buttons are looked up among widgets that already
 * exist.
 */
#pragma once

#include "features/custom_fields/data/custom_fields_providers.h"
#include "features/custom_fields/presentation/custom_fields_screen.h"
#include "features/custom_fields/presentation/custom_values_card.h"
#include "gallery/gallery_screens.h"

#include <QPushButton>

namespace lapidor::test {

// Definitions, one customer's values and their log, answered at once.
class GalleryCustomFieldsStore final : public CustomFieldsStore
{
public:
    // Gives the definitions of both entities in one list, so choosing those of a customer or an
    // order is left to the caller.
    QCoro::Task<QList<CustomField>> fields() override
    {
        // Sets what every definition has; the codes, options and flags that only some of them need
        // are added afterwards, before the list is returned.
        const auto field = [](const char *id, CustomFieldEntity entity, const char *label, int sort,
                               CustomFieldType type) {
            CustomField made;
            made.id = QString::fromLatin1(id);
            made.entity = entity;
            made.label = QString::fromUtf8(label);
            made.sort = sort;
            made.type = type;
            return made;
        };
        using E = CustomFieldEntity;
        using T = CustomFieldType;
        CustomField color = field("color", E::customer, "Цвет камня", 1, T::select);
        color.options = { QStringLiteral("Серый"), QStringLiteral("Чёрный"), QStringLiteral("Красный") };
        CustomField passport = field("pass", E::customer, "Паспорт (серия и номер)", 2, T::text);
        passport.code = QStringLiteral("passport_number");
        passport.sensitive = true;
        passport.required = true;
        CustomField day = field("day", E::customer, "День памяти", 3, T::date);
        CustomField vip = field("vip", E::customer, "Постоянный клиент", 4, T::checkbox);
        CustomField note = field("note", E::customer, "Пожелания к оформлению участка на кладбище", 5, T::textarea);
        // The one definition that is switched off. It stays in the list, and values() has nothing
        // under its id.
        CustomField old = field("old", E::customer, "Старый номер договора", 6, T::number);
        old.active = false;
        // Belongs to orders, so its sort number starts again at 1.
        CustomField delivery = field("delivery", E::order, "Дата доставки", 1, T::date);
        delivery.code = QStringLiteral("delivery_date");
        co_return QList<CustomField> { color, passport, day, vip, note, old, delivery };
    }
    // Ignores the entity and the id, so every record gets the same values. They are all text,
    // keyed by the id of the definition: a date as 2024-10-12, a ticked checkbox as 1, a select as
    // the option's own wording. The ids note and old are absent, which leaves those fields without
    // a value.
    QCoro::Task<CustomValues> values(CustomFieldEntity, QString) override
    {
        co_return CustomValues { { QStringLiteral("color"), QStringLiteral("Серый") },
            { QStringLiteral("pass"), QStringLiteral("MP1234567") },
            { QStringLiteral("day"), QStringLiteral("2024-10-12") },
            { QStringLiteral("vip"), QStringLiteral("1") } };
    }
    // The passport entry holds dots in place of the number, while values() returns the number in
    // full. The second entry has an empty name, so the log is also drawn for a change without one,
    // and its new value agrees with the current colour.
    QCoro::Task<QList<CustomValueChange>> log(CustomFieldEntity, QString) override
    {
        co_return QList<CustomValueChange> {
            { QStringLiteral("pass"), QStringLiteral("Паспорт (серия и номер)"), QString(),
                QStringLiteral("•••"), QStringLiteral("Анна Петрова"), DateTime::utc(2026, 3, 2, 9, 15) },
            { QStringLiteral("color"), QStringLiteral("Цвет камня"), QStringLiteral("Чёрный"),
                QStringLiteral("Серый"), QString(), DateTime::utc(2026, 3, 3, 14, 40) },
        };
    }
    // The writing methods finish at once and store nothing, so reading again after a save gives
    // the same constants.
    QCoro::Task<void> saveField(CustomField) override { co_return; }
    QCoro::Task<void> deleteField(QString) override { co_return; }
    QCoro::Task<void> saveValues(CustomFieldEntity, QString, CustomValues, QList<CustomValueChange>) override
    {
        co_return;
    }
};

inline std::unique_ptr<GalleryHost> customFieldsGalleryHost()
{
    // Declared as a pointer to the interface, since the override takes the type of the provider
    // and not that of this class.
    std::shared_ptr<CustomFieldsStore> store = std::make_shared<GalleryCustomFieldsStore>();
    return std::make_unique<GalleryHost>(std::vector<Override> {
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(std::make_shared<FakeClock>())),
        customFieldsStoreProvider.overrideWithValue(store),
    });
}

// The card on a page, and optionally one of its buttons pressed once the values are in.
inline std::unique_ptr<QWidget> galleryCustomValuesCard(const QString &press)
{
    auto host = customFieldsGalleryHost();
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(new CustomValuesCard(*host->container, CustomFieldEntity::customer, QStringLiteral("c-1")));
    layout->addStretch(1);
    host->hold(page);
    // The condition never holds, so the wait ends only at its limit of 100, which gives the events
    // behind the values time to run.
    waitUntil([] { return false; }, 100);
    // An empty name means no press. Any other must be the object name of a QPushButton that exists
    // by now, as click is called straight on what findChild returns.
    if (!press.isEmpty())
        page->findChild<QPushButton *>(press)->click();
    return host;
}

inline std::unique_ptr<QWidget> galleryCustomFieldsScreen(const QString &press)
{
    auto host = customFieldsGalleryHost();
    auto *screen = new CustomFieldsScreen(*host->container);
    host->hold(screen);
    waitUntil([] { return false; }, 100);
    // Searches for QAbstractButton and not QPushButton, so a tool button or another kind of button
    // can be pressed here too.
    if (!press.isEmpty())
        screen->findChild<QAbstractButton *>(press)->click();
    return host;
}

inline QList<GalleryScreen> customFieldsGalleryScreens()
{
    // The empty braces become an empty string, which leaves the page as it is after loading. The
    // other strings are object names and have to change together with those in the screen and the
    // card.
    return {
        { QStringLiteral("custom-fields"), [] { return galleryCustomFieldsScreen({}); } },
        { QStringLiteral("custom-field-add"),
            [] { return galleryCustomFieldsScreen(QStringLiteral("custom-fields-add-customer")); } },
        { QStringLiteral("custom-field-docs"),
            [] { return galleryCustomFieldsScreen(QStringLiteral("custom-field-pass-docs")); } },
        { QStringLiteral("custom-values-card"), [] { return galleryCustomValuesCard({}); } },
        { QStringLiteral("custom-values-edit"),
            [] { return galleryCustomValuesCard(QStringLiteral("custom-values-edit")); } },
        { QStringLiteral("custom-values-log"),
            [] { return galleryCustomValuesCard(QStringLiteral("custom-values-log-open")); } },
    };
}

} // namespace lapidor::test
