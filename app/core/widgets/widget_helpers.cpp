/*
 * Builds the labels, buttons, bars and page frames that screens share, and handles a few matters
 * of showing, placing and discarding widgets. The builders return widgets owned by the parent they
 * are given, so a null parent leaves ownership to the caller. placeFloatingButton relies on
 * shownPart to find the area the user can see, and the other helpers work independently of each
 * other.
 */
#include "core/widgets/widget_helpers.h"

#include "core/theme/material_icons.h"
#include "core/utils/display_text.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

QFont sizedFont(QFont font, int pixelSize, QFont::Weight weight)
{
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel *plainLabel(const QString &text, QWidget *parent, bool wordWrap)
{
    auto *label = new QLabel(parent);
    // Stops QLabel from detecting rich text, so a string with tags is shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(displayText(text));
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
    // The button has no text, so the tooltip also serves as its name for screen readers.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    return button;
}

QPushButton *iconTextButton(const QString &text, const QString &icon, const QString &name,
    const QString &variant, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", variant);
    button->setIcon(materialIcon(icon, 18));
    button->setIconSize(QSize(18, 18));
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QPushButton *textButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("variant", QStringLiteral("text"));
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Calling show() on a widget without a parent would open it as a window of its own. Clearing the
// flag instead makes an earlier hide() no longer count as explicit, so the widget can appear once
// a layout or parent takes it.
void showOncePlaced(QWidget *widget)
{
    if (widget->parentWidget())
        widget->show();
    else
        widget->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
}

QScrollArea *pageScrollArea(QWidget *content, const QString &name, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setObjectName(name);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page scrolls rather than being pressed below the height it asks for.
    QSizePolicy policy = content->sizePolicy();
    // Minimum makes the size hint a floor that can still grow: in a 600 px viewport a page asking
    // for 900 keeps 900 and scrolls, and one asking for 400 is stretched to 600.
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    content->setSizePolicy(policy);
    scroll->setWidget(content);
    return scroll;
}

// Walks up to the window, maps each ancestor's rectangle into the widget's own coordinates and
// intersects them. A 1000 px wide widget at the left edge of an 800 px parent yields a width of
// 800; one wholly outside yields an empty rectangle.
QRect shownPart(const QWidget *widget)
{
    QRect shown = widget->rect();
    for (const QWidget *w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        const QWidget *outer = w->parentWidget();
        shown &= QRect(widget->mapFrom(outer, QPoint(0, 0)), outer->size());
    }
    return shown;
}

void discardLaidOutWidgets(QLayout *layout)
{
    // takeAt hands over ownership of the item, and deleting a widget's item does not delete the
    // widget, so the two are disposed of separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            // Deletion waits for the event loop, so a widget whose signal is being handled right
            // now can be among those discarded. Hidden and without a parent, it is already gone
            // from the page.
            widget->deleteLater();
        }
        delete item;
    }
}

// The button needs a parent, as its geometry is set in the parent's coordinates. The position is
// computed once, so it has to be called again after the parent is resized.
void placeFloatingButton(QWidget *button, int margin)
{
    const QWidget *parent = button->parentWidget();
    // Its size as a layout would give it: a button made taller than its hint (a 56 px
    // floating button) would otherwise grow down over the margin, onto the window's edge.
    const QSize size = button->sizeHint()
                           .expandedTo(button->minimumSize())
                           .boundedTo(button->maximumSize());
    // Inset from the edges the user sees: a page wider than its window is cut at the right.
    QRect area = shownPart(parent);
    if (area.isEmpty())
        area = parent->rect();
    // QRect::right() is x + width - 1, hence the + 1. In an area 800 px wide from 0, a 56 px
    // button with margin 16 starts at 799 + 1 - 56 - 16 = 728.
    button->setGeometry(area.right() + 1 - size.width() - margin,
        area.bottom() + 1 - size.height() - margin, size.width(), size.height());
    button->raise();
}

QWidget *centred(QWidget *content, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    // Equal stretches above and below share the spare height, which centres the content
    // vertically.
    layout->addStretch();
    layout->addWidget(content, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

// The caller creates the widgets, and the layout set on the dialog makes them its children. The
// buttons end the dialog through reject and accept, so its result tells which was clicked.
void layOutConfirmation(
    QDialog *dialog, QWidget *heading, QWidget *text, QPushButton *cancel, QPushButton *confirm)
{
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(heading);
    layout->addWidget(text);
    layout->addLayout(buttons);
}

QWidget *backTitleBar(const QString &title, QWidget *parent, QToolButton **back)
{
    auto *appBar = new QWidget(parent);
    auto *barRow = new QHBoxLayout(appBar);
    barRow->setContentsMargins(4, 4, 4, 4);
    auto *button = new QToolButton(appBar);
    button->setIcon(materialIcon(QStringLiteral("arrow_back")));
    button->setIconSize(QSize(24, 24));
    button->setAutoRaise(true);
    button->setFixedSize(48, 48);
    button->setAccessibleName(QStringLiteral("Назад"));
    auto *titleLabel = new QLabel(title, appBar);
    QFont titleFont = titleLabel->font();
    titleFont.setPixelSize(22);
    titleLabel->setFont(titleFont);
    barRow->addWidget(button);
    barRow->addSpacing(12);
    barRow->addWidget(titleLabel, 1);
    // No click handler is connected here; a caller that needs the button receives it through back,
    // which may be null.
    if (back)
        *back = button;
    return appBar;
}

} // namespace lapidor
