#pragma once

#include "features/custom_fields/domain/custom_field.h"

#include <QWidget>

namespace lapidor {

class ProviderContainer;

// The organisation's extra values of one customer or order: shown, edited in a dialog, and
// their change log. Hidden (no room taken) while the entity has no active fields.
class CustomValuesCard : public QWidget
{
    Q_OBJECT

public:
    CustomValuesCard(ProviderContainer &container, CustomFieldEntity entity, QString recordId,
        QWidget *parent = nullptr);
    ~CustomValuesCard() override;

private:
    ProviderContainer &m_container;
    CustomFieldEntity m_entity;
    QString m_recordId;
};

} // namespace lapidor
