#pragma once

#include "values/print_side.h"

#include <QImage>
#include <QMarginsF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

namespace corvalen {

class AppModel;

// One side of the shown print: the scan on its sheet of paper, turned by the side's rotation. The
// view only takes the pointer (hover, hand cursor, click on the paper, tooltip, accessibility); the
// table it lies on paints it through `paint`, because the paper's shadow reaches past the view and the
// lifted copy moves between the slot and the whole table.
class PrintView : public QWidget {
    Q_OBJECT
public:
    PrintView(AppModel& model, PrintSide side, bool lifted, QWidget* parent = nullptr);

    void setSide(PrintSide side);
    PrintSide side() const { return m_side; }
    void setFile(const QString& file);
    QString file() const { return m_file; }
    // Clicking does something (lifts the side, or puts the lifted one down).
    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }
    // What a click on the paper does, for assistive technology's press.
    void press();
    // The words on the pale sheet drawn in place of a scan that cannot be read.
    QString missingText() const;
    bool isHovering() const { return m_hovering; }
    // The scale the paper is drawn at: 1.01 while a liftable slot is hovered, else 1 (animated).
    double scale() const;

    // Room kept free around the paper inside a frame for its shadow, which no widget can paint
    // beyond its own edge.
    static constexpr QMarginsF shadowRoom{16, 10, 16, 20};

    // The paper's rectangle on screen for the view laid out in `frame` (after the turn, before the
    // hover scale).
    QRectF paperRect(const QRectF& frame) const;
    // Draws the shadow, paper and scan into `frame` of the painter's coordinates. `lift` blends the
    // shadow towards the lifted one; `moving` allows an inexact, cheaper scaling of the scan while the
    // frame changes every step.
    void paint(QPainter& painter, const QRectF& frame, double lift, bool moving);

Q_SIGNALS:
    void tapped();
    // Something the table paints changed (hover, the file, the preview).
    void appearanceChanged();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Shadow {
        double opacity;
        double radius;
        double offset;
    };

    bool onPaper(QPointF position) const;
    void setHovering(bool hovering);
    void refreshPointer();
    void refreshTexts();
    Shadow shadow(double lift) const;
    // The preview shrunk to `pixels` (exact when `moving` is false or nothing nearer is cached).
    const QImage& scaledPreview(const QImage& preview, QSize pixels, bool moving);
    void paintMissing(QPainter& painter, const QRectF& frame, int turn);

    AppModel& m_model;
    PrintSide m_side;
    bool m_lifted;
    QString m_file;
    bool m_tappable = false;
    bool m_hovering = false;
    bool m_pressed = false;
    QVariantAnimation m_hover;
    // The size of the preview last painted; none while the file gave none.
    QSize m_previewSize;
    qint64 m_scaledFrom = 0;
    QImage m_scaled;
};

} // namespace corvalen
