#pragma once

#include "features/bundles/domain/bundle_records.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QPushButton;

namespace lapidor {

struct BundleFormTexts;

// One line of the bundle form: a round badge (a product or a tool), the item's name, then
// "2 x 1 500 BYN (-10%) = 2 700 BYN", an edit and a red remove button.
//
// Object names: "bundle-line" with "bundle-line-title", "bundle-line-subtitle",
// "bundle-line-edit" and "bundle-line-remove".
class BundleLineTile : public QWidget
{
    Q_OBJECT

public:
    BundleLineTile(const BundleLineItem &line, const BundleFormTexts &texts, QWidget *parent);

    // quantity + " x " + price + " (-d%)" when discounted + " = " + the line's amount.
    static QString subtitleText(const BundleLineItem &line);

Q_SIGNALS:
    void editRequested();
    void removeRequested();
};

// The quantity and discount of one line, in a dialog titled with its name: the changed line
// on "Сохранить", none on "Отмена". The quantity reads as a whole number in 1…2^30 (else 1),
// the discount as a decimal limited to 0…99.9 (empty or unreadable clears it).
//
// Object names: "bundle-line-dialog" with "bundle-line-quantity", "bundle-line-discount" and
// "bundle-line-save".
QCoro::Task<std::optional<BundleLineItem>> editBundleLineInWindow(
    QWidget *anchor, BundleLineItem line, BundleFormTexts texts);

} // namespace lapidor
