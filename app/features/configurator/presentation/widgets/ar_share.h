#pragma once

// Showing the design in AR on a phone: the scene's GLB is published, its public link shown as a
// QR code in a dialog, and the model deleted from the server when the dialog closes.

#include "core/widgets/in_window_dialog.h"

#include <QByteArray>
#include <QPushButton>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>

class QVariantAnimation;

namespace lapidor {

class ArShareDatasource;
class Clock;
class ProviderContainer;

// No model can be taken for AR (the screen went, the 3D view is not there); its Russian
// message is shown as it stands.
class ArUnavailable : public std::runtime_error
{
public:
    explicit ArUnavailable(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// Gives the scene's GLB bytes.
using ArExporter = std::function<QCoro::Task<QByteArray>()>;

// Exports and publishes the model, shows the AR dialog over the screen until it closes and then
// deletes the model. A screen gone (or hidden) before the upload returned gets no dialog: the
// model is deleted at once. Export and upload failures pass on (nothing is on the server then);
// a failed deletion is reported with a 10-second warning while the screen is shown.
QCoro::Task<void> shareArQr(QWidget *screen, ProviderContainer &container, ArExporter exporter);

// Whether "Открыть" may hand the link to the browser: https on the origin of viewerBase, or
// http on it only when viewerBase itself is http on a loopback host (development).
bool arLinkMayOpen(const QString &link, const QString &viewerBase);

// The user's words for a failed AR run (not a time-out): ArShareException and ArUnavailable
// messages as they stand (ArUnavailable only when unavailableAsIs), else "AR не удался: " and
// a Russian text of the failure.
QString arFailureText(const std::exception_ptr &error, bool unavailableAsIs);
// A time-out of the export or of the upload.
bool isArTimeout(const std::exception_ptr &error);
// Reports a failed run over the screen: a time-out replaces the current notice with one that
// offers "Повторить" (retry) and stays until dismissed; anything else shows its text.
void showArFailure(QWidget *screen, Clock &clock, const std::exception_ptr &error,
    bool unavailableAsIs, std::function<void()> retry);

// "Просмотр в AR": the link as a QR code and as selectable text, "Копировать", "Открыть", the
// hint and the warning, and "Закрыть". Object names: "ar-qr-code", "ar-link", "ar-copy",
// "ar-open", "ar-hint", "ar-warning", "ar-close".
class ArShareDialog : public InWindowDialog
{
    Q_OBJECT

public:
    ArShareDialog(QWidget *anchor, ProviderContainer &container, QString link, QString viewerBase);

    QString link() const { return m_link; }

private:
    QCoro::Task<void> openLink();
    void notify(const QString &text);

    ProviderContainer &m_container;
    QString m_link;
    QString m_viewerBase;
};

// The tonal "AR" button with the AR icon; while busy a small spinning ring takes the icon's
// place and the button cannot be pressed.
class ArButton : public QPushButton
{
    Q_OBJECT

public:
    ArButton(const QString &name, QWidget *parent);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

private:
    void drawRing(int angle);

    QVariantAnimation *m_spin;
    QIcon m_icon;
    bool m_busy = false;
};

} // namespace lapidor
