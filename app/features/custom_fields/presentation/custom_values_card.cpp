#include "features/custom_fields/presentation/custom_values_card.h"

namespace lapidor {

CustomValuesCard::CustomValuesCard(
    ProviderContainer &container, CustomFieldEntity entity, QString recordId, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_entity(entity)
    , m_recordId(std::move(recordId))
{
    hide();
}

CustomValuesCard::~CustomValuesCard() = default;

} // namespace lapidor
