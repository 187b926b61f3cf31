#pragma once
// The widget that shows a video's frames: black, with the latest picture centred at the size
// libVLC decoded it for, drawn 1:1 at whole pixels. Only the picture's area is repainted per
// frame, and never more than one repaint is queued however fast frames come.
//
// It serves where libVLC cannot draw into a window of its own: without X11 (Wayland, offscreen)
// a window id makes libVLC fall back to text-art output on stdout (and crash).

#include "frames/TVideoFrames.h"

#include <QWidget>

#include <atomic>

class TVideoSurface : public QWidget {
 public:
  explicit TVideoSurface(QWidget* parent = nullptr);

  // The frames to show; their target size follows the surface's. Until then it is black.
  void ShowFrames(TVideoFrames& frames);
  // The surface's size in device pixels: what the frames are decoded to fit.
  QSize DeviceSize() const;

  // Where a picture of this size goes in a surface of that size: centred at whole pixels, 1:1
  // when it fits, else scaled down keeping its shape.
  static QRect PictureRect(QSize picture, QSize surface);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Where a frame of this size (device pixels) is drawn in the surface now.
  QRect ShownRect(QSize frame) const;
  // Learns the picture's real shape for a new frame size. When libVLC could not tell it as its
  // output started (a transport stream's tracks are published later), the frames were decoded
  // in the buffer's shape, which can hold the picture stretched (240 lines into 258): they are
  // then drawn in the real shape, scaled.
  void LearnShape(QSize frame);
  // On libVLC's video thread.
  void QueueRepaint();
  // On the GUI thread, once per queued repaint.
  void FrameArrived();

  TVideoFrames* FFrames = nullptr;
  std::atomic<bool> FRepaintQueued{false};
  QRect FPictureRect;  // where the last picture was drawn, in widget coordinates
  QSize FShapeFor;     // the frame size FShape was learned for
  QSizeF FShape;       // the picture's shape when the frames are not in it, else empty
};
