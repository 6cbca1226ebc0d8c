#include "features/catalog/presentation/attributes_editor.h"

namespace lapidor {

struct AttributesEditor::Private
{
};

AttributesEditor::AttributesEditor(Json attributes, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    Q_UNUSED(attributes);
}

AttributesEditor::~AttributesEditor() = default;

void AttributesEditor::setAttributes(const Json &attributes)
{
    Q_UNUSED(attributes);
}

} // namespace lapidor
