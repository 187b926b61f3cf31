// The on-demand player frame with fake views.

#include "frames/FramePointPlayers.h"
#include "support/FakeLog.h"
#include "support/FakeViews.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Tests the on-demand player frame through a fake video view, play list, error panel and player
// bar, using PointTask to build a point-play message. PlayTask replaces the list with the task's
// single address and plays it, in loop or default mode according to Params.LoopPointPlay. A player
// error shows the error panel until the next task. Length and time events drive the bar's hh:mm:ss
// text and its integer range.
TServerMsg PointTask(const QString& url) {
  TServerMsg msg;
  msg.ContentType = ctPointPlay;
  msg.Url = url;
  return msg;
}

class PointPlayerTest : public ::testing::Test {
 protected:
  TIniParams Params;
  TAppStatus Status;
  TFakeLog Log;
  TFakeDebugLog Debug;
  TFakeVideoView Player;
  TFakePlayList List;
  TFakeVisual ErrorPanel{false};
  TFakePlayerBar Bar;
  TFramePointPlayer Frame{{Player, List, ErrorPanel, Bar}, {Params, Status, Log, Debug}};
};

TEST_F(PointPlayerTest, PlaysOneItemInTheModeOfTheSetting) {
  // Both modes run on one fixture. The second pass starts from the list the first left, and the
  // list still ends up holding only the latest address.
  for (const bool loop : {true, false}) {
    Params.LoopPointPlay = loop;
    Frame.PlayTask(PointTask("http://h/a.mp4"));
    Frame.PlayTask(PointTask("rtmp://h/b"));
    EXPECT_EQ(List.Items, QStringList{"rtmp://h/b"});
    EXPECT_EQ(List.Mode, loop ? IPlayList::TPlaybackMode::Loop : IPlayList::TPlaybackMode::Default);
    EXPECT_EQ(List.Played.last(), "rtmp://h/b");
  }
}

TEST_F(PointPlayerTest, ErrorShowsThePictureUntilTheNextTask) {
  Frame.PlayTask(PointTask("http://h/a.mp4"));
  emit Player.Events.MediaPlayerEncounteredError();
  EXPECT_TRUE(ErrorPanel.IsVisible());
  EXPECT_FALSE(Player.IsVisible());
  Frame.PlayTask(PointTask("http://h/b.mp4"));
  EXPECT_FALSE(ErrorPanel.IsVisible());
  EXPECT_TRUE(Player.IsVisible());
  EXPECT_TRUE(Log.Hints.isEmpty());  // this frame logs nothing
}

TEST_F(PointPlayerTest, ClosingIgnoresTasks) {
  Status.Closing = true;
  Frame.PlayTask(PointTask("http://h/a.mp4"));
  EXPECT_TRUE(List.Played.isEmpty());
}

TEST_F(PointPlayerTest, BarFollowsLengthAndTime) {
  // 3723000 ms is 1 h 2 min 3 s. A new length also resets the shown time and the bar's value to
  // zero.
  emit Player.Events.MediaPlayerLengthChanged(3723000);
  EXPECT_EQ(Bar.Duration, "01:02:03");
  EXPECT_EQ(Bar.NowTime, "00:00:00");
  EXPECT_EQ(Bar.Max, 3723000);
  EXPECT_EQ(Bar.Value, 0);
  // 61500 ms gives 61 s, which is shown as 00:01:01; the half second is dropped.
  emit Player.Events.MediaPlayerTimeChanged(61500);
  EXPECT_EQ(Bar.NowTime, "00:01:01");
  EXPECT_EQ(Bar.Value, 61500);
  // Past the 32-bit range the bar stays at its end instead of turning negative.
  emit Player.Events.MediaPlayerLengthChanged(3'000'000'000LL);
  // 3000000000 ms is above the int range and is clamped to 2147483647.
  EXPECT_EQ(Bar.Max, 2147483647);
}

TEST_F(PointPlayerTest, PauseAndStopReachTheView) {
  Frame.PausePlay();
  Frame.StopPlay();
  EXPECT_EQ(Player.Calls, (QStringList{"Pause", "Stop"}));
  // The end of the media is the main window's to handle.
  const QStringList calls = Player.Calls;
  const QStringList hints = Log.Hints;
  // The end event changes neither the player calls nor the hints.
  emit Player.Events.MediaPlayerEndReached();
  EXPECT_EQ(Player.Calls, calls);
  EXPECT_EQ(Log.Hints, hints);
}

}  // namespace
