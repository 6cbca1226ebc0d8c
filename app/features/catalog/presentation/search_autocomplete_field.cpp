#include "features/catalog/presentation/search_autocomplete_field.h"

#include "core/state/consumer.h"
#include "core/state/providers.h"
#include "core/theme/kit_colors.h"
#include "core/theme/material_icons.h"
#include "core/widgets/themed_label.h"
#include "features/catalog/presentation/catalog_state_providers.h"

#include <QAction>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QVBoxLayout>

namespace lapidor {

namespace {

constexpr auto suggestDelay = std::chrono::milliseconds(300);
constexpr int maxSuggestions = 8;
constexpr int minQueryLength = 2;
constexpr int rowHeight = 52;
constexpr int listGap = 4;
constexpr int listMaxHeight = 300;

using Type = SearchAutocompleteField::SuggestionType;

QString typeIcon(Type type)
{
    switch (type) {
    case Type::stoneName:
        return QStringLiteral("diamond");
    case Type::material:
        return QStringLiteral("terrain");
    case Type::itemName:
        return QStringLiteral("inventory_2");
    case Type::itemCode:
        return QStringLiteral("qr_code");
    }
    return {};
}

QString typeLabel(Type type)
{
    switch (type) {
    case Type::stoneName:
        return QStringLiteral("Тип камня");
    case Type::material:
        return QStringLiteral("Материал");
    case Type::itemName:
        return QStringLiteral("Товар");
    case Type::itemCode:
        return QStringLiteral("Артикул");
    }
    return {};
}

QStringList valueOf(const AsyncValue<QStringList> &value)
{
    const QStringList *list = value.valueOrNull();
    return list ? *list : QStringList();
}

// One row of the list: the kind's icon, the text on one line and the kind under it.
QWidget *suggestionRow(const SearchAutocompleteField::Suggestion &suggestion, int width)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(16);
    auto *icon = new QLabel(row);
    icon->setPixmap(materialIcon(typeIcon(suggestion.type), 20, QColor(0x75, 0x75, 0x75)).pixmap(20, 20));
    line->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *text = new ThemedLabel(QString(), &ColorScheme::onSurface, 15, row);
    text->setText(text->fontMetrics().elidedText(suggestion.text, Qt::ElideRight, std::max(40, width - 84)));
    texts->addWidget(text);
    texts->addWidget(new ThemedLabel(typeLabel(suggestion.type), &ColorScheme::onSurfaceVariant, 12, row));
    line->addLayout(texts, 1);
    return row;
}

} // namespace

SearchAutocompleteField::SearchAutocompleteField(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), m_container(container), m_clock(container.read(clockProvider))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("search-input"));
    m_edit->setPlaceholderText(QStringLiteral("Поиск по каталогу..."));
    m_edit->setAccessibleName(QStringLiteral("Поиск по каталогу"));
    m_edit->setFixedHeight(44);
    m_edit->setProperty("kitShapeRadius", 12);
    m_edit->addAction(materialIcon(QStringLiteral("search"), 20), QLineEdit::LeadingPosition);
    m_clear = m_edit->addAction(materialIcon(QStringLiteral("close"), 20), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("search-clear"));
    m_clear->setToolTip(QStringLiteral("Очистить"));
    m_clear->setVisible(false);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);

    connect(m_edit, &QLineEdit::textEdited, this, &SearchAutocompleteField::onTextEdited);
    connect(m_edit, &QLineEdit::textChanged, this, &SearchAutocompleteField::onTextChanged);
    connect(m_clear, &QAction::triggered, this, &SearchAutocompleteField::clear);
    m_edit->installEventFilter(this);

    const auto onSource = [this](const AsyncValue<QStringList> *previous, const AsyncValue<QStringList> &next) {
        if (!next.hasValue())
            return;
        if (previous && previous->hasValue() && *previous->valueOrNull() == *next.valueOrNull())
            return;
        sourcesChanged();
    };
    observe(this, m_container, catalogDistinctStoneNamesProvider, onSource, false);
    observe(this, m_container, catalogDistinctMaterialsProvider, onSource, false);
}

SearchAutocompleteField::~SearchAutocompleteField()
{
    m_suggestTimer.cancel();
    delete m_list.data();
}

QString SearchAutocompleteField::text() const
{
    return m_edit->text();
}

void SearchAutocompleteField::setText(const QString &text)
{
    m_edit->setText(text);
}

bool SearchAutocompleteField::isListShown() const
{
    return m_list && m_list->isVisible();
}

QSize SearchAutocompleteField::sizeHint() const
{
    return { 320, 44 };
}

void SearchAutocompleteField::onTextEdited(const QString &text)
{
    m_suggestTimer = m_clock->singleShot(suggestDelay, [this, text] {
        if (isVisible())
            computeSuggestions(text);
    });
    Q_EMIT searchChanged(text);
}

void SearchAutocompleteField::onTextChanged(const QString &text)
{
    const bool hasText = !text.isEmpty();
    if (hasText == m_hasText)
        return;
    m_hasText = hasText;
    m_clear->setVisible(hasText);
}

void SearchAutocompleteField::computeSuggestions(const QString &text)
{
    if (text.size() < minQueryLength) {
        hideList();
        return;
    }
    const QString query = text.toLower();
    QList<Suggestion> found;
    for (const QString &name : valueOf(m_container.read(catalogDistinctStoneNamesProvider))) {
        if (name.toLower().contains(query))
            found.append({ name, Type::stoneName });
    }
    for (const QString &material : valueOf(m_container.read(catalogDistinctMaterialsProvider))) {
        if (material.toLower().contains(query))
            found.append({ material, Type::material });
    }
    if (m_loadedItems) {
        QSet<QString> added;
        for (const CatalogItem &item : m_loadedItems()) {
            if (item.name.toLower().contains(query) && !added.contains(item.name)) {
                added.insert(item.name);
                found.append({ item.name, Type::itemName });
            }
            if (item.code.toLower().contains(query) && !added.contains(item.code)) {
                added.insert(item.code);
                found.append({ item.code, Type::itemCode });
            }
        }
    }
    m_suggestions = found.mid(0, maxSuggestions);
    if (m_suggestions.isEmpty())
        hideList();
    else
        showList();
}

void SearchAutocompleteField::sourcesChanged()
{
    const auto wanted = [this] {
        return (m_edit->hasFocus() || isListShown()) && m_edit->text().size() >= minQueryLength;
    };
    if (!wanted() || m_recheckQueued)
        return;
    m_recheckQueued = true;
    // After the current round of updates, once the other source may have arrived too.
    QMetaObject::invokeMethod(this, [this, wanted] {
        m_recheckQueued = false;
        if (isVisible() && !m_suggestTimer.isActive() && wanted())
            computeSuggestions(m_edit->text());
    }, Qt::QueuedConnection);
}

void SearchAutocompleteField::showList()
{
    QWidget *host = window();
    if (host == this || !isVisible()) {
        hideList();
        return;
    }
    if (!m_list) {
        m_list = new QListWidget(host);
        m_list->setObjectName(QStringLiteral("search-suggestions"));
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setUniformItemSizes(true);
        m_list->setProperty("kitShapeRadius", 12);
        auto *shadow = new QGraphicsDropShadowEffect(m_list);
        shadow->setBlurRadius(16);
        shadow->setOffset(0, 4);
        shadow->setColor(kit::withAlpha(kit::colors().shadow, 0.3));
        m_list->setGraphicsEffect(shadow);
        connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    }
    m_list->clear();
    for (const Suggestion &suggestion : std::as_const(m_suggestions)) {
        auto *item = new QListWidgetItem(m_list);
        item->setText(suggestion.text);
        item->setData(Qt::AccessibleTextRole, suggestion.text + QStringLiteral(", ") + typeLabel(suggestion.type));
        item->setForeground(Qt::transparent); // the row widget shows the text
        item->setSizeHint(QSize(0, rowHeight));
        m_list->setItemWidget(item, suggestionRow(suggestion, width()));
    }
    placeList();
    m_list->show();
    m_list->raise();
}

void SearchAutocompleteField::placeList()
{
    if (!m_list)
        return;
    const QPoint topLeft = mapTo(window(), QPoint(0, height() + listGap));
    const int rows = int(m_suggestions.size());
    m_list->setGeometry(topLeft.x(), topLeft.y(), width(), std::min(listMaxHeight, rows * rowHeight + 8));
}

void SearchAutocompleteField::hideList()
{
    if (!m_list)
        return;
    m_list->hide();
    m_list->setObjectName(QString()); // gone for anyone looking it up
    m_list->deleteLater();
    m_list = nullptr;
}

void SearchAutocompleteField::choose(int row)
{
    if (!isVisible() || row < 0 || row >= m_suggestions.size())
        return;
    const Suggestion chosen = m_suggestions.at(row);
    if (chosen.type == Type::stoneName || chosen.type == Type::material) {
        m_suggestTimer.cancel();
        m_edit->clear();
        hideList();
        Q_EMIT filterSuggestionChosen(chosen.type == Type::stoneName ? SearchSuggestionFilterKind::stoneName
                                                                    : SearchSuggestionFilterKind::material,
            chosen.text);
        return;
    }
    m_edit->setText(chosen.text);
    m_edit->setCursorPosition(int(chosen.text.size()));
    hideList();
    Q_EMIT searchChanged(chosen.text);
}

void SearchAutocompleteField::clear()
{
    m_suggestTimer.cancel();
    m_edit->clear();
    hideList();
    Q_EMIT searchChanged(QString());
}

bool SearchAutocompleteField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusOut:
        hideList();
        break;
    case QEvent::FocusIn:
    case QEvent::MouseButtonPress:
        if (m_edit->text().size() >= minQueryLength && !m_suggestions.isEmpty() && !isListShown())
            showList();
        break;
    case QEvent::KeyPress: {
        if (!isListShown())
            break;
        const auto *key = static_cast<QKeyEvent *>(event);
        const int count = m_list->count();
        const int current = m_list->currentRow();
        if (key->key() == Qt::Key_Down) {
            m_list->setCurrentRow(current < 0 ? 0 : std::min(count - 1, current + 1));
            return true;
        }
        if (key->key() == Qt::Key_Up) {
            m_list->setCurrentRow(std::max(0, current - 1));
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current >= 0) {
            choose(current);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hideList();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SearchAutocompleteField::hideEvent(QHideEvent *event)
{
    hideList();
    QWidget::hideEvent(event);
}

void SearchAutocompleteField::moveEvent(QMoveEvent *event)
{
    placeList();
    QWidget::moveEvent(event);
}

void SearchAutocompleteField::resizeEvent(QResizeEvent *event)
{
    placeList();
    QWidget::resizeEvent(event);
}

} // namespace lapidor
