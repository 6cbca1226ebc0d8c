#include "features/settings/presentation/third_party_licenses_screen.h"

#include "core/widgets/widget_helpers.h"

#include "core/theme/material_icons.h"
#include "features/settings/presentation/licence_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace lapidor {

namespace {

struct Component
{
    const char *name;
    const char *licence;
    // Its notice first, then the full texts of the licences the notice only names.
    const char *file;
};

const Component components[] = {
    { "Qt", "LGPL-3.0", "qt.txt lgpl-3.0.txt gpl-3.0.txt" },
    { "QCoro", "MIT", "qcoro.txt" },
    { "nlohmann/json", "MIT", "nlohmann-json.txt" },
    { "SQLiteCpp", "MIT", "sqlitecpp.txt" },
    { "SQLite", "Public domain", "sqlite.txt" },
    { "QtKeychain", "BSD-3-Clause", "qtkeychain.txt" },
    { "Material Icons", "Apache-2.0", "material-icons.txt apache-2.0.txt" },
};

} // namespace

ThirdPartyLicensesScreen::ThirdPartyLicensesScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("third-party-licenses-screen"));
    setAutoFillBackground(true);
    QToolButton *back = nullptr;
    auto *appBar = backTitleBar(QStringLiteral("Сторонние компоненты"), this, &back);
    QObject::connect(back, &QToolButton::clicked, this, &ThirdPartyLicensesScreen::backRequested);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *list = new QListWidget(splitter);
    list->setObjectName(QStringLiteral("third-party-list"));
    auto *text = new QPlainTextEdit(splitter);
    text->setObjectName(QStringLiteral("third-party-text"));
    text->setReadOnly(true);
    for (const Component &component : components) {
        auto *item = new QListWidgetItem(QString::fromUtf8(component.name) + QStringLiteral(" — ")
                + QString::fromUtf8(component.licence),
            list);
        item->setData(Qt::UserRole, QString::fromUtf8(component.file));
    }
    QObject::connect(list, &QListWidget::currentItemChanged, text,
        [text](QListWidgetItem *item) {
            if (!item)
                return;
            text->setPlainText(
                licenceTexts(item->data(Qt::UserRole).toString().split(u' ')));
        });
    list->setCurrentRow(0);
    splitter->setStretchFactor(1, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar);
    column->addWidget(splitter, 1);
}

} // namespace lapidor
