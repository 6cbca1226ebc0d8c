#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace lapidor {

class ChipsRow;
class ConfiguratorModel;
class FormTextArea;
class NudgeRow;
class PictureRow;
class ProviderContainer;

// The back of the stela: its lines of text with their position, one picture of the
// customer's and a decor, each movable on the stone. Built once; it follows the model's
// changes in place, so the text being typed keeps its cursor.
class BackSideView : public QWidget
{
    Q_OBJECT

public:
    BackSideView(ProviderContainer &container, ConfiguratorModel &model, QWidget *parent = nullptr);
    ~BackSideView() override;

    void refresh();

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void fitTextHeight();
    void refreshDecorChips();
    QCoro::Task<void> pickBackImage();
    void showNotice(const QString &text);

    ProviderContainer &m_container;
    ConfiguratorModel &m_model;
    FormTextArea *m_text = nullptr;
    ChipsRow *m_position = nullptr;
    PictureRow *m_picture = nullptr;
    NudgeRow *m_pictureNudge = nullptr;
    ChipsRow *m_decor = nullptr;
    QList<QPair<QString, QString>> m_decorOptions; // the chips m_decor shows: key, text
    NudgeRow *m_decorNudge = nullptr;
    // Typed since the views were last told, so leaving the field tells them now.
    bool m_typedUntold = false;
};

} // namespace lapidor
