#pragma once

#include "features/training/domain/training_records.h"

#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace lapidor {

class FormTextField;
class ProviderContainer;
class ThemedLabel;

// One attestation as it was opened from the list, with its assignments and, while it is open,
// the forms to assign a task and to close it with a decision. The attestation shown is never
// replaced: after a close its status and forms stay, the assignments load again and the list
// behind fetches anew. Opened over the list with openPageOver; it closes itself on back or
// Escape.
//
// Object names: "attestation-detail", "attest-error", "attest-status", "attest-assignments-empty",
// the rows "attest-assignment-<id>", "assign-kind", "assign-ref", "assign-submit",
// "close-decision", "close-comment", "close-submit".
class AttestationDetail : public QWidget
{
    Q_OBJECT

public:
    AttestationDetail(
        ProviderContainer &container, Attestation attestation, QWidget *parent = nullptr);
    ~AttestationDetail() override;

private:
    enum class Action { assign, close };

    void buildForms(QVBoxLayout *column);
    QComboBox *choice(QVBoxLayout *column, const QString &name, const QString &caption,
        const QList<std::pair<QString, QString>> &items, QString *chosen);
    QCoro::Task<void> load();
    QCoro::Task<void> run(Action action);
    void launch(Action action);
    void render();
    void fillAssignments();

    ProviderContainer &m_container;
    const Attestation m_attestation;
    QList<TrainingAssignment> m_assignments;
    QString m_kind = QStringLiteral("drill");
    QString m_decision = QStringLiteral("ok");
    bool m_busy = false;
    std::optional<QString> m_error;

    ThemedLabel *m_errorLabel;
    QVBoxLayout *m_rows;
    FormTextField *m_ref = nullptr;
    FormTextField *m_comment = nullptr;
    QPushButton *m_assign = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace lapidor
