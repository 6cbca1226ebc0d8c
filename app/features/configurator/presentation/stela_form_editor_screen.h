#pragma once

#include "core/utils/json.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace lapidor {

class ProviderContainer;
class StelaFormCanvas;
class ThemedLabel;

// The outline of one stela model drawn over its catalogue photo: a closed polygon of nodes,
// each with a smoothing level 0 (sharp) to 10. Saving hands the form to the organisation's
// stela forms; a reset goes back to the catalogue's contour. Opened over another page; it
// closes itself, after a save with savedAndClosed().
//
// Object names: "stela-editor-save", "stela-editor-reset", "stela-editor-canvas",
// "stela-editor-slider", "stela-editor-level", "stela-editor-count", "stela-editor-error".
class StelaFormEditorScreen : public QWidget
{
    Q_OBJECT

public:
    StelaFormEditorScreen(
        ProviderContainer &container, QString code, QString imageUrl, QWidget *parent = nullptr);
    ~StelaFormEditorScreen() override;

    // The state the page shows (photo pixels, y down).
    const QList<QPointF> &nodes() const { return m_nodes; }
    const QList<int> &levels() const { return m_sm; }
    std::optional<int> selected() const { return m_selected; }
    bool isLoaded() const { return m_loaded; }
    std::optional<QString> errorText() const { return m_error; }
    bool isDirty() const;
    QSize photoSize() const { return m_image.size(); }
    // Canvas pixels of a photo point.
    QPointF toCanvas(QPointF photoPoint) const;
    QWidget *canvas() const;

    // The code without its last dash-and-digits part ("ABC-12-3" → "ABC-12"), or none.
    static std::optional<QString> familyOf(const QString &code);
    // The drawn outline: each smooth node becomes a quadratic curve of level + 3 points.
    static QList<QPointF> curve(const QList<QPointF> &nodes, const QList<int> &levels);
    // The form entry of the outline on a photo of width × height; none below 3 points.
    static std::optional<Json> buildEntry(
        const QList<QPointF> &nodes, const QList<int> &levels, double width, double height);
    // Crossings of the closed outline with the row y: the smallest and largest, or none.
    static std::optional<std::pair<double, double>> scanX(const QList<QPointF> &points, double y);

    // Gestures in canvas pixels (the canvas calls them).
    void tapUp(QPointF canvasPoint);
    void longPress(QPointF canvasPoint);
    void panStart(QPointF canvasPoint);
    void panUpdate(QPointF canvasPoint);
    void panEnd();
    // Lays the photo into the canvas size.
    void layoutCanvas(QSize canvasSize);

    // The buttons' actions.
    QCoro::Task<void> save();
    QCoro::Task<void> reset();

Q_SIGNALS:
    // A save went through; the page closes with the result true.
    void savedAndClosed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class StelaFormCanvas;

    QCoro::Task<void> load();
    QCoro::Task<QImage> resolve(QString url);
    QCoro::Task<void> confirmLeave();
    std::optional<Json> entryFor(const QMap<QString, Json> &contours) const;
    void applyEntry(const std::optional<Json> &entry, double width, double height);
    void applyFallbackSquare(double width, double height);
    void snapshotBaseline();
    std::optional<int> nodeAt(QPointF photoPoint, double radius) const;
    QPointF toImg(QPointF canvasPoint) const;
    void showNotice(const QString &text, QWidget *host = nullptr);
    void refresh();
    bool shown() const;

    ProviderContainer &m_container;
    QString m_code;
    QString m_imageUrl;

    QImage m_image;
    QList<QPointF> m_nodes;
    QList<int> m_sm;
    int m_smooth = 4;
    std::optional<int> m_selected;
    std::optional<int> m_dragging;
    bool m_loaded = false;
    bool m_saving = false;
    bool m_resetting = false;
    std::optional<QString> m_error;
    QList<QPointF> m_baselineNodes;
    QList<int> m_baselineSm;
    bool m_confirmOpen = false;
    bool m_leaveConfirmed = false;
    bool m_closed = false;
    double m_scale = 1;
    double m_offsetX = 0;
    double m_offsetY = 0;

    QPushButton *m_resetButton;
    QPushButton *m_saveButton;
    QStackedWidget *m_body;
    QLabel *m_errorLabel;
    StelaFormCanvas *m_canvas;
    ThemedLabel *m_levelTitle;
    QSlider *m_slider;
    ThemedLabel *m_levelValue;
    ThemedLabel *m_count;
};

} // namespace lapidor
