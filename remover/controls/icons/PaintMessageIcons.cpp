// Draws the message box's four 32 x 32 icons into PNG files at build time, so the pictures ship as resources
// without binary files in the source tree. Usage: paint_msgbox_icons OUTPUT_FOLDER

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <cstdio>
#include <functional>

namespace {

// The paint functions below use absolute coordinates laid out for a 32-unit square, so changing
// this number alone would crop the drawings or leave a margin instead of scaling them.
constexpr int kSize = 32;

QImage Canvas() {
  QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels; without the fill, the area around a badge or the
  // triangle would show garbage.
  image.fill(Qt::transparent);
  return image;
}

// A round badge with a soft highlight at the top left, in the given colour.
void PaintBadge(QPainter& painter, const QColor& colour) {
  // The far rim lies about 23.1 from this off-centre focus (8.6 to the circle's centre plus its
  // radius 14.5), so the darkest shade is reached just inside the lower right edge.
  QRadialGradient fill(QPointF(11, 9), 22);
  fill.setColorAt(0.0, colour.lighter(150));
  fill.setColorAt(1.0, colour.darker(115));
  painter.setPen(QPen(colour.darker(160), 1.2));
  painter.setBrush(fill);
  // With half the 1.2 pen outside it, the circle spans 0.9 to 31.1 and is not clipped.
  painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
}

void PaintCritical(QPainter& painter) {
  PaintBadge(painter, QColor(206, 38, 38));
  QPen cross(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(cross);
  painter.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
  painter.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
}

void PaintQuestion(QPainter& painter) {
  PaintBadge(painter, QColor(46, 104, 196));
  QPainterPath hook;
  hook.moveTo(11.2, 12.4);
  hook.cubicTo(11.2, 7.6, 20.8, 7.6, 20.8, 12.4);
  hook.cubicTo(20.8, 15.6, 16.0, 15.8, 16.0, 19.4);
  painter.setPen(QPen(Qt::white, 3.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The badge leaves its gradient brush set, and drawPath would fill the open hook with it.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(hook);
  // An outline in the 3.4 pen would widen the 4.2 dot to 7.6.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(16.0, 24.2), 2.1, 2.1);
}

void PaintExclamation(QPainter& painter) {
  QPainterPath triangle;
  triangle.moveTo(16, 2.5);
  triangle.lineTo(30, 28.5);
  triangle.lineTo(2, 28.5);
  triangle.closeSubpath();
  QLinearGradient fill(QPointF(16, 2), QPointF(16, 29));
  fill.setColorAt(0.0, QColor(255, 222, 89));
  fill.setColorAt(1.0, QColor(234, 170, 20));
  painter.setPen(QPen(QColor(150, 100, 10), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(fill);
  painter.drawPath(triangle);
  painter.setPen(QPen(QColor(40, 32, 20), 3.4, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(16, 11), QPointF(16, 19.5));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(40, 32, 20));
  painter.drawEllipse(QPointF(16, 24.3), 2.0, 2.0);
}

void PaintInformation(QPainter& painter) {
  PaintBadge(painter, QColor(30, 140, 160));
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(16, 9.6), 2.3, 2.3);
  painter.setPen(QPen(Qt::white, 3.6, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(16, 14.6), QPointF(16, 23.6));
  // This bar covers 23.3 to 25.5 in height, which hides the stem's round cap ending at 25.4.
  painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(12.6, 24.4), QPointF(19.4, 24.4));
}

bool Save(const QString& folder, const char* name, const std::function<void(QPainter&)>& paint) {
  QImage image = Canvas();
  {
    // The inner scope ends the painter before the image is saved.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
  }
  const QString path = folder + QLatin1Char('/') + QLatin1String(name);
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "paint_msgbox_icons: cannot write %s\n", path.toLocal8Bit().constData());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: paint_msgbox_icons OUTPUT_FOLDER\n");
    return 64;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // The chain stops at the first file that cannot be written; the icons before it stay in the
  // folder and the status is 1.
  const bool written = Save(folder, "critical.png", PaintCritical) && Save(folder, "question.png", PaintQuestion) &&
                       Save(folder, "exclamation.png", PaintExclamation) &&
                       Save(folder, "information.png", PaintInformation);
  return written ? 0 : 1;
}
