#include "features/settings/presentation/font_licenses_screen.h"

#include "core/widgets/widget_helpers.h"

#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

// Family and the rights holder its licence names.
const std::pair<const char *, const char *> fonts[] = {
    { "Alice", "Cyreal" },
    { "Bad Script", "Cyreal" },
    { "Bitter", "The Bitter Project Authors" },
    { "Caveat", "The Caveat Project Authors" },
    { "Cormorant", "Christian Thalmann" },
    { "EB Garamond", "The EB Garamond Project Authors" },
    { "Lobster", "The Lobster Project Authors" },
    { "Marck Script", "Denis Masharov" },
    { "Old Standard TT", "Alexey Kryukov" },
    { "Oranienbaum", "Oleg Pospelov" },
    { "Oswald", "The Oswald Project Authors" },
    { "PT Sans", "ParaType Inc." },
    { "PT Sans Narrow", "ParaType Inc." },
    { "PT Serif", "ParaType Inc." },
    { "Playfair Display", "Claus Eggers Sørensen" },
    { "Prata", "Cyreal" },
    { "Ruslan Display", "Denis Masharov" },
    { "Russo One", "Jovanny Lemonad" },
};

} // namespace

FontLicensesScreen::FontLicensesScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("font-licenses-screen"));
    setAutoFillBackground(true);
    QToolButton *back = nullptr;
    auto *appBar = backTitleBar(QStringLiteral("Лицензии шрифтов"), this, &back);
    QObject::connect(back, &QToolButton::clicked, this, &FontLicensesScreen::backRequested);

    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("font-licenses"));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setStyleSheet(QStringLiteral("QListWidget::item { border-bottom: 1px solid palette(mid); "
                                       "padding: 6px 16px; }"));
    auto *intro = new QListWidgetItem(QStringLiteral("Шрифты распространяются под SIL Open Font "
                                                     "License 1.1. Тексты лицензий входят в "
                                                     "состав приложения."),
        list);
    intro->setFlags(Qt::ItemIsEnabled);
    for (const auto &[family, holder] : fonts) {
        auto *item = new QListWidgetItem(
            QString::fromUtf8(family) + QStringLiteral("\n© ") + QString::fromUtf8(holder), list);
        item->setFlags(Qt::ItemIsEnabled);
    }
    list->setWordWrap(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    column->addWidget(list, 1);
}

} // namespace lapidor
