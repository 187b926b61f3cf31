/*
 * Chooses where the pictures go: on X11 a video window that libVLC draws into; on other platforms,
 * or when no X window was made, the surface shows the session's decoded frames.
 */
#include "frames/TVlcPlayerView.h"

#include <QGuiApplication>

TVlcPlayerView::TVlcPlayerView(ILogSink& log, QWidget* parent) : TVlcPlayerView(log, TRuntime{}, parent) {}

TVlcPlayerView::TVlcPlayerView(ILogSink& log, TRuntime runtime, QWidget* parent)
    : TVideoSurface(parent), FSession(log, std::move(runtime), Events) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) FWindow = std::make_unique<TVideoWindow>(*this);
  if (FWindow && FWindow->XWindow() != 0) {
    FSession.DrawInto(FWindow->XWindow());
  } else {
    FWindow.reset();
    ShowFrames(FSession.Frames());
  }
}
