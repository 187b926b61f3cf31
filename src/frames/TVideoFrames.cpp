#include "frames/TVideoFrames.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kRowAlign = 64;  // whole cache lines per row, for the converter's stores

}  // namespace

// One output's buffers. Shared with the images that show them, so a buffer stays until the
// last image drawn from it is gone, even when a new output has replaced the set meanwhile.
struct TVideoFrames::TBufferSet {
  TBufferSet(QSize size, std::size_t stride) : Size(size), Stride(stride) {
    for (auto& buffer : Buffers)
      buffer.reset(
          static_cast<uchar*>(std::aligned_alloc(kRowAlign, Stride * static_cast<std::size_t>(size.height()))));
  }

  struct TFree {
    void operator()(uchar* p) const { std::free(p); }
  };

  const QSize Size;
  const std::size_t Stride;
  std::array<std::unique_ptr<uchar, TFree>, kBuffers> Buffers;
  // Images drawn from each buffer that are still alive; it is not written while above zero.
  std::array<std::atomic<int>, kBuffers> Held{};
};

void TVideoFrames::SetTargetSize(QSize size) {
  FTarget = std::uint64_t(std::max(size.width(), 0)) << 32 | std::uint32_t(std::max(size.height(), 0));
}

void TVideoFrames::FollowSurface() {
  if (SurfaceSize) SetTargetSize(SurfaceSize());
}

QSize TVideoFrames::TargetSize() const {
  const std::uint64_t target = FTarget;
  return {static_cast<int>(target >> 32), static_cast<int>(target & 0xffffffffu)};
}

void TVideoFrames::Attach(libvlc_media_player_t* player) {
  libvlc_video_set_callbacks(player, &Lock, nullptr, &Display, this);
  libvlc_video_set_format_callbacks(player, &Setup, &Cleanup);
}

QSize TVideoFrames::FittedSize(QSizeF shape, QSize target) {
  if (shape.isEmpty()) return {};
  if (target.isEmpty()) return shape.toSize();
  const QSizeF fitted = shape.scaled(QSizeF(target), Qt::KeepAspectRatio);
  // The side that fills the target is exact; the other is rounded, and never 0.
  return {std::clamp(static_cast<int>(std::lround(fitted.width())), 1, target.width()),
          std::clamp(static_cast<int>(std::lround(fitted.height())), 1, target.height())};
}

unsigned TVideoFrames::Setup(void** opaque, char* chroma, unsigned* width, unsigned* height, unsigned* pitches,
                             unsigned* lines) {
  auto& self = *static_cast<TVideoFrames*>(*opaque);
  // The decoded size may be taller than the picture (1088 lines for 1080): the shape says what
  // is seen, and libVLC scales the visible part to whatever size is asked here.
  QSizeF shape = self.SourceShape ? self.SourceShape() : QSizeF();
  if (shape.isEmpty()) shape = QSizeF(*width, *height);
  const QSize size = FittedSize(shape, self.TargetSize());
  if (size.isEmpty()) return 0;

  std::memcpy(chroma, "RV32", 4);
  const std::size_t stride = (static_cast<std::size_t>(size.width()) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
  *width = static_cast<unsigned>(size.width());
  *height = static_cast<unsigned>(size.height());
  pitches[0] = static_cast<unsigned>(stride);
  lines[0] = *height;
  auto set = std::make_shared<TBufferSet>(size, stride);
  const std::lock_guard<std::mutex> guard(self.FLock);
  self.FSet = std::move(set);
  self.FLatest = -1;
  return 1;
}

void TVideoFrames::Cleanup(void* opaque) {
  auto& self = *static_cast<TVideoFrames*>(opaque);
  {
    const std::lock_guard<std::mutex> guard(self.FLock);
    self.FSet.reset();
    self.FLatest = -1;
  }
  if (self.OnFrame) self.OnFrame();
}

void* TVideoFrames::Lock(void* opaque, void** planes) {
  auto& self = *static_cast<TVideoFrames*>(opaque);
  const std::lock_guard<std::mutex> guard(self.FLock);
  // Neither the latest picture nor one that is being drawn. Holds only ever go to the latest
  // one (under the lock), so a buffer found free here stays free until it is displayed. Only
  // images kept beyond their paint could hold two buffers at once; the last buffer is then
  // written while shown, which tears a picture but harms nothing.
  int free = 0;
  while (free < kBuffers - 1 && (free == self.FLatest || self.FSet->Held[free] > 0)) ++free;
  planes[0] = self.FSet->Buffers[free].get();
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(free));
}

void TVideoFrames::Display(void* opaque, void* picture) {
  auto& self = *static_cast<TVideoFrames*>(opaque);
  {
    const std::lock_guard<std::mutex> guard(self.FLock);
    self.FLatest = static_cast<int>(reinterpret_cast<std::intptr_t>(picture));
  }
  if (self.OnFrame) self.OnFrame();
}

QSize TVideoFrames::LatestSize() const {
  const std::lock_guard<std::mutex> guard(FLock);
  return FSet && FLatest >= 0 ? FSet->Size : QSize();
}

QImage TVideoFrames::Latest() const {
  struct THold {
    std::shared_ptr<TBufferSet> Set;
    int Index;
  };
  const std::lock_guard<std::mutex> guard(FLock);
  if (!FSet || FLatest < 0) return {};
  ++FSet->Held[FLatest];
  auto* hold = new THold{FSet, FLatest};
  // Read-only: a painter on the image gets a copy instead of writing into libVLC's buffer.
  return QImage(
      static_cast<const uchar*>(FSet->Buffers[FLatest].get()), FSet->Size.width(), FSet->Size.height(),
      static_cast<qsizetype>(FSet->Stride), QImage::Format_RGB32,
      [](void* info) {
        auto* hold = static_cast<THold*>(info);
        --hold->Set->Held[hold->Index];
        delete hold;
      },
      hold);
}
