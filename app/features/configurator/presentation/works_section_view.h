#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QCheckBox;
class QToolButton;

namespace lapidor {

class ConfiguratorModel;
class LandscapingWorksPanel;
class ThemedLabel;
class TintedNotice;

// The body of the section "Монтаж и работы (авто)": the price list's notices, the landscaping
// panel and one row per work the design needs, each switchable and with its quantity adjusted.
// Without works it shows only the notices and why there are none.
//
// Object names: "works-load-error", "works-truncated" (the notices), "works-empty-text",
// "works-hint", and per work a row "work-<code>" holding "work-check", "work-title",
// "work-subtitle", "work-minus", "work-plus", "work-reset", "work-amount".
class WorksSectionView : public QWidget
{
    Q_OBJECT

public:
    WorksSectionView(ConfiguratorModel &model, QWidget *parent = nullptr);

    void refresh();

    LandscapingWorksPanel *panel() const { return m_panel; }
    // The rows shown, in order, by work code.
    QStringList rowCodes() const;
    QWidget *row(const QString &code) const;

private:
    class WorkRow;

    ConfiguratorModel &m_model;
    TintedNotice *m_loadError;
    TintedNotice *m_truncated;
    ThemedLabel *m_emptyText;
    QWidget *m_content;
    LandscapingWorksPanel *m_panel;
    QWidget *m_rowsBox;
    QList<WorkRow *> m_rows;
};

} // namespace lapidor
