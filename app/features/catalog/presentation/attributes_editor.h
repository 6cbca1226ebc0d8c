#pragma once

#include "core/utils/json.h"

#include <QWidget>

#include <chrono>
#include <memory>

namespace lapidor {

class AttributeRow;
class ProviderContainer;

// Free-form characteristics of an item as key/value rows. Reports the whole map 300 ms after
// the last keystroke, at once for Enter, a chosen key, a key field left and a removed row;
// rows with an empty key are left out. Keys standing on more than one row are marked.
class AttributesEditor : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds reportDelay { 300 };

    // Waits on the process-wide clock.
    explicit AttributesEditor(Json attributes, QWidget *parent = nullptr); // a JSON object
    // Waits on the application's clock (clockProvider).
    AttributesEditor(ProviderContainer &container, Json attributes, QWidget *parent = nullptr);
    ~AttributesEditor() override;

    // Replaces the rows only while the editor has none and the map is not empty (the form's
    // item arriving after the editor was built).
    void setAttributes(const Json &attributes);

    QList<AttributeRow *> rows() const;
    // Appends an empty row (the "Добавить параметр" button); reports nothing.
    void addRow();

Q_SIGNALS:
    void attributesChanged(lapidor::Json attributes);

private:
    struct Private;
    std::unique_ptr<Private> d;

    void seed(const Json &attributes);
    void appendRow(AttributeRow *row);
    void removeRow(AttributeRow *row);
    void scheduleReport();
    void report();
};

} // namespace lapidor
