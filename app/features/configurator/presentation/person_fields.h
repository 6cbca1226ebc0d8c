#pragma once

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QLineEdit;

namespace lapidor {

class ConfiguratorModel;
class FormTextField;
class NudgeRow;
class PictureRow;
class ThemedLabel;
struct ConfiguratorState;
struct MonumentPerson;

// Where a field's text lives in the design. write is skipped when the text has no home any
// more (an extra person that went meanwhile).
struct DesignText
{
    std::function<QString(const ConfiguratorState &)> read;
    std::function<void(ConfiguratorState &, const QString &)> write;
};
// One of the texts of the person with that index (0 = person 1).
DesignText personText(int index, QString MonumentPerson::*member);

// A dense text field of the engraving texts. Typing goes into the design at once and is told
// after the typing pause; Enter tells at once.
class GrTextField : public QWidget
{
    Q_OBJECT

public:
    GrTextField(ConfiguratorModel &model, const QString &name, const QString &label,
        DesignText text, QWidget *parent = nullptr);

    // Shows the design's text; an equal text leaves the field and its cursor alone.
    void refresh();
    QLineEdit *edit() const;

private:
    ConfiguratorModel &m_model;
    DesignText m_text;
    FormTextField *m_field;
};

// A date field "дд.мм.гггг": the mask lays the digits out as they are typed or pasted, a
// calendar button fills it. Its messages show once the user has touched it.
class GrDateField : public QWidget
{
    Q_OBJECT

public:
    GrDateField(ConfiguratorModel &model, const QString &name, const QString &label,
        DesignText text, QWidget *parent = nullptr);

    void refresh();
    // The field's own error or the pair's (shown once touched), and the note under it.
    void setMessages(const std::optional<QString> &error, const std::optional<QString> &note);
    std::optional<QString> errorText() const;
    QString noteText() const;
    QLineEdit *edit() const;

Q_SIGNALS:
    // The user changed the text: the row works out the messages again.
    void edited();

private:
    void maskEdit(const QString &typed);
    QCoro::Task<void> pickFromCalendar();

    ConfiguratorModel &m_model;
    DesignText m_text;
    FormTextField *m_field;
    ThemedLabel *m_note;
    std::optional<QString> m_message;
    bool m_touched = false;
};

// The birth and death fields side by side; the death field carries the age note.
class GrDatesRow : public QWidget
{
    Q_OBJECT

public:
    GrDatesRow(ConfiguratorModel &model, int personIndex, QWidget *parent = nullptr);

    void refresh();
    GrDateField *born() const { return m_born; }
    GrDateField *died() const { return m_died; }

private:
    void showMessages();

    ConfiguratorModel &m_model;
    int m_index;
    GrDateField *m_born;
    GrDateField *m_died;
};

// The portrait of a person: a 46×58 thumbnail with "Заменить" and "Убрать фото", or
// "Добавить фото (портрет)". Picking asks the image picker and tells refusals in a notice.
class PortraitRow : public QWidget
{
    Q_OBJECT

public:
    PortraitRow(ConfiguratorModel &model, int personIndex, QWidget *parent = nullptr);

    void refresh();
    PictureRow *pictureRow() const { return m_row; }

private:
    QCoro::Task<void> pickPortrait();

    ConfiguratorModel &m_model;
    int m_index;
    PictureRow *m_row;
};

// Surname; first name and patronymic side by side; the dates.
class PersonTexts : public QWidget
{
    Q_OBJECT

public:
    PersonTexts(ConfiguratorModel &model, int personIndex, QWidget *parent = nullptr);
    void refresh();

private:
    GrTextField *m_surname;
    GrTextField *m_firstName;
    GrTextField *m_patronymic;
    GrDatesRow *m_dates;
};

// Person 2, 3 or 4 (index 1..3): the heading "Человек N", the portrait and its placement while
// there is one, the names and the dates. Hidden while the person is not on the monument.
class PersonBlock : public QWidget
{
    Q_OBJECT

public:
    PersonBlock(ConfiguratorModel &model, int personIndex, QWidget *parent = nullptr);
    void refresh();

private:
    ConfiguratorModel &m_model;
    int m_index;
    PortraitRow *m_portrait;
    NudgeRow *m_placement;
    PersonTexts *m_texts;
};

} // namespace lapidor
