#pragma once
// The video view: a black surface that plays one address at a time through a libVLC session.
// On X11 libVLC draws into a window of its own over the view; on any other Qt platform (Wayland,
// offscreen) the session decodes into memory and the surface shows the frames.

#include "frames/TVideoSurface.h"
#include "frames/TVideoWindow.h"
#include "frames/TVlcSession.h"
#include "frames/uMediaViews.h"

#include <memory>

class TVlcPlayerView final : public TVideoSurface, public IVideoView {
 public:
  using TRuntime = TVlcSession::TRuntime;

  explicit TVlcPlayerView(ILogSink& log, QWidget* parent = nullptr);
  TVlcPlayerView(ILogSink& log, TRuntime runtime, QWidget* parent = nullptr);

  TVlcSession& Session() { return FSession; }
  libvlc_media_player_t* Player() { return FSession.Player(); }
  libvlc_instance_t* Instance() { return FSession.Instance(); }
  // The window libVLC draws into on X11, else nullptr.
  TVideoWindow* VideoWindow() const { return FWindow.get(); }

  void SetVisible(bool visible) override { setVisible(visible); }
  bool IsVisible() const override { return !isHidden(); }

  void PlayMedia(const QString& address) override { FSession.PlayMedia(address); }
  void Pause() override { FSession.Pause(); }
  void Resume() override { FSession.Resume(); }
  void Stop() override { FSession.Stop(); }
  bool IsPlaying() const override { return FSession.IsPlaying(); }
  void SetAudioMute(bool mute) override { FSession.SetAudioMute(mute); }
  std::int64_t GetVideoLenInMs() const override { return FSession.GetVideoLenInMs(); }
  std::int64_t GetVideoPosInMs() const override { return FSession.GetVideoPosInMs(); }

 private:
  // Goes after the session: libVLC lets go of the window first.
  std::unique_ptr<TVideoWindow> FWindow;
  // Goes before the surface: its player stops decoding into the frames the surface shows.
  TVlcSession FSession;
};
