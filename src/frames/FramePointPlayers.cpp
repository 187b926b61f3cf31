/*
 * Plays one on-demand address by emptying the play list, adding the address and playing item 0,
 * with the loop mode taken from the settings. Error events from the video view hide it behind the
 * error panel. Length and time events keep Panel5's labels and progress bar current, formatted
 * with kTimePattern.
 */
#include "frames/FramePointPlayers.h"

#include "frames/uUtils.h"

#include <limits>

namespace {

// The progress bar counts in 32-bit milliseconds; a longer media pins it at its end.
std::int32_t ProgressMs(std::int64_t ms) {
  // For example, 3,000,000,000 ms gives 2,147,483,647 and -5 gives 0, so setMaximum and setValue
  // always receive a value in range.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

TFramePointPlayer::TFramePointPlayer(TPointPlayerParts parts, TFrameContext context, QObject* parent)
    : QObject(parent), FParts(parts), FContext(context) {
  // The length and time signals carry qint64. The lambdas hand these values to handlers that take
  // std::int64_t.
  TVideoEvents* events = &FParts.ShowPlayer.Events;
  connect(events, &TVideoEvents::MediaPlayerEncounteredError, this,
          &TFramePointPlayer::ShowPlayerMediaPlayerEncounteredError);
  connect(events, &TVideoEvents::MediaPlayerLengthChanged, this,
          [this](qint64 ms) { ShowPlayerMediaPlayerLengthChanged(ms); });
  connect(events, &TVideoEvents::MediaPlayerTimeChanged, this,
          [this](qint64 ms) { ShowPlayerMediaPlayerTimeChanged(ms); });
}

void TFramePointPlayer::PlayTask(const TServerMsg& msg) {
  // While the application is closing, no new media starts.
  if (FContext.AppStatus.Closing) return;
  // A previous error may have left the error panel on top, so the video view is restored first.
  FParts.pnlErrorVideo.SetVisible(false);
  FParts.ShowPlayer.SetVisible(true);
  FParts.PlayList.Clear();
  FParts.PlayList.Add(msg.Url);
  // The loop setting is read at each task, so a change in the settings applies from the next task
  // on.
  FParts.PlayList.SetPlaybackMode(FContext.IniParams.LoopPointPlay ? IPlayList::TPlaybackMode::Loop
                                                                   : IPlayList::TPlaybackMode::Default);
  FParts.PlayList.PlayItem(0);
}

void TFramePointPlayer::PausePlay() { FParts.ShowPlayer.Pause(); }

void TFramePointPlayer::StopPlay() { FParts.ShowPlayer.Stop(); }

void TFramePointPlayer::ShowPlayerMediaPlayerEncounteredError() {
  FParts.pnlErrorVideo.SetVisible(true);
  FParts.ShowPlayer.SetVisible(false);
}

void TFramePointPlayer::ShowPlayerMediaPlayerLengthChanged(std::int64_t ms) {
  // A new length resets the elapsed time and the progress to zero, since the bar's maximum
  // changes.
  FParts.Panel5.SetNowTime(FormatMs(0, kTimePattern));
  FParts.Panel5.SetDuration(FormatMs(ms, kTimePattern));
  FParts.Panel5.SetProgressMax(ProgressMs(ms));
  FParts.Panel5.SetProgressValue(0);
}

void TFramePointPlayer::ShowPlayerMediaPlayerTimeChanged(std::int64_t ms) {
  FParts.Panel5.SetNowTime(FormatMs(ms, kTimePattern));
  FParts.Panel5.SetProgressValue(ProgressMs(ms));
}
