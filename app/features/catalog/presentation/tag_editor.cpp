#include "features/catalog/presentation/tag_editor.h"

namespace lapidor {

struct TagEditor::Private
{
    QStringList tags;
};

TagEditor::TagEditor(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), d(std::make_unique<Private>())
{
    Q_UNUSED(container);
}

TagEditor::~TagEditor() = default;

void TagEditor::setTags(const QStringList &tags)
{
    d->tags = tags;
}

QStringList TagEditor::tags() const
{
    return d->tags;
}

} // namespace lapidor
