#include "frames/TVlcSession.h"

#include "core/uLog.h"
#include "frames/TRtspMedia.h"
#include "frames/TVlcMediaList.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <array>
#include <iterator>

namespace {

constexpr int kStopWaitMs = 5000;
constexpr int kStopPollMs = 10;

using TVersion = std::array<int, 3>;

// The leading "major.minor.patch" of a version text; missing parts count as 0, no number at
// all as 0.0.0.
TVersion ParseVersion(const char* text) {
  TVersion version{0, 0, 0};
  if (text == nullptr) return version;
  static const QRegularExpression leading(QStringLiteral(R"(^\s*(\d+)(?:\.(\d+))?(?:\.(\d+))?)"));
  const QRegularExpressionMatch match = leading.match(QString::fromUtf8(text));
  for (int i = 0; i < 3 && match.hasMatch(); ++i) version[i] = match.captured(i + 1).toInt();
  return version;
}

constexpr TVersion kOldest{1, 0, 0};

constexpr std::array kEvents{libvlc_MediaPlayerEndReached, libvlc_MediaPlayerEncounteredError,
                             libvlc_MediaPlayerTimeChanged, libvlc_MediaPlayerLengthChanged};

}  // namespace

TVlcSession::TVlcSession(ILogSink& log, TRuntime runtime, TVideoEvents& events)
    : FLog(log), FRuntime(std::move(runtime)), FEvents(events) {
  FFrames.SourceShape = [this] { return DisplayShape(); };
}

TVlcSession::~TVlcSession() {
  for (TVlcMediaList* list : FLists) list->Unbind();
  FLists.clear();
  ReleasePlayer();
}

std::vector<std::string> TVlcSession::InstanceArguments(const char* versionText, bool audioOutput, bool ownWindow) {
  const TVersion version = ParseVersion(versionText);
  if (version < kOldest) return {};
  std::vector<std::string> args{"--ignore-config",
                                "--no-one-instance",
                                "--intf=dummy",
                                "--quiet",
                                "--drop-late-frames",
                                "--network-caching=2000",
                                "--spu",
                                "--osd",
                                "--no-video-on-top",
                                "--no-overlay",
                                "--no-snapshot-preview"};
  if (version < TVersion{2, 1, 0}) args.emplace_back("--no-video-title-show");
  if (version >= TVersion{2, 0, 0}) args.emplace_back("--sub-source=marq");
  if (version >= TVersion{1, 1, 0}) args.emplace_back("--sub-filter=logo:marq");
  if (!audioOutput) args.emplace_back("--aout=adummy");
  // A window given to the player resets its output choice to "any", so only these options can
  // steer it: XVideo where the display has it (scaling in hardware), else plain X11.
  if (ownWindow) args.insert(args.end(), {"--gl=none", "--gles2=none"});
  return args;
}

QStringList TVlcSession::MediaOptions(const QString& address) {
  const qsizetype end = address.indexOf(QLatin1String("://"));
  const QString scheme = end < 0 ? QString() : address.left(end).trimmed().toLower();
  QStringList options;
  if (scheme == QLatin1String("http"))
    options << QStringLiteral(":http-caching=500");
  else
    options << QStringLiteral(":network-caching=2000") << QStringLiteral(":rtsp-tcp");
  return options + DeinterlaceOptions();
}

QString TVlcSession::KnownUnplayable(const QString& address) {
  const QString trimmed = address.trimmed();
  // libVLC takes everything from a "#" on as the address's extras, so an SRT stream id of the
  // "#!::" access control form never reaches the server.
  if (trimmed.startsWith(QLatin1String("srt://"), Qt::CaseInsensitive) && trimmed.contains(u'#'))
    return QStringLiteral("SRT 直播地址的 streamid 含“#”（#!:: 格式），本机的 libVLC 无法播放，请改用不含“#”的地址：");
  return {};
}

QStringList TVlcSession::DeinterlaceOptions() {
  return {QStringLiteral(":deinterlace=0"), QStringLiteral(":deinterlace-mode=discard")};
}

libvlc_media_t* TVlcSession::NewMedia(libvlc_instance_t* instance, const QString& address) {
  // An address without a scheme is a path even when no such file exists: handed to libVLC as a
  // location it makes the player crash on its next stop; as a path it is an error event.
  if (QFileInfo(address).isFile() || !address.contains(QStringLiteral("://")))
    return libvlc_media_new_path(instance, QFile::encodeName(address).constData());
  return libvlc_media_new_location(instance, address.toUtf8().constData());
}

bool TVlcSession::EnsurePlayer() {
  if (FState != TState::NotTried) return FState == TState::Ready;
  FState = TState::Unusable;

  const char* versionText = FRuntime.Version ? FRuntime.Version() : nullptr;
  const bool audioOutput = !FRuntime.HasAudioOutput || FRuntime.HasAudioOutput();
  const std::vector<std::string> args = InstanceArguments(versionText, audioOutput, FXWindow != 0);
  if (args.empty()) {
    FLog.LogError(QStringLiteral("libVLC %1 is too old (1.0.0 or later is needed): no video will play")
                      .arg(QString::fromUtf8(versionText ? versionText : "(unknown)")));
    return false;
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  FInstance = FRuntime.New ? FRuntime.New(static_cast<int>(argv.size()), argv.data()) : nullptr;
  if (FInstance == nullptr) {
    FLog.LogError(QStringLiteral("libVLC could not be started (libvlc_new failed): no video will play"));
    return false;
  }
  FPlayer = libvlc_media_player_new(FInstance);
  if (FPlayer == nullptr) {
    libvlc_release(FInstance);
    FInstance = nullptr;
    FLog.LogError(QStringLiteral("libVLC could not create a media player: no video will play"));
    return false;
  }
  if (!audioOutput) FLog.LogHint(QStringLiteral("没有声卡，也没有声音服务：视频播放时不出声"));

  // On X11 only one client can take the clicks and keys of a window: in a window of ours they
  // stay Qt's, so a press on the video activates the terminal as a press anywhere else does.
  libvlc_video_set_mouse_input(FPlayer, FXWindow == 0);
  libvlc_video_set_key_input(FPlayer, FXWindow == 0);
  if (ParseVersion(versionText) >= TVersion{2, 1, 0})
    libvlc_media_player_set_video_title_display(FPlayer, libvlc_position_disable, 0);
  libvlc_event_manager_t* events = libvlc_media_player_event_manager(FPlayer);
  for (const libvlc_event_e type : kEvents) libvlc_event_attach(events, type, &OnVlcEvent, this);

  if (FXWindow != 0)
    libvlc_media_player_set_xwindow(FPlayer, FXWindow);
  else
    FFrames.Attach(FPlayer);
  FState = TState::Ready;
  return true;
}

void TVlcSession::ReleasePlayer() {
  if (FPlayer == nullptr) return;
  // No event may start on libVLC's threads once this returns (detaching waits for a running
  // callback), and nothing queued before it is delivered: the relay goes with the session.
  libvlc_event_manager_t* events = libvlc_media_player_event_manager(FPlayer);
  for (const libvlc_event_e type : kEvents) libvlc_event_detach(events, type, &OnVlcEvent, this);
  Stop();
  libvlc_media_player_release(FPlayer);
  FPlayer = nullptr;
  libvlc_release(FInstance);
  FInstance = nullptr;
}

libvlc_media_player_t* TVlcSession::Player() {
  EnsurePlayer();
  return FPlayer;
}

libvlc_instance_t* TVlcSession::Instance() {
  EnsurePlayer();
  return FInstance;
}

void TVlcSession::PlayMedia(const QString& address) {
  if (!EnsurePlayer()) return;
  FFrames.FollowSurface();
  if (IsPlaying()) Stop();
  if (const QString why = KnownUnplayable(address); !why.isEmpty()) FLog.LogError(why + WithoutPasswords(address));
  // Setting the new media joins the old input, which may be waiting inside an RTSP session.
  AbortRtsp();
  const QStringList options = MediaOptions(address);
  std::unique_ptr<TRtspMedia> rtsp = TRtspClient::IsRtspAddress(address)
                                         ? NewRtspMedia(address, options.contains(QStringLiteral(":rtsp-tcp")))
                                         : nullptr;
  libvlc_media_t* media = rtsp ? rtsp->NewMedia(FInstance) : NewMedia(FInstance, address);
  if (media == nullptr) {
    FLog.LogError(QStringLiteral("libVLC cannot open the address %1").arg(WithoutPasswords(address)));
    libvlc_media_player_stop(FPlayer);  // an aborted session must not end later as if lost
    LetGoDone();
    return;
  }
  for (const QString& option : options) libvlc_media_add_option(media, option.toUtf8().constData());
  libvlc_media_player_set_media(FPlayer, media);
  libvlc_media_release(media);
  // The old input is gone: its source may go too.
  LetGoDone();
  FRtsp = std::move(rtsp);
  libvlc_media_player_play(FPlayer);
}

std::unique_ptr<TRtspMedia> TVlcSession::NewRtspMedia(const QString& address, bool tcpFirst) {
  // The session reports on libVLC's input thread; the log is written on ours.
  return std::make_unique<TRtspMedia>(address, tcpFirst, [this](bool error, const QString& text) {
    Post([this, error, text] { error ? FLog.LogError(text) : FLog.LogHint(text); });
  });
}

void TVlcSession::AbortRtsp() {
  if (!FRtsp || FRtsp->Aborted()) return;
  FLettingGo = true;
  FRtsp->Abort();
}

void TVlcSession::Bind(TVlcMediaList& list) { FLists.push_back(&list); }

void TVlcSession::Unbind(TVlcMediaList& list) { std::erase(FLists, &list); }

bool TVlcSession::PlayOther(const std::function<bool()>& play) {
  FFrames.FollowSurface();
  AbortRtsp();
  const bool played = play();
  LetGoDone();
  return played;
}

void TVlcSession::Pause() {
  if (FPlayer == nullptr || libvlc_media_player_get_state(FPlayer) != libvlc_Playing) return;
  // libVLC cannot pause a live source: it would end the input and report the end of the
  // stream, which the live frame takes for a lost camera. An RTSP session is stopped quietly.
  if (FRtsp && !FRtsp->Aborted()) {
    Stop();
    return;
  }
  libvlc_media_player_set_pause(FPlayer, 1);
}

void TVlcSession::Resume() {
  if (FPlayer != nullptr && libvlc_media_player_get_state(FPlayer) == libvlc_Paused)
    libvlc_media_player_set_pause(FPlayer, 0);
}

void TVlcSession::Stop() {
  if (FPlayer == nullptr) return;
  AbortRtsp();
  libvlc_media_player_stop(FPlayer);
  LetGoDone();
  WaitWhilePlaying();
}

void TVlcSession::WaitWhilePlaying() {
  const QDeadlineTimer deadline(kStopWaitMs);
  while (IsPlaying()) {
    if (deadline.hasExpired()) {
      FLog.LogHint(QStringLiteral("libVLC did not stop playing within %1 s; going on").arg(kStopWaitMs / 1000));
      return;
    }
    QThread::msleep(kStopPollMs);
  }
}

bool TVlcSession::IsPlaying() const {
  return FPlayer != nullptr && libvlc_media_player_get_state(FPlayer) == libvlc_Playing;
}

TVlcSession::TPlaybackStats TVlcSession::Stats() const {
  TPlaybackStats stats;
  if (FPlayer == nullptr) return stats;
  static const char* const kStates[] = {"idle",   "opening", "buffering", "playing",
                                        "paused", "stopped", "ended",     "error"};
  const int state = libvlc_media_player_get_state(FPlayer);
  stats.State = QLatin1String(state >= 0 && state < static_cast<int>(std::size(kStates)) ? kStates[state] : "unknown");
  libvlc_media_t* media = libvlc_media_player_get_media(FPlayer);
  if (media == nullptr) return stats;
  if (char* mrl = libvlc_media_get_mrl(media)) {
    stats.Address = QString::fromUtf8(mrl);
    libvlc_free(mrl);
  }
  libvlc_media_stats_t counts{};
  if (libvlc_media_get_stats(media, &counts)) {
    stats.FramesShown = counts.i_displayed_pictures;
    stats.FramesDropped = counts.i_lost_pictures;
  }
  libvlc_media_release(media);
  return stats;
}

void TVlcSession::SetAudioMute(bool mute) {
  if (FPlayer != nullptr) libvlc_audio_set_mute(FPlayer, mute ? 1 : 0);
}

std::int64_t TVlcSession::GetVideoLenInMs() const {
  return FPlayer != nullptr ? libvlc_media_player_get_length(FPlayer) : 0;
}

std::int64_t TVlcSession::GetVideoPosInMs() const {
  return FPlayer != nullptr ? libvlc_media_player_get_time(FPlayer) : 0;
}

void TVlcSession::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(&FRelay, std::move(call), Qt::QueuedConnection);
}

template <typename... A>
void TVlcSession::PostEvent(void (TVideoEvents::*event)(A...), A... args) {
  // Raised when the call is delivered: the receivers connected by then are the ones meant.
  Post([this, event, args...] { (FEvents.*event)(args...); });
}

// On one of libVLC's threads, inside libVLC: only copies what the event says and queues it.
void TVlcSession::OnVlcEvent(const libvlc_event_t* event, void* data) {
  auto* session = static_cast<TVlcSession*>(data);
  switch (event->type) {
    case libvlc_MediaPlayerEndReached:
      if (!session->FLettingGo) session->PostEvent(&TVideoEvents::MediaPlayerEndReached);
      break;
    case libvlc_MediaPlayerEncounteredError:
      if (!session->FLettingGo) session->PostEvent(&TVideoEvents::MediaPlayerEncounteredError);
      break;
    case libvlc_MediaPlayerTimeChanged:
      session->PostEvent(&TVideoEvents::MediaPlayerTimeChanged, qint64{event->u.media_player_time_changed.new_time});
      break;
    case libvlc_MediaPlayerLengthChanged:
      session->PostEvent(&TVideoEvents::MediaPlayerLengthChanged,
                         qint64{event->u.media_player_length_changed.new_length});
      break;
    default: break;
  }
}

// Asked on libVLC's video thread when its output starts: the tracks are known by then.
QSizeF TVlcSession::DisplayShape() const {
  unsigned width = 0;
  unsigned height = 0;
  if (FPlayer == nullptr || libvlc_video_get_size(FPlayer, 0, &width, &height) != 0 || width == 0 || height == 0)
    return {};
  double pixelAspect = 1.0;
  if (libvlc_media_t* media = libvlc_media_player_get_media(FPlayer)) {
    libvlc_media_track_t** tracks = nullptr;
    const unsigned count = libvlc_media_tracks_get(media, &tracks);
    for (unsigned i = 0; i < count; ++i) {
      const libvlc_media_track_t* track = tracks[i];
      if (track->i_type == libvlc_track_video && track->video->i_sar_num > 0 && track->video->i_sar_den > 0) {
        pixelAspect = double(track->video->i_sar_num) / track->video->i_sar_den;
        break;
      }
    }
    libvlc_media_tracks_release(tracks, count);
    libvlc_media_release(media);
  }
  return {width * pixelAspect, double(height)};
}
