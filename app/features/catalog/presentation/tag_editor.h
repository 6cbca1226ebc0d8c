#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace lapidor {

class ProviderContainer;

// The item's tags as removable chips, with a field that suggests the catalogue's known tags.
class TagEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TagEditor(ProviderContainer &container, QWidget *parent = nullptr);
    ~TagEditor() override;

    void setTags(const QStringList &tags);
    QStringList tags() const;

Q_SIGNALS:
    void tagsChanged(QStringList tags);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lapidor
