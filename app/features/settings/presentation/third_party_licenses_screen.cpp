/*
 * Shows a list of components and, for the selected row, the licence texts that belong to it. The
 * constructor turns each entry of a constant table into a list item that carries its text file
 * names; when the current item changes, those names are read back, passed to licenceTexts and the
 * result is put in the read-only text field. A resize picks one of two arrangements of the same
 * two widgets by the page's width, so nothing is rebuilt and the selection stays.
 */
#include "features/settings/presentation/third_party_licenses_screen.h"

#include "core/widgets/content_width.h"
#include "core/widgets/page_header.h"
#include "features/settings/presentation/licence_texts.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QResizeEvent>

namespace lapidor {

namespace {

// From this page width the list stands beside the text; below it the text would be too narrow.
constexpr int sideBySideFrom = 720;
constexpr int listWidth = 260;
constexpr int rowHeight = 56; // two lines: name and licence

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
    // Qt PDF and Qt WebEngine (with Chromium) come from one source package and one notice.
    { "Qt PDF, Qt WebEngine", "LGPL-3.0", "qt-pdf.txt lgpl-3.0.txt gpl-3.0.txt" },
    { "Qt Multimedia", "LGPL-3.0", "qt-multimedia.txt lgpl-3.0.txt gpl-3.0.txt lgpl-2.1.txt" },
    { "libqrencode", "LGPL-2.1", "libqrencode.txt lgpl-2.1.txt" },
    { "zxing-cpp", "Apache-2.0", "zxing-cpp.txt apache-2.0.txt lgpl-3.0.txt" },
    { "three.js", "MIT", "three.txt" },
};

} // namespace

ThirdPartyLicensesScreen::ThirdPartyLicensesScreen(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("third-party-licenses-screen"));
    setAutoFillBackground(true);
    auto *header = new PageHeader(QStringLiteral("Сторонние компоненты"), true, this);
    QObject::connect(
        header, &PageHeader::backRequested, this, &ThirdPartyLicensesScreen::backRequested);

    auto *content = new QWidget;
    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("third-party-list"));
    m_list->setAccessibleName(QStringLiteral("Компоненты"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    auto *text = new QPlainTextEdit(content);
    text->setObjectName(QStringLiteral("third-party-text"));
    text->setAccessibleName(QStringLiteral("Текст лицензии"));
    text->setReadOnly(true);
    text->setFrameShape(QFrame::NoFrame);
    for (const Component &component : components) {
        const QString name = QString::fromUtf8(component.name);
        const QString licence = QString::fromUtf8(component.licence);
        auto *item = new QListWidgetItem(name + u'\n' + licence, m_list);
        item->setData(Qt::UserRole, QString::fromUtf8(component.file));
        // Screen readers get one line, such as "QCoro, MIT", in place of the two-line display
        // text.
        item->setData(Qt::AccessibleTextRole, name + QStringLiteral(", ") + licence);
        item->setSizeHint(QSize(0, rowHeight));
    }
    QObject::connect(m_list, &QListWidget::currentItemChanged, text,
        [text](QListWidgetItem *item) {
            // The current item is null when the list has none, for example after it is cleared;
            // the text on show then stays.
            if (!item)
                return;
            text->setPlainText(
                licenceTexts(item->data(Qt::UserRole).toString().split(u' ')));
        });
    // Selecting after the connection is made runs the handler once, so the page opens with the
    // first component's text instead of an empty field.
    m_list->setCurrentRow(0);

    m_panes = new QBoxLayout(QBoxLayout::TopToBottom, content);
    m_panes->setContentsMargins(16, 8, 16, 16);
    m_panes->setSpacing(16);
    m_panes->addWidget(m_list);
    // The stretch gives the text the space the list leaves, whether beside it or below it.
    m_panes->addWidget(text, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(contentColumn(content, ContentWidth::Text), 1);
    setTabOrder(m_list, text);
}

bool ThirdPartyLicensesScreen::isSideBySide() const
{
    // Read from the layout itself, which starts out stacked, so the answer is false until a resize
    // to 720 or more.
    return m_panes->direction() == QBoxLayout::LeftToRight;
}

void ThirdPartyLicensesScreen::resizeEvent(QResizeEvent *event)
{
    const bool wide = event->size().width() >= sideBySideFrom;
    m_panes->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (wide) {
        // Fixing a width or height sets its minimum and maximum together, so each branch has to
        // lift the limits set by the other. Without that, a list once shown at 260 wide would keep
        // that width when stacked.
        m_list->setMinimumHeight(0);
        m_list->setMaximumHeight(QWIDGETSIZE_MAX);
        m_list->setFixedWidth(listWidth);
    } else {
        // Every row in view above the text, which scrolls on its own.
        m_list->setMinimumWidth(0);
        m_list->setMaximumWidth(QWIDGETSIZE_MAX);
        // With the twelve entries above and no frame this is 12 * 56 = 672.
        m_list->setFixedHeight(m_list->count() * rowHeight + 2 * m_list->frameWidth());
    }
    QWidget::resizeEvent(event);
}

} // namespace lapidor
