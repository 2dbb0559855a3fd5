/*
 * Paints the program's icon into a transparent square image of any requested side, back to front:
 * tile, drum shell, head, then sticks.
 */
#include "frontends/qt/app_icon.h"

#include <QPainter>
#include <QPainterPath>

QImage DrawAppIcon(int nSize)
{
    QImage image(nSize, nSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are on a 256-unit grid; at nSize 16 the factor is 0.0625, so the
    // 240-unit tile is 15 pixels wide.
    painter.scale(nSize / 256.0, nSize / 256.0);

    const QColor green(67, 87, 60);
    const QColor skin(232, 228, 216);
    const QColor shell(201, 194, 174);
    painter.setPen(Qt::NoPen);
    painter.setBrush(green);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 40, 40);

    // The drum's shell, then its head.
    QPainterPath body;
    body.moveTo(42, 112);
    body.lineTo(42, 160);
    // Sweeps from (42, 160) through the bottom to (214, 160).
    body.arcTo(QRectF(42, 116, 172, 88), 180, 180);
    body.lineTo(214, 112);
    body.closeSubpath();
    painter.setBrush(shell);
    painter.drawPath(body);
    painter.setBrush(skin);
    painter.drawEllipse(QRectF(42, 68, 172, 88));

    // Two sticks on the head.
    painter.setPen(QPen(QColor(242, 179, 61), 12, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(66, 30), QPointF(116, 100));
    painter.drawLine(QPointF(190, 30), QPointF(140, 100));
    return image;
}
