#include "core/widgets/widget_helpers.h"

#include "core/theme/material_icons.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

QLabel *plainLabel(const QString &text, QWidget *parent, bool wordWrap)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    if (wordWrap)
        label->setWordWrap(true);
    return label;
}

QToolButton *iconButton(
    const QString &icon, const QString &tooltip, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(materialIcon(icon));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    return button;
}

QWidget *centred(QWidget *content, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

} // namespace lapidor
