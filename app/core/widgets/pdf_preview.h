#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

namespace lapidor {

class ProviderContainer;

// The pages of a finished PDF, scrollable, with an action bar offering print and share (each
// only where the platform can do it; no bar when it can do neither). The same bytes are
// printed and shared whatever the platform asks for; fileName names the print job and the
// shared file.
class PdfPreview : public QWidget
{
    Q_OBJECT

public:
    PdfPreview(ProviderContainer &container, QByteArray bytes, QString fileName,
        QWidget *parent = nullptr);
    ~PdfPreview() override;

    QString fileName() const { return m_fileName; }
    int pageCount() const;

Q_SIGNALS:
    // A print or share that the platform reports as completed; a cancelled one emits nothing.
    void printed();
    void shared();

private:
    class Private;
    ProviderContainer &m_container;
    QByteArray m_bytes;
    QString m_fileName;
    Private *d = nullptr;
};

// name with the characters a file name cannot hold (/ \ : * ? " < > | and control
// characters) replaced by "_"; blanks and every other sign are kept.
QString fileNameSafe(const QString &name);

} // namespace lapidor
