// The live frame's routing, delayed start and re-connection watchdog, with fake views; the
// timers are driven by calling their handlers.

#include "frames/FrameDirectPlayers.h"
#include "support/FakeLog.h"
#include "support/FakeViews.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TServerMsg LiveTask(const QString& url) {
  TServerMsg msg;
  msg.Kind = mkTask;
  msg.ContentType = ctDirectPlay;
  msg.Url = url;
  return msg;
}

// Frame is declared last because it is built from references to the fakes and settings above it,
// and members are built in declaration order. Its constructor runs InitLayout, so every test
// starts with the player muted.
class DirectPlayerTest : public ::testing::Test {
 protected:
  DirectPlayerTest() {
    // Every route to the web page builds its address from this value unless a case replaces it.
    Params.PlayUrl = QStringLiteral("http://p/play");
    Frame.InitLayout();
  }
  // The destructor body runs before any member, Frame included, is destroyed, so a Closing flag
  // set by a test is already cleared by then.
  ~DirectPlayerTest() override { Status.Closing = false; }

  // A stream that is playing after its delayed start.
  void Started(const QString& url) {
    Frame.ToDo(LiveTask(url));
    // Calling the handler plays at once in place of the 500 ms wait, so the stream counts as
    // playing when Started returns.
    Frame.tmrPlayNowTimer();
  }

  TIniParams Params;
  TAppStatus Status;
  TFakeLog Log;
  TFakeDebugLog Debug;
  TFakeVideoView Player;
  TFakeVisual ErrorPanel{false};
  TFakeWebView Web;
  TFrameDirectPlayer Frame{{Player, ErrorPanel, Web}, {Params, Status, Log, Debug}};
};

// When both webPage and pendingUrl are nullptr, nothing may play at all; playUrl replaces
// Params.PlayUrl for the case.
struct RouteCase {
  const char* playUrl;
  const char* address;
  const char* webPage;     // loaded into the web view, or nullptr
  const char* pendingUrl;  // handed to the video view 0.5 s later, or nullptr
};

class DirectPlayerRouteTest : public DirectPlayerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(DirectPlayerRouteTest, AddressChoosesTheView) {
  const RouteCase& c = GetParam();
  Params.PlayUrl = c.playUrl;
  Frame.ToDo(LiveTask(c.address));

  // Exactly one of the two views is shown. Even a blank address, which plays nothing, leaves the
  // player shown.
  EXPECT_EQ(Web.IsVisible(), c.webPage != nullptr);
  EXPECT_EQ(Player.IsVisible(), c.webPage == nullptr);
  EXPECT_FALSE(ErrorPanel.IsVisible());
  if (c.webPage) {
    EXPECT_EQ(Web.Loaded, QStringList{c.webPage});
    EXPECT_EQ(Frame.CurrentUrl(), c.webPage);
    EXPECT_TRUE(Web.Black);
    // A page route must leave no video start pending.
    EXPECT_FALSE(Frame.tmrPlayNow().isActive());
  } else {
    EXPECT_TRUE(Web.Loaded.isEmpty());
  }
  // A start is pending only for a non-blank address sent to the video view. For "   " and "" the
  // timer stays idle.
  EXPECT_EQ(Frame.tmrPlayNow().isActive(), c.pendingUrl != nullptr);
  if (c.pendingUrl) {
    EXPECT_EQ(Frame.tmrPlayNow().interval(), 500);
    // This call stands in for the 500 ms passing. It hands the trimmed address to PlayMedia and
    // leaves the single start stopped.
    Frame.tmrPlayNowTimer();
    EXPECT_EQ(Player.Calls.last(), QStringLiteral("PlayMedia ") + c.pendingUrl);
    EXPECT_FALSE(Frame.tmrPlayNow().isActive());
  }
  // Every route unmutes the player that InitLayout muted and marks the task as the current one.
  EXPECT_EQ(Player.Muted, false);
  EXPECT_TRUE(Frame.LiveActive);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DirectPlayerRouteTest,
    ::testing::Values(RouteCase{"http://p/play", "RTMP://a/b", "http://p/play?rtmp=RTMP://a/b", nullptr},
                      RouteCase{"http://p/play", "rtmpt://a/b", "http://p/play?rtmp=rtmpt://a/b", nullptr},
                      // Neither trimmed nor encoded, and a second "?" after a page query.
                      RouteCase{"http://p/play.html?a=1", "rtmp://s/live/x y ",
                                "http://p/play.html?a=1?rtmp=rtmp://s/live/x y ", nullptr},
                      // The rtmp test reads the untrimmed address; the video view gets it trimmed.
                      RouteCase{"http://p/play", " rtmp://a/b", nullptr, "rtmp://a/b"},
                      RouteCase{"http://p/play", "rtsp://cam/live ", nullptr, "rtsp://cam/live"},
                      RouteCase{"http://p/play", "http://h/live.m3u8", nullptr, "http://h/live.m3u8"},
                      RouteCase{"http://p/play", "   ", nullptr, nullptr},
                      RouteCase{"http://p/play", "", nullptr, nullptr}));

TEST_F(DirectPlayerTest, LogsEachStepOfAVideoStart) {
  Frame.ToDo(LiveTask("http://h/a.m3u8"));
  Frame.tmrPlayNowTimer();
  EXPECT_EQ(Log.Hints,
            (QStringList{"TFrameDirectPlayer.ToDo http://h/a.m3u8", "TFrameDirectPlayer.Play  http://h/a.m3u8",
                         "TFrameDirectPlayer.tmrPlayNowTimer  http://h/a.m3u8"}));
  EXPECT_EQ(Debug.Lines, (QStringList{"收到直播任务：http://h/a.m3u8", "直播停止了， 重新播放：http://h/a.m3u8",
                                      "正在播放直播：http://h/a.m3u8"}));
}

TEST_F(DirectPlayerTest, WebPageStartLogsAndPausesTheVideo) {
  Started("http://h/a.m3u8");
  Player.Calls.clear();
  // A web address coming after a playing stream.
  Frame.ToDo(LiveTask("rtmp://s/x"));
  EXPECT_EQ(Log.Hints.last(), "网页播放rtmp  http://p/play?rtmp=rtmp://s/x");
  // Whatever played stays paused, not stopped; and no "live stopped" line for a web address.
  EXPECT_EQ(Player.Calls, QStringList{"Pause"});
  EXPECT_FALSE(Debug.Lines.contains("直播停止了， 重新播放：rtmp://s/x"));
}

TEST_F(DirectPlayerTest, SameAddressAgainRestartsIt) {
  Started("rtsp://cam/1");
  Player.Calls.clear();
  Frame.ToDo(LiveTask("rtsp://cam/1"));
  EXPECT_EQ(Player.Calls, QStringList{"Pause"});
  EXPECT_TRUE(Frame.tmrPlayNow().isActive());
  // Playing: no "live stopped" line this time.
  EXPECT_EQ(Debug.Lines.count("直播停止了， 重新播放：rtsp://cam/1"), 1);
  Frame.tmrPlayNowTimer();
  EXPECT_EQ(Player.Calls.last(), "PlayMedia rtsp://cam/1");
}

// A repeated web task loads its page again rather than being ignored.
TEST_F(DirectPlayerTest, SameWebAddressAgainLoadsThePageAgain) {
  Frame.ToDo(LiveTask("rtmp://s/x"));
  Frame.ToDo(LiveTask("rtmp://s/x"));
  EXPECT_EQ(Web.Loaded.size(), 2);
}

// Both failure events take the same path. The second pass runs on the fixture left by the first,
// so it also checks that a recovered frame fails and recovers again.
TEST_F(DirectPlayerTest, WatchdogReplaysAfterFailureAndThenIdles) {
  for (const bool endOfStream : {false, true}) {
    SCOPED_TRACE(endOfStream ? "end of stream" : "error");
    Started("rtsp://cam/1");
    // The fake's signals are emitted synchronously, so the frame has reacted before the next line.
    endOfStream ? emit Player.Events.MediaPlayerEndReached() : emit Player.Events.MediaPlayerEncounteredError();
    EXPECT_TRUE(Frame.PlayFailed());
    EXPECT_TRUE(ErrorPanel.IsVisible());
    EXPECT_FALSE(Player.IsVisible());
    ASSERT_TRUE(Frame.tmrRePlay().isActive());
    EXPECT_EQ(Frame.tmrRePlay().interval(), 30000);

    // The tick after a failure hides the error panel, shows the player and logs the reconnect. It
    // clears PlayFailed and arms a new delayed start, while the watchdog itself keeps running.
    Frame.tmrRePlayTimer();
    EXPECT_FALSE(ErrorPanel.IsVisible());
    EXPECT_TRUE(Player.IsVisible());
    EXPECT_EQ(Debug.Lines.last(), "正在播放直播：rtsp://cam/1");
    EXPECT_TRUE(Debug.Lines.contains("正在重连直播：rtsp://cam/1"));
    EXPECT_FALSE(Frame.PlayFailed());
    EXPECT_TRUE(Frame.tmrPlayNow().isActive());
    EXPECT_TRUE(Frame.tmrRePlay().isActive());
    Frame.tmrPlayNowTimer();
    EXPECT_EQ(Player.Calls.last(), "PlayMedia rtsp://cam/1");

    // No new failure: the watchdog ticks without acting.
    const qsizetype calls = Player.Calls.size();
    // With no failure since the last tick, the tick makes no player call and arms no start.
    Frame.tmrRePlayTimer();
    EXPECT_EQ(Player.Calls.size(), calls);
    EXPECT_FALSE(Frame.tmrPlayNow().isActive());
    EXPECT_TRUE(Frame.tmrRePlay().isActive());
  }
  // These are checked after the loop because each comes from one of the two passes.
  EXPECT_TRUE(Debug.Lines.contains("无法连接到直播：rtsp://cam/1"));
  EXPECT_TRUE(Log.Hints.contains("ShowPlayerMediaPlayerEndReached"));
}

// A stall is counted in tmrStall ticks. kStallTicks ticks of the timer's interval add up to 20 s.
TEST_F(DirectPlayerTest, AFrozenStreamCountsAsEndedAfterTwentySeconds) {
  Started("http://cam/live.m3u8");
  ASSERT_TRUE(Frame.tmrStall().isActive());
  EXPECT_EQ(Frame.tmrStall().interval() * TFrameDirectPlayer::kStallTicks, 20000);
  // Moving time never counts; the first check only takes the time.
  for (int tick = 0; tick < 10; ++tick) {
    Player.PosMs += 5000;
    Frame.tmrStallTimer();
  }
  EXPECT_FALSE(Frame.PlayFailed());
  // PlayFailed stays false before each of the kStallTicks unchanged checks and turns true only
  // after the last one. The position recorded by the final moving tick is the one compared.
  for (int tick = 0; tick < TFrameDirectPlayer::kStallTicks; ++tick) {
    EXPECT_FALSE(Frame.PlayFailed()) << tick;
    Frame.tmrStallTimer();
  }
  EXPECT_TRUE(Frame.PlayFailed());
  EXPECT_TRUE(ErrorPanel.IsVisible());
  EXPECT_TRUE(Frame.tmrRePlay().isActive());
  // The hint states the 20 s and the address.
  EXPECT_TRUE(Log.Hints.contains("直播画面停滞 20 秒，按中断处理：http://cam/live.m3u8"));
}

TEST_F(DirectPlayerTest, AStreamThatIsNotPlayingIsNeverCalledFrozen) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
  };
  const Case cases[] = {
      {"paused or not started", [&] { Player.Playing = false; }},
      {"stopped", [&] { Frame.StopLive(); }},
      {"web page", [&] { Frame.ToDo(LiveTask("rtmp://s/live")); }},
  };
  // Each case restarts the stream with Started on the state the previous case left. Twice the
  // stall limit in ticks must still show no failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Started("http://cam/live.m3u8");
    c.setUp();
    for (int tick = 0; tick < 2 * TFrameDirectPlayer::kStallTicks; ++tick) Frame.tmrStallTimer();
    EXPECT_FALSE(ErrorPanel.IsVisible());
  }
}

TEST_F(DirectPlayerTest, WatchdogLeavesAWebAddressAlone) {
  Frame.ToDo(LiveTask("rtmp://s/x"));
  // The error is emitted after the page route has already paused the player.
  emit Player.Events.MediaPlayerEncounteredError();  // a late event of the paused stream
  Frame.tmrRePlayTimer();
  // After its tick the watchdog is not running, and the page is not loaded again.
  EXPECT_FALSE(Frame.tmrRePlay().isActive());
  EXPECT_FALSE(Frame.tmrPlayNow().isActive());
  EXPECT_EQ(Web.Loaded.size(), 1);
}

TEST_F(DirectPlayerTest, WatchdogWaitsWhileTheTaskIsNotCurrentOrTheProgramCloses) {
  Started("rtsp://cam/1");
  // While the task is not current, a failure still shows the picture, but the tick neither replays
  // nor stops the watchdog.
  Frame.LiveActive = false;
  emit Player.Events.MediaPlayerEncounteredError();
  EXPECT_TRUE(ErrorPanel.IsVisible());
  Frame.tmrRePlayTimer();
  EXPECT_TRUE(ErrorPanel.IsVisible());
  EXPECT_TRUE(Frame.tmrRePlay().isActive());

  Frame.LiveActive = true;
  // While closing, the tick does nothing and arms no start.
  Status.Closing = true;
  Frame.tmrRePlayTimer();
  EXPECT_TRUE(ErrorPanel.IsVisible());
  EXPECT_FALSE(Frame.tmrPlayNow().isActive());
}

TEST_F(DirectPlayerTest, StopLiveStopsTheWatchdogAndAPendingStart) {
  Frame.ToDo(LiveTask("rtsp://cam/1"));
  ASSERT_TRUE(Frame.tmrPlayNow().isActive());
  // StopLive cancels the pending start, mutes and pauses the player, and releases the web view. It
  // leaves LiveActive as it was.
  Frame.StopLive();
  EXPECT_TRUE(Frame.Stopped());
  EXPECT_FALSE(Frame.tmrPlayNow().isActive());
  EXPECT_EQ(Player.Muted, true);
  EXPECT_EQ(Player.Calls.last(), "Pause");
  EXPECT_EQ(Web.Loaded.last(), TFakeWebView::kReleased);
  EXPECT_TRUE(Frame.LiveActive);  // the main window clears it

  // A late error still shows the picture but starts no watchdog.
  emit Player.Events.MediaPlayerEncounteredError();
  EXPECT_TRUE(ErrorPanel.IsVisible());
  EXPECT_FALSE(Frame.tmrRePlay().isActive());

  // The next task starts afresh, from the error picture too.
  Frame.ToDo(LiveTask("rtsp://cam/2"));
  EXPECT_FALSE(Frame.Stopped());
  EXPECT_FALSE(ErrorPanel.IsVisible());
  EXPECT_TRUE(Frame.tmrPlayNow().isActive());
}

TEST_F(DirectPlayerTest, ClosingIgnoresTasksAndPendingStarts) {
  Frame.ToDo(LiveTask("rtsp://cam/1"));
  Status.Closing = true;
  // While closing, the handler returns before it plays. The timer stays active because nothing
  // stopped it.
  Frame.tmrPlayNowTimer();
  EXPECT_FALSE(Player.Calls.contains("PlayMedia rtsp://cam/1"));
  EXPECT_TRUE(Frame.tmrPlayNow().isActive());

  // While closing, a web task loads nothing.
  Frame.ToDo(LiveTask("rtmp://s/x"));
  EXPECT_TRUE(Web.Loaded.isEmpty());
}

TEST_F(DirectPlayerTest, PageGetsTheBlackBackgroundScriptInEveryFrame) {
  // InitLayout installs this script for every frame of a page.
  EXPECT_EQ(Web.FrameLoadScript, "document.body.style.background = \"black\"; ");
  EXPECT_EQ(Player.Muted, true);  // InitLayout
}

}  // namespace
