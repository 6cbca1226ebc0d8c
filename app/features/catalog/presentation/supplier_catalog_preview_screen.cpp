/*
 * Shows a searchable list of drawings read from a local package. The constructor puts up the
 * header and a loading state, then a zero timer calls readPackage, which either hands the loaded
 * data to buildList or turns the state view into an error text. buildList adds the scrolling page
 * to the stack beside the state view and switches to it. From then on each edit of the search
 * field runs applyQuery, which shows or hides the existing cards instead of building new ones.
 */
#include "features/catalog/presentation/supplier_catalog_preview_screen.h"

#include "core/theme/color_scheme.h"
#include "core/widgets/content_width.h"
#include "core/widgets/form_text_field.h"
#include "core/widgets/page_header.h"
#include "core/widgets/page_overlay.h"
#include "core/widgets/state_view.h"
#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"
#include "features/catalog/domain/supplier_catalog_preview.h"
#include "features/catalog/presentation/manufacturer_card.h"
#include "features/catalog/presentation/supplier_drawing_card.h"
#include "features/catalog/presentation/supplier_products_screen.h"
#include "features/catalog/presentation/supplier_visual_configurations_screen.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace lapidor {

namespace {

Q_LOGGING_CATEGORY(lcSupplierPreview, "lapidor.catalog.supplierPreview", QtWarningMsg)

} // namespace

SupplierCatalogPreviewScreen::SupplierCatalogPreviewScreen(
    ProviderContainer &container, QWidget *parent)
    : QWidget(parent)
    , m_container(container)
    , m_body(new QStackedWidget(this))
    , m_state(new StateView(m_body))
{
    setObjectName(QStringLiteral("supplier-preview-screen"));
    auto *header = new PageHeader(QStringLiteral("Вессан: материалы производителя"), true, this);
    // Back closes this widget, which uncovers the page it was opened over.
    connect(header, &PageHeader::backRequested, this, &QWidget::close);
    m_state->setObjectName(QStringLiteral("supplier-preview-state"));
    m_state->showLoading(QString());
    m_body->addWidget(m_state);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header);
    column->addWidget(m_body, 1);

    // Read after the page has painted its progress once; reading never happens again.
    QTimer::singleShot(0, this, &SupplierCatalogPreviewScreen::readPackage);
}

SupplierCatalogPreviewScreen::~SupplierCatalogPreviewScreen() = default;

// Runs on the GUI thread, so the window does not respond until the package is read and the list is
// built. The timer is tied to this widget and does not fire if the screen is destroyed first.
void SupplierCatalogPreviewScreen::readPackage()
{
    // This is called from the event loop, and Qt does not support exceptions passing through it,
    // so failures must be caught here. The state view is still the current page at that point,
    // which is why changing its text is enough.
    try {
        buildList(loadSupplierCatalogPreview());
    } catch (const std::exception &e) {
        qCWarning(lcSupplierPreview) << "reading the reviewed drawings failed:" << e.what();
        m_state->showEmpty(QStringLiteral("Не удалось прочитать материалы производителя"),
            QString(), QStringLiteral("error_outline"));
    }
}

// Expected to run once: it appends to m_cards and m_lowerNames without clearing them.
void SupplierCatalogPreviewScreen::buildList(const SupplierCatalogPreview &preview)
{
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setContentsMargins(16, 8, 16, 24);
    list->setSpacing(12);

    list->addWidget(new ThemedLabel(QStringLiteral("Предварительный просмотр"),
        &ColorScheme::onSurface, 16, content, QFont::DemiBold));
    // Counts the drawings in the package; searching does not change this number.
    auto *count = new ThemedLabel(QStringLiteral("Проверено чертежей: ")
            + QString::number(preview.drawings.size())
            + QStringLiteral(". Это часть каталога. Изделия ещё не добавлены в каталог организации."),
        &ColorScheme::onSurfaceVariant, 14, content);
    count->setObjectName(QStringLiteral("supplier-preview-count"));
    count->setWordWrap(true);
    list->addWidget(count);
    list->addWidget(new ManufacturerCard(m_container, preview.manufacturer, content));

    QPushButton *configurations = textButton(QStringLiteral("Варианты оформления"),
        QStringLiteral("supplier-preview-configurations"), content);
    // The page is created on the click, so opening this screen does not pay for it, and each click
    // gets a fresh one.
    connect(configurations, &QPushButton::clicked, this,
        [this] { openPageOver(this, new SupplierVisualConfigurationsScreen(m_container)); });
    list->addWidget(configurations, 0, Qt::AlignLeft);
    QPushButton *products = textButton(QStringLiteral("Отдельные изделия завода"),
        QStringLiteral("supplier-preview-products"), content);
    // Also built anew for each click.
    connect(products, &QPushButton::clicked, this,
        [this] { openPageOver(this, new SupplierProductsScreen(m_container, false)); });
    list->addWidget(products, 0, Qt::AlignLeft);

    auto *search = new FormTextField(
        QStringLiteral("supplier-preview-search"), QStringLiteral("search"), content);
    search->setLabel(QStringLiteral("Поиск по названию"));
    // Connected before the cards exist; the call at the end of buildList brings them in line with
    // the field.
    connect(search->edit(), &QLineEdit::textChanged, this,
        &SupplierCatalogPreviewScreen::applyQuery);
    list->addWidget(search);

    m_noMatch = new ThemedLabel(QStringLiteral("В проверенной части каталога ничего не найдено"),
        &ColorScheme::onSurfaceVariant, 14, content);
    m_noMatch->setObjectName(QStringLiteral("supplier-preview-no-match"));
    m_noMatch->setWordWrap(true);
    list->addWidget(m_noMatch);
    // Both lists grow together, because applyQuery pairs a card with its name by index.
    // Lower-casing the names here spares doing it again on each keystroke.
    for (const SupplierDrawingPreview &drawing : preview.drawings) {
        auto *card = new SupplierDrawingCard(drawing, content);
        m_cards.append(card);
        m_lowerNames.append(drawing.name.toLower());
        list->addWidget(card);
    }
    list->addStretch();

    QScrollArea *scroll = pageScrollArea(contentColumn(content, ContentWidth::Text),
        QStringLiteral("supplier-preview-scroll"), m_body);
    m_body->addWidget(scroll);
    // Adding a page to a stack that already has one does not switch to it, so the loading state
    // would stay in front without this call.
    m_body->setCurrentWidget(scroll);
    // Sets the first visibility. With an empty field the no-match text is hidden, unless the
    // package holds no drawings.
    applyQuery(search->text());
}

void SupplierCatalogPreviewScreen::applyQuery(const QString &text)
{
    // Typing "  Ангел " searches for "ангел", so outer spaces and case do not matter, while spaces
    // between words still count.
    m_query = text.trimmed().toLower();
    bool any = false;
    for (qsizetype i = 0; i < m_cards.size(); ++i) {
        // An empty query is contained in every name, so clearing the field brings all cards back.
        const bool matches = m_lowerNames[i].contains(m_query);
        m_cards[i]->setVisible(matches);
        any = any || matches;
    }
    // Shown when no card matched, which includes an empty card list.
    m_noMatch->setVisible(!any);
}

} // namespace lapidor
