#include "frames/TVideoSurface.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <cmath>

TVideoSurface::TVideoSurface(QWidget* parent) : QWidget(parent) {
  setWindowFlag(Qt::FramelessWindowHint);
  // Every pixel is painted here, the bars too: no background fill under each picture.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TVideoSurface::ShowFrames(TVideoFrames& frames) {
  FFrames = &frames;
  FFrames->SurfaceSize = [this] { return DeviceSize(); };
  FFrames->OnFrame = [this] { QueueRepaint(); };
  FFrames->FollowSurface();
}

QSize TVideoSurface::DeviceSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

namespace {

// A picture of this size centred at whole pixels.
QRect Centred(QSize shown, QSize surface) {
  return {QPoint((surface.width() - shown.width()) / 2, (surface.height() - shown.height()) / 2), shown};
}

}  // namespace

QRect TVideoSurface::PictureRect(QSize picture, QSize surface) {
  if (picture.isEmpty() || surface.isEmpty()) return {};
  const bool fits = picture.width() <= surface.width() && picture.height() <= surface.height();
  return Centred(fits ? picture : picture.scaled(surface, Qt::KeepAspectRatio), surface);
}

QRect TVideoSurface::ShownRect(QSize frame) const {
  if (!FShape.isEmpty() && frame == FShapeFor)
    return Centred(FShape.scaled(QSizeF(size()), Qt::KeepAspectRatio).toSize(), size());
  return PictureRect((QSizeF(frame) / devicePixelRatioF()).toSize(), size());
}

void TVideoSurface::LearnShape(QSize frame) {
  if (frame.isEmpty() || frame == FShapeFor || FFrames == nullptr || !FFrames->SourceShape) return;
  const QSizeF shape = FFrames->SourceShape();
  if (shape.isEmpty()) return;  // not known yet: asked again with the next frame
  FShapeFor = frame;
  const double aspect = shape.width() / shape.height();
  const double decoded = double(frame.width()) / frame.height();
  FShape = std::abs(decoded - aspect) > aspect * 0.01 ? shape : QSizeF();
}

void TVideoSurface::QueueRepaint() {
  // Queued to this widget: when it is destroyed, Qt drops what was still queued for it.
  if (!FRepaintQueued.exchange(true))
    QMetaObject::invokeMethod(
        this, [this] { FrameArrived(); }, Qt::QueuedConnection);
}

void TVideoSurface::FrameArrived() {
  FRepaintQueued = false;
  // The same place as last time: only the picture changes. Anything else repaints the bars too.
  const QSize frame = FFrames != nullptr ? FFrames->LatestSize() : QSize();
  LearnShape(frame);
  const QRect rect = ShownRect(frame);
  if (!FPictureRect.isEmpty() && rect == FPictureRect)
    update(rect);
  else
    update();
}

void TVideoSurface::resizeEvent(QResizeEvent* event) {
  if (FFrames != nullptr) FFrames->FollowSurface();
  QWidget::resizeEvent(event);
}

void TVideoSurface::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage frame = FFrames != nullptr ? FFrames->Latest() : QImage();
  const qreal ratio = devicePixelRatioF();
  FPictureRect = ShownRect(frame.size());
  // The bars, or all of it without a picture.
  for (const QRect& part : event->region() - FPictureRect) painter.fillRect(part, Qt::black);
  if (FPictureRect.isEmpty()) return;
  if (ratio == 1.0 && FPictureRect.size() == frame.size()) {
    painter.drawImage(FPictureRect.topLeft(), frame);
    return;
  }
  // Decoded for another size (the surface changed size since this video's output started), or
  // a screen with scaled pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(FPictureRect, frame);
}
