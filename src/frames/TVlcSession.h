#pragma once
// One libVLC player and what it plays: the instance and player (made on first use), the media,
// an RTSP session's source, the engine's events, and where the pictures go: into an X11 window
// that libVLC draws itself, or into memory as frames that a surface shows.

#include "frames/TVideoFrames.h"
#include "frames/uMediaViews.h"
#include "platform/uAudioOutput.h"
#include "platform/uLogSink.h"

#include <vlc/vlc.h>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TRtspMedia;
class TVlcMediaList;

class TVlcSession final {
 public:
  // How the session reaches libVLC: replaceable so that an old or failing libVLC can be presented.
  struct TRuntime {
    std::function<const char*()> Version = libvlc_get_version;
    std::function<libvlc_instance_t*(int argc, const char* const* argv)> New = libvlc_new;
    std::function<bool()> HasAudioOutput = [] { return ::HasAudioOutput(); };
  };

  // Events are raised through events, later, on the GUI thread.
  TVlcSession(ILogSink& log, TRuntime runtime, TVideoEvents& events);
  ~TVlcSession();
  TVlcSession(const TVlcSession&) = delete;
  TVlcSession& operator=(const TVlcSession&) = delete;

  // Created on first use and kept until the session goes; nullptr when libVLC is unusable.
  libvlc_media_player_t* Player();
  libvlc_instance_t* Instance();
  TVideoFrames& Frames() { return FFrames; }
  // libVLC draws the pictures into this X11 window instead of decoding them into the frames.
  // Given before the player is first used.
  void DrawInto(std::uint32_t xwindow) { FXWindow = xwindow; }

  void PlayMedia(const QString& address);
  void Pause();
  void Resume();
  void Stop();
  bool IsPlaying() const;
  // What the player is doing, for the IT staff's status query: libVLC's state ("playing",
  // "paused", ...; "none" without a player), the address of its media and the pictures shown
  // and lost since that media started.
  struct TPlaybackStats {
    QString State = QStringLiteral("none");
    QString Address;
    std::int64_t FramesShown = 0;
    std::int64_t FramesDropped = 0;
  };
  TPlaybackStats Stats() const;
  void SetAudioMute(bool mute);
  std::int64_t GetVideoLenInMs() const;
  std::int64_t GetVideoPosInMs() const;

  // A play list playing through this player: stopped before the player goes.
  void Bind(TVlcMediaList& list);
  void Unbind(TVlcMediaList& list);
  // Starts something else on the player (a play list's item): play returns whether it started.
  // What plays now is let go first, without an event for its end.
  bool PlayOther(const std::function<bool()>& play);

  // libVLC's start-up arguments for a libVLC version text such as "3.0.20 Vetinari"; empty when
  // that version is too old to use.
  // Without an audio output the silent one is named, so playback does not retry opening a sound
  // device for every audio block.
  // With an own window, libVLC's OpenGL outputs are left out: without a GPU they compose each
  // frame through software OpenGL at several times the cost of its plain X11 output.
  static std::vector<std::string> InstanceArguments(const char* version, bool audioOutput = true,
                                                    bool ownWindow = false);
  // The media options for an address: caching by its scheme, then the deinterlace options.
  static QStringList MediaOptions(const QString& address);
  // Why Debian's libVLC cannot play an address it is given, for the log; empty when nothing is
  // known against it.
  static QString KnownUnplayable(const QString& address);
  // The options every media gets, play list items too.
  static QStringList DeinterlaceOptions();
  // Media for an address: an existing local file by its path, anything else as a location.
  static libvlc_media_t* NewMedia(libvlc_instance_t* instance, const QString& address);

 private:
  bool EnsurePlayer();
  // Lets libVLC's input thread out of an RTSP session's wait, so the player can stop or change
  // media at once; the source stays until the player has another media. Until LetGoDone, the
  // end that the abort makes libVLC report is no event: nobody lost a camera.
  void AbortRtsp();
  void LetGoDone() { FLettingGo = false; }
  std::unique_ptr<TRtspMedia> NewRtspMedia(const QString& address, bool tcpFirst);
  void WaitWhilePlaying();
  void ReleasePlayer();
  void Post(std::function<void()> call);
  // Queues raising one of the events with its arguments.
  template <typename... A>
  void PostEvent(void (TVideoEvents::*event)(A...), A... args);
  // The picture's visible size with its pixel shape applied, as the media's tracks say; empty
  // before they are known. Any thread.
  QSizeF DisplayShape() const;

  static void OnVlcEvent(const libvlc_event_t* event, void* data);

  ILogSink& FLog;
  TRuntime FRuntime;
  TVideoEvents& FEvents;
  enum class TState { NotTried, Ready, Unusable } FState = TState::NotTried;
  libvlc_instance_t* FInstance = nullptr;
  libvlc_media_player_t* FPlayer = nullptr;
  TVideoFrames FFrames;
  std::uint32_t FXWindow = 0;           // the X11 window libVLC draws into, or 0 for the frames
  std::unique_ptr<TRtspMedia> FRtsp;    // the source of the player's media when it is RTSP
  std::atomic<bool> FLettingGo{false};  // AbortRtsp until the old input is gone
  std::vector<TVlcMediaList*> FLists;   // lists playing through our player, stopped before it goes
  // Queued calls from libVLC's threads go through this object: when the session is destroyed it
  // goes too, and Qt drops whatever was still queued for it.
  QObject FRelay;
};
