#pragma once

#include "core/utils/json.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace lapidor {

class PageHeader;
class S;

// One epitaph read in full, opened over the library: its category as the title, the copy
// action when there is a text, and the whole text, selectable. Back or Escape closes it.
//
// Object names: "epitaph-page", "epitaph-page-text", "epitaph-page-copy".
class EpitaphPage : public QWidget
{
    Q_OBJECT

public:
    EpitaphPage(const S &texts, const Json &epitaph, QWidget *parent = nullptr);

    PageHeader *header() const { return m_header; }
    QLabel *textLabel() const { return m_text; }
    // Null when the epitaph has no text.
    QToolButton *copyButton() const { return m_copy; }

Q_SIGNALS:
    void copyRequested(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    PageHeader *m_header;
    QLabel *m_text;
    QToolButton *m_copy = nullptr;
};

} // namespace lapidor
