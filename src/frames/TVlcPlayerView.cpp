#include "frames/TVlcPlayerView.h"

#include <QGuiApplication>

TVlcPlayerView::TVlcPlayerView(ILogSink& log, QWidget* parent) : TVlcPlayerView(log, TRuntime{}, parent) {}

TVlcPlayerView::TVlcPlayerView(ILogSink& log, TRuntime runtime, QWidget* parent)
    : TVideoSurface(parent), FSession(log, std::move(runtime), Events) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    FWindow.Window = new TVideoWindow(*this);
    FSession.DrawInto(FWindow.Window->XWindow());
  } else {
    ShowFrames(FSession.Frames());
  }
}
