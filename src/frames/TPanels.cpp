#include "frames/TPanels.h"

#include <QPainter>

TPanel::TPanel(QWidget* parent) : QWidget(parent) {}

TErrorPanel::TErrorPanel(const QString& picture, QWidget* parent) : TPanel(parent), FPicture(picture) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TErrorPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (FPicture.isNull()) return;
  // The whole picture, as large as the panel allows, centred on white: never cropped or skewed.
  const QSize size = FPicture.size().scaled(this->size(), Qt::KeepAspectRatio);
  const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(target, FPicture);
}
