/*
 * Decides whether an order line is engraving work, first by the signs it carries and then by its
 * texts.
 */
#include "features/orders/domain/engraving_lines.h"

#include "features/orders/domain/order_item.h"
#include "features/tasks/domain/order_task_planner.h"

namespace lapidor {

std::optional<EngravingSigns> signsOfItem(const OrderItem &item)
{
    // The fields go through a JSON map so that fromJson applies the same limits and size
    // normalisation as for any other source.
    Json map = Json::object();
    if (item.engravingPortraits) {
        Json list = Json::array();
        for (const QString &size : *item.engravingPortraits)
            list.push_back(size.toStdString());
        map["engravingPortraits"] = std::move(list);
    } else {
        map["engravingPortraits"] = nullptr;
    }
    map["engravingLetters"] = item.engravingLetters ? Json(*item.engravingLetters) : Json(nullptr);
    map["engravingElements"] = item.engravingElements ? Json(*item.engravingElements) : Json(nullptr);
    return EngravingSigns::fromJson(map);
}

bool isEngravingItem(const OrderItem &item)
{
    if (signsOfItem(item))
        return true;
    // Without a catalogue item the group stays none and the tags empty, leaving the name to match.
    std::optional<QString> group;
    QStringList tags;
    if (item.catalogItem) {
        group = item.catalogItem->group;
        tags = item.catalogItem->tags;
    }
    return lineMatchesTaskType(group, item.name, tags, u"ENGRAVING");
}

} // namespace lapidor
