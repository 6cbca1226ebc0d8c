#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

namespace lapidor {

// What comes with the item ("Комплектация") as removable chips and a field with fixed suggestions.
class ComponentsEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ComponentsEditor(QWidget *parent = nullptr);
    ~ComponentsEditor() override;

    void setComponents(const QStringList &c);
    QStringList components() const;

Q_SIGNALS:
    void componentsChanged(QStringList components);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace lapidor
