#pragma once

#include "core/utils/json.h"

#include <QWidget>

#include <memory>

namespace lapidor {

// Free-form characteristics of an item as key/value rows. Reports the whole map 300 ms after
// the last keystroke (Enter reports at once); rows with an empty key are left out.
class AttributesEditor : public QWidget
{
    Q_OBJECT

public:
    explicit AttributesEditor(Json attributes, QWidget *parent = nullptr); // a JSON object
    ~AttributesEditor() override;

    // Replaces the rows only while the editor has none and the map is not empty (the form's
    // item arriving after the editor was built).
    void setAttributes(const Json &attributes);

Q_SIGNALS:
    void attributesChanged(lapidor::Json attributes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lapidor
