/*
 * Provides the row that shows one bundle line in the form, and the dialog that edits such a line.
 * The row holds no line of its own: it lays out the texts once and passes button clicks on as
 * signals, so its owner decides what they do and must make a new row after a change. The dialog is
 * a coroutine that works on its own copy of the line and returns it changed, or nothing when it
 * was not confirmed.
 */
#include "features/bundles/presentation/bundle_form_parts.h"

#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/utils/money_text.h"
#include "core/utils/numbers.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/icon_badge.h"
#include "core/widgets/in_window_dialog.h"
#include "core/widgets/themed_label.h"
#include "features/bundles/presentation/bundle_form_rules.h"
#include "features/bundles/presentation/bundle_screen_texts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

QPushButton *tileButton(const QString &icon, const QString &tooltip, const QString &name,
    bool destructive, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(name);
    button->setIcon(materialIcon(icon, 24));
    button->setIconSize(QSize(24, 24));
    // These are dynamic properties, which style sheet selectors can match. They are set before the
    // button is first shown, so the style sees them when it is first applied.
    button->setProperty("variant", QStringLiteral("icon"));
    button->setProperty("destructive", destructive);
    button->setFixedSize(40, 40);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

} // namespace

BundleLineTile::BundleLineTile(
    const BundleLineItem &line, const BundleFormTexts &texts, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bundle-line"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(16);
    row->addWidget(new IconBadge(!bundleLineIsService(line) ? QStringLiteral("category")
                                                            : QStringLiteral("build"),
                       40, 20, this),
        0, Qt::AlignVCenter);

    auto *title
        = new ThemedLabel(line.itemName, &ColorScheme::onSurface, 16, this, QFont::DemiBold);
    title->setObjectName(QStringLiteral("bundle-line-title"));
    title->setWordWrap(true);
    auto *subtitle = new ThemedLabel(subtitleText(line), &ColorScheme::onSurfaceVariant, 14, this);
    subtitle->setObjectName(QStringLiteral("bundle-line-subtitle"));
    subtitle->setWordWrap(true);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(title);
    column->addWidget(subtitle);
    // The text column alone has a stretch factor, so long names wrap within the spare width while
    // the badge and the buttons keep their size.
    row->addLayout(column, 1);

    QPushButton *edit = tileButton(
        QStringLiteral("edit"), texts.edit, QStringLiteral("bundle-line-edit"), false, this);
    QPushButton *remove = tileButton(
        QStringLiteral("delete"), texts.remove, QStringLiteral("bundle-line-remove"), true, this);
    row->addWidget(edit, 0, Qt::AlignVCenter);
    row->addWidget(remove, 0, Qt::AlignVCenter);
    connect(edit, &QPushButton::clicked, this, &BundleLineTile::editRequested);
    connect(remove, &QPushButton::clicked, this, &BundleLineTile::removeRequested);
}

// Joins quantity, unit price, discount and total: a quantity of 3 with a discount reads "3 x price
// (-percent) = total". Without a discount, or with one of 0, the bracket is left out and the text
// is "3 x price = total".
QString BundleLineTile::subtitleText(const BundleLineItem &line)
{
    QString text = QString::number(line.quantity) + QStringLiteral(" x ")
        + formatMoneyWhole(line.unitPrice);
    if (line.discount && *line.discount > 0)
        text += QStringLiteral(" (-") + bundlePercentText(*line.discount) + QLatin1Char(')');
    return text + QStringLiteral(" = ") + formatMoneyWhole(bundleLineTotal(line));
}

// The line and the texts are taken by value because the coroutine suspends while the dialog is
// open, when references to the caller's objects could go stale. The caller's line stays unchanged;
// the edit exists only in the returned copy.
QCoro::Task<std::optional<BundleLineItem>> editBundleLineInWindow(
    QWidget *anchor, BundleLineItem line, BundleFormTexts texts)
{
    auto *dialog = new InWindowDialog(anchor);
    dialog->setObjectName(QStringLiteral("bundle-line-dialog"));
    dialog->setTitle(line.itemName);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *quantity = new FormTextField(QStringLiteral("bundle-line-quantity"), QString(), content);
    quantity->setLabel(texts.quantity);
    quantity->edit()->setAccessibleName(texts.quantity);
    // The hints only steer an on-screen keyboard and do not limit what can be typed, so the text
    // still goes through readLineQuantity() at the end.
    quantity->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    quantity->setText(QString::number(line.quantity));
    auto *discount = new FormTextField(QStringLiteral("bundle-line-discount"), QString(), content);
    discount->setLabel(texts.lineDiscount);
    discount->edit()->setAccessibleName(texts.lineDiscount);
    discount->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A line without a discount starts with an empty field, not with 0.
    discount->setText(line.discount ? formatDouble(*line.discount) : QString());
    column->addWidget(quantity);
    column->addWidget(discount);
    dialog->setContent(content);

    dialog->addAction(texts.cancel, InWindowDialog::ActionRole::Cancel);
    dialog->addAction(texts.save, InWindowDialog::ActionRole::Confirm)
        ->setObjectName(QStringLiteral("bundle-line-save"));
    // The dialog and its fields go once it closes; read them while they are there.
    auto read = std::make_shared<std::pair<QString, QString>>();
    // Connected before the dialog is shown, so that no closing is missed. The shared pair belongs
    // to both the handler and the coroutine, and so outlives the fields it is filled from.
    QObject::connect(dialog, &InWindowDialog::finished, dialog, [read, quantity, discount] {
        *read = { quantity->text(), discount->text() };
    });
    // The texts are stored on cancelling too, but are then ignored. On confirming, only quantity
    // and discount are replaced; the name, the unit price and the rest of the line pass through as
    // they came.
    if (!co_await showInWindow(dialog))
        co_return std::nullopt;
    line.quantity = readLineQuantity(read->first);
    line.discount = readLineDiscount(read->second);
    co_return line;
}

} // namespace lapidor
