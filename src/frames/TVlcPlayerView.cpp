#include "frames/TVlcPlayerView.h"

TVlcPlayerView::TVlcPlayerView(ILogSink& log, QWidget* parent) : TVlcPlayerView(log, TRuntime{}, parent) {}

TVlcPlayerView::TVlcPlayerView(ILogSink& log, TRuntime runtime, QWidget* parent)
    : TVideoSurface(parent), FSession(log, std::move(runtime), Events) {
  ShowFrames(FSession.Frames());
}

void TVlcPlayerView::PlayMedia(const QString& address) {
  // A hidden surface learns of its size only when shown: the video is decoded for the size it has now.
  FSession.Frames().SetTargetSize(DeviceSize());
  FSession.PlayMedia(address);
}
