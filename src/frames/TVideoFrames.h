#pragma once
// The pictures libVLC decodes into memory, handed to whoever shows them without a copy.
//
// libVLC's video output converts and scales each picture straight into one of three buffers
// (RGB32, at the size it will be shown); the newest finished one is "latest". The GUI thread
// holds the latest one while it draws it, so libVLC always has a third buffer to write into:
// no buffer is written while it is read, none is allocated per picture, and libVLC never waits
// for the GUI thread.

#include <vlc/vlc.h>
#include <QImage>
#include <QSize>
#include <QSizeF>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TVideoFrames final {
 public:
  static constexpr int kBuffers = 3;

  TVideoFrames() = default;
  TVideoFrames(const TVideoFrames&) = delete;
  TVideoFrames& operator=(const TVideoFrames&) = delete;

  // The size (in device pixels) the pictures are to be shown at; the next video output that
  // starts scales to fit it. Empty: the picture's own size.
  void SetTargetSize(QSize size);
  QSize TargetSize() const;
  // The showing surface's size, asked on the GUI thread by FollowSurface.
  std::function<QSize()> SurfaceSize;
  // Takes the surface's size as the target: on every resize and before every playback starts, as
  // a hidden widget learns of its new size only once it is shown.
  void FollowSurface();

  // The picture's shape as it should be seen (pixel aspect applied), asked on libVLC's video
  // thread when its output starts; empty when unknown, and then the decoded size counts.
  std::function<QSizeF()> SourceShape;
  // Raised on libVLC's video thread after each new picture, and after the output ended.
  std::function<void()> OnFrame;

  // Makes the player decode into these frames.
  void Attach(libvlc_media_player_t* player);

  // The latest picture, held (never written) until the returned image and all its copies are
  // gone; a null image when there is none.
  QImage Latest() const;
  // The latest picture's size, without holding it; empty when there is none.
  QSize LatestSize() const;

  // The size a picture of this shape is decoded at to fit the target: the whole target's width
  // or height, the other side by the shape, in whole pixels; the shape's own size, rounded,
  // without a target.
  static QSize FittedSize(QSizeF shape, QSize target);

  // libVLC's callbacks, public for the tests.
  static unsigned Setup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                        unsigned* lines);
  static void Cleanup(void* opaque);
  static void* Lock(void* opaque, void** planes);
  static void Display(void* opaque, void* picture);

 private:
  struct TBufferSet;

  mutable std::mutex FLock;
  std::shared_ptr<TBufferSet> FSet;       // guarded by FLock; replaced when an output starts
  int FLatest = -1;                       // guarded by FLock: index into FSet, -1 for none
  std::atomic<std::uint64_t> FTarget{0};  // width << 32 | height: read whole, never torn
};
