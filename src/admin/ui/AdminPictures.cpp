/*
 * Draws the fixed pictures of the administration windows onto a transparent pixmap at any
 * requested size. Each picture is drawn in a 32-unit square, and Draw scales the painter so that
 * square fills the pixmap. The pixmap is also made at the screen's device pixel ratio, so the
 * strokes are rasterised at full resolution.
 */
#include "AdminPictures.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace AdminPictures {

namespace {

void DrawOperator(QPainter &p)
{
    // Drawn on a 32-unit square.
    p.setPen(QPen(QColor(40, 70, 120), 1.2));
    p.setBrush(QColor(90, 140, 210));
    QPainterPath body;
    body.moveTo(5, 30);
    body.cubicTo(5, 20, 11, 17, 16, 17);
    body.cubicTo(21, 17, 27, 20, 27, 30);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(245, 205, 160));
    p.drawEllipse(QRectF(10, 3, 12, 13));
}

void DrawBackup(QPainter &p)
{
    p.setPen(QPen(QColor(50, 70, 90), 1.2));
    // The disks are drawn from the bottom up (i = 2, 1, 0), with tops at 20, 12 and 4. Only the
    // top disk (i == 0) gets the brighter fill, and the arrow drawn afterwards lands on it.
    for (int i = 2; i >= 0; --i) {
        const double top = 4 + i * 8;
        p.setBrush(i == 0 ? QColor(120, 180, 230) : QColor(170, 200, 225));
        p.drawRect(QRectF(5, top, 22, 7));
        p.drawEllipse(QRectF(21, top + 2.5, 3, 2));
    }
    // The arrow into the stack.
    p.setPen(QPen(QColor(30, 130, 60), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16, 0.5), QPointF(16, 7));
}

void DrawWarning(QPainter &p)
{
    QPainterPath triangle;
    triangle.moveTo(16, 2);
    triangle.lineTo(30.5, 29);
    triangle.lineTo(1.5, 29);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(150, 90, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 200, 40));
    p.drawPath(triangle);
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 11), QPointF(16, 20));
    // With a 3-wide pen and a round cap, the point becomes the round dot under the bar.
    p.drawPoint(QPointF(16, 25));
}

} // namespace

QPixmap Draw(Kind kind, int size)
{
    // The pixmap gets real pixels for the ratio, while its logical size stays `size`. For size 64
    // at ratio 2, it holds 128×128 pixels but lays out as 64×64. Without a QGuiApplication the
    // ratio is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap picture(QSize(size, size) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // This maps the 32-unit drawing onto `size` logical pixels: 64 / 32 = 2, so the unit point
    // (16, 2) lands at (32, 4).
    painter.scale(size / 32.0, size / 32.0);
    switch (kind) {
    case Operator:
        DrawOperator(painter);
        break;
    case Backup:
        DrawBackup(painter);
        break;
    case Warning:
        DrawWarning(painter);
        break;
    }
    return picture;
}

} // namespace AdminPictures
