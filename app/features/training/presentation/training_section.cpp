/*
 * Shows one titled part of the training page in one of four states: loading, failed, empty or
 * filled. The title stays put while each show method empties m_content through clear() and then
 * lays out its own widgets there, so one state replaces another instead of piling up beneath it.
 */
#include "features/training/presentation/training_section.h"

#include "core/widgets/themed_label.h"
#include "core/widgets/widget_helpers.h"

#include <QProgressBar>
#include <QVBoxLayout>

namespace lapidor {

QProgressBar *thinLoadingBar(const QString &name, QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    // Equal minimum and maximum put a QProgressBar in its busy mode, which moves without claiming
    // a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumHeight(4);
    bar->setAccessibleName(QStringLiteral("Загрузка"));
    return bar;
}

TrainingSection::TrainingSection(const QString &title, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_content(new QVBoxLayout)
{
    setObjectName(name);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(8);
    auto *heading = new ThemedLabel(title, &ColorScheme::onSurface, 16, this, QFont::Medium);
    heading->setObjectName(name + QStringLiteral("-title"));
    heading->setWordWrap(true);
    column->addWidget(heading);
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    // m_content was created without a parent; adding it here hands it to the section's layout.
    column->addLayout(m_content);
}

void TrainingSection::clear()
{
    discardLaidOutWidgets(m_content);
}

void TrainingSection::showLoading()
{
    clear();
    m_content->addWidget(thinLoadingBar(m_name + QStringLiteral("-loading"), this));
}

void TrainingSection::showError(const QString &errorText)
{
    clear();
    auto *label = new ThemedLabel(
        QStringLiteral("Не загрузилось: ") + errorText, &ColorScheme::error, 14, this);
    label->setObjectName(m_name + QStringLiteral("-error"));
    label->setWordWrap(true);
    m_content->addWidget(label);
}

void TrainingSection::showEmpty(const QString &text)
{
    clear();
    auto *label = new ThemedLabel(text, &ColorScheme::onSurfaceVariant, 14, this);
    label->setObjectName(m_name + QStringLiteral("-empty"));
    label->setWordWrap(true);
    m_content->addWidget(label);
}

void TrainingSection::showWidgets(const QList<QWidget *> &widgets)
{
    // clear() runs before the new widgets are added, so the list must not hold widgets already on
    // show in this section.
    clear();
    for (QWidget *widget : widgets)
        m_content->addWidget(widget);
}

} // namespace lapidor
