#include "features/catalog/presentation/components_editor.h"

namespace lapidor {

struct ComponentsEditor::Private
{
    QStringList components;
};

ComponentsEditor::ComponentsEditor(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>()) {}

ComponentsEditor::~ComponentsEditor() = default;

void ComponentsEditor::setComponents(const QStringList &c)
{
    d->components = c;
}

QStringList ComponentsEditor::components() const
{
    return d->components;
}

} // namespace lapidor
