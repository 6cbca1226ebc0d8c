#pragma once

#include <QWidget>

namespace lapidor {

// Stands where the price and the rest of an item's page will appear while the selected
// variant is not known yet: four light grey bars.
class VariantPendingPlaceholder : public QWidget
{
    Q_OBJECT

public:
    explicit VariantPendingPlaceholder(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Shown instead of the price and the actions when the selected variant's family could not be
// loaded. Object name of its button: "variant-retry".
class VariantLoadErrorBlock : public QWidget
{
    Q_OBJECT

public:
    explicit VariantLoadErrorBlock(QWidget *parent = nullptr);

Q_SIGNALS:
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace lapidor
