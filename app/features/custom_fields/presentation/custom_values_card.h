#pragma once

#include "features/custom_fields/domain/custom_field.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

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
    void showState();
    QCoro::Task<void> edit(QList<CustomField> fields, CustomValues current);

    ProviderContainer &m_container;
    CustomFieldEntity m_entity;
    QString m_recordId;

    std::optional<QList<CustomField>> m_fields; // the last definitions read
    std::optional<CustomValues> m_values; // the record's last values read
    bool m_valuesFailed = false;

    QPushButton *m_edit;
    QLabel *m_valuesFailedRow;
    QVBoxLayout *m_rows;
    QWidget *m_rowsHolder = nullptr;
};

} // namespace lapidor
