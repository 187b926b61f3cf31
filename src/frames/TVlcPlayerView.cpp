#include "frames/TVlcPlayerView.h"

TVlcPlayerView::TVlcPlayerView(ILogSink& log, QWidget* parent) : TVlcPlayerView(log, TRuntime{}, parent) {}

TVlcPlayerView::TVlcPlayerView(ILogSink& log, TRuntime runtime, QWidget* parent)
    : TVideoSurface(parent), FSession(log, std::move(runtime), Events) {
  ShowFrames(FSession.Frames());
}
