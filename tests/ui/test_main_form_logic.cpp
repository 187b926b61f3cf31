// The main window's decisions with a fake window and fake frames that write every call into one
// journal, so the order of switching, stopping and starting is checked as well as the result.
// Timer handlers are called by hand.

#include "support/FakeDebugLog.h"
#include "support/FakeLog.h"
#include "support/QtPrinters.h"
#include "ui/uMainFormLogic.h"
#include "ui/uRemoteMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <stdexcept>

namespace {

// Drives TMainFormLogic through a FakeWindow that serves as both its view and its frames. Panel
// switches, button marks, posted start requests, frame stops and window showing all land as text
// in one Journal, in call order. Each test presents TServerMsg values built by Msg, or sets a
// current task with SetCurrentTask. It then compares the Journal, the current panel and whether
// the timers are active. Timer handlers and clicks are called directly. The fixture clears the
// Journal after FormCreate and after each Present, so only the step under test is compared.
QString Name(TPanelId panel) {
  static const char* const names[] = {"None", "MainImg", "DirectPlayer", "PointPlayer", "PointPlayPage", "NotifyPage"};
  return QString::fromLatin1(names[static_cast<int>(panel)]);
}

// Both Name overloads index their table by the enum value, so each table's order has to follow its
// enumerators.
QString Name(TButtonId button) {
  static const char* const names[] = {"None", "DirectPlay", "PointPlayPage", "Notify"};
  return QString::fromLatin1(names[static_cast<int>(button)]);
}

// One object implements both interfaces, so calls on the view and on the frames interleave in a
// single Journal; state methods store flags that tests set or read instead of writing to the
// journal.
class FakeWindow final : public IMainFormView, public IMainFrames {
 public:
  void SetPanelVisible(TPanelId panel, bool visible) override {
    Journal << (visible ? "show " : "hide ") + Name(panel);
  }
  void SetButtonMarked(TButtonId button, bool marked) override {
    Journal << (marked ? "mark " : "unmark ") + Name(button);
  }
  void PostPresentRequest(int code) override { Journal << QStringLiteral("post %1").arg(code); }
  // Runs DuringDelay at most once: std::exchange empties it before the call, so a Delay reached
  // again from inside it is only journaled.
  void Delay(std::chrono::milliseconds wait) override {
    Journal << QStringLiteral("delay %1").arg(wait.count());
    if (DuringDelay) std::exchange(DuringDelay, nullptr)();
  }
  void Sleep(std::chrono::milliseconds wait) override { Journal << QStringLiteral("sleep %1").arg(wait.count()); }
  void ShowTip(const QString& text) override { Journal << "tip " + text; }
  void ShowWindow() override {
    Journal << "ShowWindow";
    Visible = true;
  }
  void HideWindow() override {
    Journal << "HideWindow";
    Visible = false;
  }
  bool WindowVisible() const override { return Visible; }
  void SetWindowTransparent(bool transparent) override { Journal << (transparent ? "transparent" : "opaque"); }
  void SetToolsVisible(bool visible) override {
    Journal << (visible ? "tools on" : "tools off");
    ToolsVisible = visible;
  }
  // Not journaled, so activation changes never appear in the expected lists.
  void GiveUpActivation() override {}
  bool SettingsVisible() const override { return SettingsOpen; }
  void ShowSettings() override { Journal << "ShowSettings"; }
  bool LoggedIn() const override { return IsLoggedIn; }
  void ShowLoginWindow() override { Journal << "ShowLoginWindow"; }
  // Stored rather than journaled; the login-state test reads the two fields directly.
  void SetLoginState(bool visible, const QString& text) override {
    LoginStateVisible = visible;
    LoginStateText = text;
  }
  bool TrayAvailable() const override { return Tray; }
  void Terminate() override { Journal << "Terminate"; }

  void LiveToDo(const TServerMsg& msg) override { Journal << "LiveToDo " + msg.Url; }
  void LiveStop() override { Journal << "LiveStop"; }
  void LiveSetMuted(bool muted) override { Journal << (muted ? "mute" : "unmute"); }
  bool LiveActive() const override { return Live; }
  // The logic's record of a running live task is kept here, so tests can preset it and see it
  // cleared.
  void SetLiveActive(bool active) override { Live = active; }
  void PointPlayTask(const TServerMsg& msg) override { Journal << "PointPlayTask " + msg.Url; }
  void PointPause() override { Journal << "PointPause"; }
  void PointStop() override {
    Journal << "PointStop";
    // Lets the exit test check that a failing stop does not keep the program from terminating.
    if (PointStopFails) throw std::runtime_error("player stuck");
  }
  void PointResume() override { Journal << "PointResume"; }
  void ListLoad() override { Journal << "ListLoad"; }
  void ListLeave() override { Journal << "ListLeave"; }
  void NoticeShow(const TServerMsg& msg) override { Journal << "NoticeShow " + msg.Url; }
  void NoticePreload(const TServerMsg& msg) override { Journal << "NoticePreload " + msg.Url; }
  void NoticeCancelPreload() override { Journal << "NoticeCancelPreload"; }
  void NoticeResume() override { Journal << "NoticeResume"; }
  void NoticeLeave() override { Journal << "NoticeLeave"; }

  QStringList Journal;
  std::function<void()> DuringDelay;
  // The defaults describe a visible, logged-in window with a tray and no live task; tests flip
  // them to reach the other branches.
  bool Visible = true;
  bool ToolsVisible = true;
  bool SettingsOpen = false;
  bool IsLoggedIn = true;
  bool LoginStateVisible = false;
  QString LoginStateText;
  bool Tray = true;
  bool Live = false;
  bool PointStopFails = false;
};

// Every message is marked Valid, with schedule id 1 unless a case needs a different id to match or
// differ.
TServerMsg Msg(TMsgKind kind, TContentType type = ctNone, const QString& url = {}, int id = 1) {
  TServerMsg msg;
  msg.Kind = kind;
  msg.ContentType = type;
  msg.Url = url;
  msg.ScheduleId = id;
  msg.Valid = true;
  return msg;
}

// A schedule whose current task is of this type and runs now (or none for -1).
void SetCurrentTask(TTaskList& list, int taskType) {
  // Clearing and resetting first keeps a task from an earlier table row from staying current when
  // -1 asks for none.
  list.Clear();
  list.ResetCurrent();
  if (taskType < 0) return;
  auto task = std::make_shared<TTask>();
  task->ScheduleId = 7;
  task->TaskType = taskType;
  task->SendTime = 1000;
  task->EndTime = 5000;
  // All three URL fields are set to "u", so whichever field the logic reads for the task type is
  // filled.
  task->Data.DirectPlayUrl = task->Data.PointPlayUrl = task->Data.Content = QStringLiteral("u");
  list.ReplaceTasks({task});
  TServerMsg selected;
  // SelectCurrent makes this task the list's current one, which CurrentTask and the tools buttons
  // read.
  list.SelectCurrent(selected);
}

class MainFormLogicTest : public testing::Test {
 protected:
  // Closing starts false, and the journal entries from FormCreate are dropped, so each test sees
  // only its own calls.
  void SetUp() override {
    AppStatus.Closing = false;
    Logic.FormCreate();
    Window.Journal.clear();
  }

  // Brings the window to a panel through a task, and forgets the journal so far.
  void Present(const TServerMsg& msg) {
    Logic.PresentMsg(msg);
    Window.Journal.clear();
  }

  TIniParams Params;
  TAppStatus AppStatus;
  TTaskList TaskList;
  TFakeLog Log;
  TFakeDebugLog Debug;
  FakeWindow Window;
  // Built last because members are constructed in declaration order and the context and Window
  // must exist first; Window is passed twice, once as the view and once as the frames.
  TMainFormLogic Logic{TMainFormContext{Params, AppStatus, TaskList, Log, Debug}, Window, Window};
};

TEST_F(MainFormLogicTest, CreationShowsTheIdlePictureWithoutLoginState) {
  // A separate log and window are used because SetUp has already run FormCreate on the fixture's
  // own and cleared its journal.
  TFakeLog log;
  FakeWindow window;
  TMainFormLogic logic{TMainFormContext{Params, AppStatus, TaskList, log, Debug}, window, window};
  logic.FormCreate();
  EXPECT_EQ(window.Journal, QStringList{"show MainImg"});
  EXPECT_EQ(logic.CurPanel(), TPanelId::MainImg);
  EXPECT_FALSE(window.LoginStateVisible);
  EXPECT_FALSE(logic.LockScreen());
}

TEST_F(MainFormLogicTest, PresentedMessagesSwitchPanelsAndPostTheirStart) {
  struct Case {
    const char* name;
    std::optional<TServerMsg> before;  // what is on screen first
    TServerMsg msg;
    QStringList journal;
    TPanelId panel;
  };
  const TServerMsg live = Msg(mkTask, ctDirectPlay, "rtmp://a");
  const TServerMsg point = Msg(mkTask, ctPointPlay, "http://v.mp4");
  const TServerMsg notice = Msg(mkTask, ctNotify, "http://n.html");
  // Posted codes are 3 for live, 2 for on-demand and 1 for notice; leaving a panel hides it,
  // unmarks its button and stops, pauses or leaves its frame before the new panel shows.
  const Case cases[] = {
      {"live from idle",
       {},
       live,
       {"hide MainImg", "show DirectPlayer", "mark DirectPlay", "post 3", "ShowWindow"},
       TPanelId::DirectPlayer},
      // The live frame keeps running: the posted start switches the stream without a blank page.
      {"live on live",
       live,
       Msg(mkTask, ctDirectPlay, "rtmp://b", 2),
       {"post 3", "ShowWindow"},
       TPanelId::DirectPlayer},
      {"on-demand from live",
       live,
       point,
       {"hide DirectPlayer", "unmark DirectPlay", "LiveStop", "show PointPlayer", "mark PointPlayPage", "post 2",
        "ShowWindow"},
       TPanelId::PointPlayer},
      // The notice page is asked for a second before its panel replaces the video.
      {"notice from on-demand",
       point,
       notice,
       {"post 1", "delay 1000", "hide PointPlayer", "unmark PointPlayPage", "PointPause", "show NotifyPage",
        "mark Notify", "ShowWindow"},
       TPanelId::NotifyPage},
      {"live from notice",
       notice,
       live,
       {"hide NotifyPage", "unmark Notify", "NoticeCancelPreload", "NoticeLeave", "show DirectPlayer",
        "mark DirectPlay", "post 3", "ShowWindow"},
       TPanelId::DirectPlayer},
      {"task without content", live, Msg(mkTask, ctNone), {}, TPanelId::DirectPlayer},
      {"preload",
       live,
       Msg(mkNoticePreload, ctNotify, "http://p.html"),
       {"NoticePreload http://p.html"},
       TPanelId::DirectPlayer},
      {"idle",
       live,
       Msg(mkIdle),
       {"hide DirectPlayer", "unmark DirectPlay", "LiveStop", "show MainImg", "ShowWindow"},
       TPanelId::MainImg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from the idle picture and, where given, a prior task, so its journal shows
    // only the switch under test.
    Logic.PresentMsg(Msg(mkIdle));
    if (c.before) Present(*c.before);
    Window.Journal.clear();
    Logic.PresentMsg(c.msg);
    EXPECT_EQ(Window.Journal, c.journal);
    EXPECT_EQ(Logic.CurPanel(), c.panel);
  }
  EXPECT_EQ(Params.DirectPlayMsg.Url, "rtmp://a");
  EXPECT_EQ(Params.PointPlayMsg.Url, "http://v.mp4");
  EXPECT_EQ(Params.NotifyPageMsg.Url, "http://n.html");
}

TEST_F(MainFormLogicTest, OtherContentEndsTheLiveTaskSoItsReconnectionStops) {
  // On-demand and notice tasks clear the live flag, and so does the end of a live task.
  for (const TContentType type : {ctPointPlay, ctNotify}) {
    Window.Live = true;
    Logic.PresentMsg(Msg(mkTask, type, "x"));
    EXPECT_FALSE(Window.Live);
  }
  Window.Live = true;
  Present(Msg(mkTask, ctDirectPlay, "rtmp://a"));
  Logic.PresentMsg(Msg(mkTaskEnd));
  EXPECT_FALSE(Window.Live);
}

TEST_F(MainFormLogicTest, TheCurrentTasksErrorIsLoggedWhenItIsPresented) {
  SetCurrentTask(TaskList, ttDirectPlay);
  TaskList.CurrentTask()->ErrorCode = "E1";
  TaskList.CurrentTask()->Message = "busy";
  // The message carries id 7, the same id as the task SetCurrentTask made current, so that task's
  // error code and text are written to the debug log before the URL.
  Logic.PresentMsg(Msg(mkTask, ctDirectPlay, "rtmp://a", 7));
  EXPECT_EQ(Debug.Lines, (QStringList{"errorCode:  E1", "Message:   busy", "rtmp://a"}));
}

TEST_F(MainFormLogicTest, TaskEndShowsTheIdlePictureAndHidesTenSecondsLater) {
  Present(Msg(mkTask, ctNotify, "http://n.html"));
  Logic.PresentMsg(Msg(mkTaskEnd));
  // The end switches to the idle picture, logs a hint, forgets the current message and starts the
  // hide timer instead of hiding at once.
  EXPECT_EQ(Window.Journal,
            (QStringList{"hide NotifyPage", "unmark Notify", "NoticeCancelPreload", "NoticeLeave", "show MainImg"}));
  EXPECT_TRUE(Log.Hints.contains(QStringLiteral("任务超时")));
  EXPECT_TRUE(Logic.tmrTimerOutHide().isActive());
  EXPECT_FALSE(Logic.CurMsg().Valid);

  Window.Journal.clear();
  Logic.PresentMsg(Msg(mkTaskEnd));
  EXPECT_TRUE(Window.Journal.isEmpty()) << "a second end changes nothing";
  // Counts the hint that describes a presented end, which shows that the second end logs no
  // description.
  EXPECT_EQ(Log.Hints.filter("PresentMsg Kind=4").size(), 1) << "and is not described in the log again";

  // The timer's handler hides the window and stops the timer.
  Logic.tmrTimerOutHideTimer();
  EXPECT_EQ(Window.Journal, QStringList{"HideWindow"});
  EXPECT_FALSE(Logic.tmrTimerOutHide().isActive());
}

TEST_F(MainFormLogicTest, ANewTaskWithinTheTenSecondsKeepsTheWindowUp) {
  Present(Msg(mkTask, ctDirectPlay, "rtmp://a"));
  Logic.PresentMsg(Msg(mkTaskEnd));
  ASSERT_TRUE(Logic.tmrTimerOutHide().isActive());
  // Any new task, even one without content, stops the pending hide.
  Logic.PresentMsg(Msg(mkTask, ctNone));
  EXPECT_FALSE(Logic.tmrTimerOutHide().isActive());
}

TEST_F(MainFormLogicTest, TaskEndOverTheIdlePictureStartsNoHideTimer) {
  // A task that never left the idle picture leaves nothing to hide when it ends.
  Present(Msg(mkTask, ctNone));  // valid, but nothing to show
  Logic.PresentMsg(Msg(mkTaskEnd));
  EXPECT_FALSE(Logic.tmrTimerOutHide().isActive());
  EXPECT_EQ(Logic.CurPanel(), TPanelId::MainImg);
}

TEST_F(MainFormLogicTest, WithoutATrayTheWindowNeverHidesItselfAndSaysWhyOnce) {
  Window.Tray = false;
  Params.AutoHide = true;
  Params.IsFirstUse = true;
  // Without a tray the first-use hiding is skipped and IsFirstUse is left set.
  Logic.FormShow();
  EXPECT_FALSE(Logic.tmrHideSelf().isActive());
  EXPECT_TRUE(Params.IsFirstUse);
  Present(Msg(mkTask, ctDirectPlay, "rtmp://a"));
  Logic.PresentMsg(Msg(mkTaskEnd));
  Window.Journal.clear();
  Logic.tmrTimerOutHideTimer();
  EXPECT_TRUE(Window.Journal.isEmpty());
  // The no-tray reason is logged once, across both the showing and the end of the task.
  EXPECT_EQ(Log.Hints.filter(QStringLiteral("系统托盘不可用")).size(), 1);
}

TEST_F(MainFormLogicTest, StartRequestsPauseThenFillTheFrameFromItsSlot) {
  Params.NotifyPageMsg.Url = "n";
  Params.PointPlayMsg.Url = "p";
  Params.DirectPlayMsg.Url = "d";
  // Each request first waits 100 ms; codes 1 to 3 fill the notice, on-demand and live frames from
  // their Params slots, 4 loads the list, and 0 and 5 do nothing further.
  const std::pair<int, QStringList> cases[] = {
      {1, {"sleep 100", "NoticeShow n"}},
      {2, {"sleep 100", "PointPlayTask p"}},
      {3, {"sleep 100", "LiveToDo d"}},
      {4, {"sleep 100", "ListLoad"}},
      {0, {"sleep 100"}},
      {5, {"sleep 100"}},
  };
  for (const auto& [code, journal] : cases) {
    Window.Journal.clear();
    Logic.PresentRequest(code);
    EXPECT_EQ(Window.Journal, journal) << code;
  }
}

TEST_F(MainFormLogicTest, AnotherTaskDuringTheNoticeWaitIsNotUndone) {
  // Events are served during the second before the notice panel; a live task arriving then is
  // switched to first, and the notice's own switch follows when the wait ends.
  Window.DuringDelay = [this] { Logic.PresentMsg(Msg(mkTask, ctDirectPlay, "rtmp://a", 2)); };
  Logic.PresentMsg(Msg(mkTask, ctNotify, "http://n.html"));
  EXPECT_EQ(Logic.CurPanel(), TPanelId::NotifyPage);
  EXPECT_EQ(Logic.CurButton(), TButtonId::Notify);
  // The live task's start is posted once, and the notice's switch finishing afterwards leaves both
  // the panel and the button on the notice.
  EXPECT_EQ(Window.Journal.count("post 3"), 1);
}

TEST_F(MainFormLogicTest, ToolsButtonsFollowTheCurrentTask) {
  struct Case {
    int taskType;  // -1: no current task
    // Pointer to the button handler that the row presses.
    void (TMainFormLogic::*button)();
    QStringList journal;
  };
  const QString notLive = TMainFormLogic::kNotLiveTip;
  const QString notNotice = TMainFormLogic::kNotNoticeTip;
  const QString notPoint = TMainFormLogic::kNotPointTip;
  // The live and notice buttons switch only when a task of their own kind is current and otherwise
  // show a tip; the list button opens the list with no current task, does nothing with an
  // on-demand one and shows a tip with a live one.
  const Case cases[] = {
      {-1, &TMainFormLogic::btnDirectPlayClick, {"tip " + notLive}},
      {ttNotify, &TMainFormLogic::btnDirectPlayClick, {"tip " + notLive}},
      {ttDirectPlay,
       &TMainFormLogic::btnDirectPlayClick,
       {"hide MainImg", "show DirectPlayer", "mark DirectPlay", "post 3"}},
      {-1, &TMainFormLogic::btnNotifyClick, {"tip " + notNotice}},
      {ttPointPlay, &TMainFormLogic::btnNotifyClick, {"tip " + notNotice}},
      {ttNotify,
       &TMainFormLogic::btnNotifyClick,
       {"post 1", "delay 1000", "hide MainImg", "show NotifyPage", "mark Notify"}},
      {ttDirectPlay, &TMainFormLogic::btnPointPlayPageMouseUp, {"tip " + notPoint}},
      {ttPointPlay, &TMainFormLogic::btnPointPlayPageMouseUp, {}},
      {-1,
       &TMainFormLogic::btnPointPlayPageMouseUp,
       {"hide MainImg", "show PointPlayPage", "mark PointPlayPage", "post 4"}},
  };
  for (const Case& c : cases) {
    // The rows have no names, so each is labelled by its expected journal.
    SCOPED_TRACE(c.journal.join(", ").toStdString());
    Logic.PresentMsg(Msg(mkIdle));
    Window.Journal.clear();
    SetCurrentTask(TaskList, c.taskType);
    (Logic.*c.button)();
    EXPECT_EQ(Window.Journal, c.journal);
  }
  // The list page loads again when its button is pressed while it is shown; the others do not
  // restart what they show.
  Window.Journal.clear();
  Logic.btnPointPlayPageMouseUp();
  EXPECT_EQ(Window.Journal, QStringList{"post 4"});
  SetCurrentTask(TaskList, ttDirectPlay);
  Logic.btnDirectPlayClick();
  Window.Journal.clear();
  Logic.btnDirectPlayClick();
  EXPECT_TRUE(Window.Journal.isEmpty());
}

TEST_F(MainFormLogicTest, APickedVideoPlaysAndItsEndReturnsToTheListUnlessLooping) {
  TServerMsg picked = Msg(mkTask, ctPointPlay, "http://v/1.mp4");
  Logic.btnPointPlayPageMouseUp();
  ASSERT_EQ(Logic.CurPanel(), TPanelId::PointPlayPage);
  Window.Journal.clear();
  // Picking a video leaves the list page, stores the pick in the on-demand slot and writes its URL
  // to the debug log.
  Logic.PointPlaySelected(picked);
  EXPECT_EQ(Logic.CurPanel(), TPanelId::PointPlayer);
  EXPECT_EQ(Window.Journal.mid(0, 3), (QStringList{"hide PointPlayPage", "unmark PointPlayPage", "ListLeave"}))
      << "the list page stops running behind the video";
  EXPECT_EQ(Params.PointPlayMsg.Url, "http://v/1.mp4");
  EXPECT_TRUE(Debug.Lines.contains(QStringLiteral("点击播放点播 ： http://v/1.mp4")));

  Params.LoopPointPlay = true;
  Window.Journal.clear();
  // With looping on, the end of the video changes nothing; with looping off, the list page comes
  // back and is reloaded with post 4.
  Logic.PointPlayerEndReached();
  EXPECT_TRUE(Window.Journal.isEmpty());
  Params.LoopPointPlay = false;
  Logic.PointPlayerEndReached();
  EXPECT_EQ(Logic.CurPanel(), TPanelId::PointPlayPage);
  EXPECT_TRUE(Window.Journal.contains("post 4"));

  Window.Journal.clear();
  // Both failures are reported as tips: the request failure with a fixed text and the page alert
  // with the text it is given.
  Logic.PointPlayRequestFailed();
  Logic.PageAlert(QStringLiteral("考试通知"));
  EXPECT_EQ(Window.Journal, (QStringList{"tip 加载视频流出错", QStringLiteral("tip 考试通知")}));
}

TEST_F(MainFormLogicTest, LoginStateShowsSixCharactersForThirtySeconds) {
  Params.SvrUser = QStringLiteral("教室ABCDEF");
  Logic.ShowLoginState();
  EXPECT_TRUE(Window.LoginStateVisible);
  // "教室ABCDEF" has eight characters; only the first six, "教室ABCD", are shown, followed by two
  // spaces and the fixed suffix.
  EXPECT_EQ(Window.LoginStateText, QStringLiteral("教室ABCD  登录成功"));
  ASSERT_TRUE(Logic.tmrHideLoginState().isActive());
  const int remaining = Logic.tmrHideLoginState().remainingTime();
  Logic.ShowLoginState();
  // A repeated call leaves the running timer alone rather than restarting it, so the remaining
  // time cannot grow.
  EXPECT_LE(Logic.tmrHideLoginState().remainingTime(), remaining) << "a second call does not restart it";
  // The handler hides the state and stops its timer.
  Logic.tmrHideLoginStateTimer();
  EXPECT_FALSE(Window.LoginStateVisible);
  EXPECT_FALSE(Logic.tmrHideLoginState().isActive());
}

TEST_F(MainFormLogicTest, AutoHideMakesTheFirstShowingTransparentAndHidesItOnce) {
  Params.AutoHide = true;
  Params.IsFirstUse = true;
  // On a first use with AutoHide, the window turns transparent, IsFirstUse is cleared, and both
  // the hide-self and tools timers start.
  Logic.FormShow();
  EXPECT_EQ(Window.Journal, QStringList{"transparent"});
  EXPECT_FALSE(Params.IsFirstUse);
  EXPECT_TRUE(Logic.tmrHideSelf().isActive());
  EXPECT_TRUE(Logic.tmrHidePnlTools().isActive());
  // The hide-self handler hides the window and only then makes it opaque again.
  Logic.tmrHideSelfTimer();
  EXPECT_EQ(Window.Journal, (QStringList{"transparent", "HideWindow", "opaque"}));

  Window.Journal.clear();
  Logic.FormShow();
  EXPECT_TRUE(Window.Journal.isEmpty()) << "later showings are normal";

  Params.AutoHide = false;
  Params.IsFirstUse = true;
  // IsFirstUse alone does nothing; AutoHide must also be set.
  Logic.FormShow();
  EXPECT_TRUE(Window.Journal.isEmpty());
}

TEST_F(MainFormLogicTest, ToolsBarHidesAfterSixSecondsAndClicksBringItBack) {
  Logic.tmrHidePnlToolsTimer();
  EXPECT_FALSE(Window.ToolsVisible);
  // A click shows the bar again and restarts its hide timer.
  Logic.MouseActivate();
  EXPECT_TRUE(Window.ToolsVisible);
  EXPECT_TRUE(Logic.tmrHidePnlTools().isActive());

  // Open settings keep the bar; a hidden window is left alone.
  Window.SettingsOpen = true;
  // With settings open, the tick keeps the bar visible and stops the timer.
  Logic.tmrHidePnlToolsTimer();
  EXPECT_TRUE(Window.ToolsVisible);
  EXPECT_FALSE(Logic.tmrHidePnlTools().isActive());
  Window.SettingsOpen = false;
  Window.Visible = false;
  Logic.tmrHidePnlToolsTimer();
  EXPECT_TRUE(Window.ToolsVisible);
  Window.Visible = true;
  Logic.tmrHidePnlToolsTimer();
  EXPECT_FALSE(Window.ToolsVisible);
}

// A desktop panel that restarts takes the tray host with it: a window hidden in the tray must
// come up, and go back to a tray that returns only at the end of the next task.
TEST_F(MainFormLogicTest, ALostTrayBringsTheWindowUpAndAReturningOneIsUsedAgain) {
  // The tray watch timer runs from creation; the window then goes to the tray while a live task is
  // shown.
  EXPECT_TRUE(Logic.tmrTrayWatch().isActive());
  Present(Msg(mkTask, ctDirectPlay, "rtmp://a"));
  Logic.btnCloseClick();
  Window.Journal.clear();

  Logic.tmrTrayWatchTimer();
  EXPECT_TRUE(Window.Journal.isEmpty()) << "nothing changed";

  Window.Tray = false;
  Logic.tmrTrayWatchTimer();
  // Losing the tray while the window is hidden unmutes the live sound, shows the window and logs
  // the loss once.
  EXPECT_EQ(Window.Journal, (QStringList{"unmute", "ShowWindow"}));
  EXPECT_EQ(Log.Hints.filter(QStringLiteral("系统托盘已消失")).size(), 1);
  Window.Journal.clear();
  Logic.tmrTrayWatchTimer();
  // Another tick without the tray does nothing, and the hide timer from this task end then leaves
  // the window up.
  Logic.PresentMsg(Msg(mkTaskEnd));
  Logic.tmrTimerOutHideTimer();
  EXPECT_FALSE(Window.Journal.contains("HideWindow")) << "no tray: the window stays up";
  EXPECT_TRUE(Log.Hints.filter(QStringLiteral("系统托盘不可用")).isEmpty()) << "said once already";

  Window.Tray = true;
  // The tray's return is logged, and the end of the next task hides the window into it again.
  Logic.tmrTrayWatchTimer();
  EXPECT_EQ(Log.Hints.filter(QStringLiteral("系统托盘已恢复")).size(), 1);
  Present(Msg(mkTask, ctNotify, "http://n.html"));
  Logic.PresentMsg(Msg(mkTaskEnd));
  Window.Journal.clear();
  Logic.tmrTimerOutHideTimer();
  EXPECT_EQ(Window.Journal, QStringList{"HideWindow"});

  // Lost while the window is up: it simply stays up.
  Window.Visible = true;
  Window.Journal.clear();
  Window.Tray = false;
  Logic.tmrTrayWatchTimer();
  EXPECT_TRUE(Window.Journal.isEmpty());
}

TEST_F(MainFormLogicTest, LockedToolsBarStaysHiddenUntilUnlockedAndClicked) {
  // Locking hides the bar and stops its timer, and clicks do not bring it back.
  Logic.SetLockScreen(true);
  EXPECT_FALSE(Window.ToolsVisible);
  EXPECT_FALSE(Logic.tmrHidePnlTools().isActive());
  Logic.MouseActivate();
  EXPECT_FALSE(Window.ToolsVisible);
  Window.ToolsVisible = true;  // shown some other way
  Logic.SetLockScreen(true);
  EXPECT_FALSE(Window.ToolsVisible) << "every schedule message hides it again while locked";

  // Unlocking leaves the bar hidden until the next click.
  Logic.SetLockScreen(false);
  EXPECT_FALSE(Logic.LockScreen());
  EXPECT_FALSE(Window.ToolsVisible);
  Logic.MouseActivate();
  EXPECT_TRUE(Window.ToolsVisible);
}

TEST_F(MainFormLogicTest, HidingSilencesAndATrayClickResumesWhatWasShown) {
  struct Case {
    TContentType type;
    QString resume;
  };
  for (const Case& c :
       {Case{ctDirectPlay, "unmute"}, Case{ctPointPlay, "PointResume"}, Case{ctNotify, "NoticeResume"}}) {
    Present(Msg(mkTask, c.type, "x"));
    // Closing pauses on-demand, mutes live and cancels any notice preload whatever is shown, then
    // hides; the message stays current so it can be resumed.
    Logic.btnCloseClick();
    EXPECT_EQ(Window.Journal, (QStringList{"PointPause", "mute", "NoticeCancelPreload", "HideWindow"}));
    EXPECT_TRUE(Logic.CurMsg().Valid);
    Window.Journal.clear();
    // The tray click resumes only the frame of the current content type, then shows the window.
    Logic.CoolTrayIcon1Click();
    EXPECT_EQ(Window.Journal, (QStringList{c.resume, "ShowWindow"}));
  }
  // The system close command and "Power Off" only hide.
  Window.Journal.clear();
  Logic.FormCloseQuery();
  EXPECT_EQ(Window.Journal.last(), "HideWindow");
}

TEST_F(MainFormLogicTest, TrayClickBeforeLoginOrWhileExitingNeverShowsTheMainWindow) {
  Window.IsLoggedIn = false;
  // Before login, the tray click opens the login window instead.
  Logic.CoolTrayIcon1Click();
  EXPECT_EQ(Window.Journal, QStringList{"ShowLoginWindow"});
  Window.Journal.clear();
  Window.IsLoggedIn = true;
  AppStatus.Closing = true;
  // While the application is closing, the tray click does nothing.
  Logic.CoolTrayIcon1Click();
  EXPECT_TRUE(Window.Journal.isEmpty());
  // Logged in without a task: the window comes up with whatever it shows.
  AppStatus.Closing = false;
  Logic.CoolTrayIcon1Click();
  EXPECT_EQ(Window.Journal, QStringList{"ShowWindow"});
}

TEST_F(MainFormLogicTest, ExitStopsTheFramesAndEndsTwoSecondsLaterEvenWhenAStopFails) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    AppStatus.Closing = false;
    Window.Visible = true;
    Window.PointStopFails = fails;
    Window.Journal.clear();
    // Exit sets Closing, hides the window, stops live, cancels the preload and stops on-demand,
    // then leaves Terminate to tmrClose; a throw from PointStop does not escape N4Click and the
    // timer still starts.
    Logic.N4Click();
    EXPECT_TRUE(AppStatus.Closing);
    EXPECT_EQ(Window.Journal, (QStringList{"HideWindow", "LiveStop", "NoticeCancelPreload", "PointStop"}));
    EXPECT_TRUE(Logic.tmrClose().isActive());
    Logic.tmrCloseTimer();
    EXPECT_EQ(Window.Journal.last(), "Terminate");
    EXPECT_FALSE(Logic.tmrClose().isActive());
  }
}

TEST_F(MainFormLogicTest, RemoteMessagesStopAFrameOrExit) {
  // A stop with 1 pauses on-demand, with 2 stops live and with 3 does nothing; a message number
  // other than the two constants is ignored; the exit message runs the same steps as N4Click.
  const std::tuple<quint32, qint64, QStringList> cases[] = {
      {kWmRemoteStop, 1, {"PointPause"}},
      {kWmRemoteStop, 2, {"LiveStop"}},
      {kWmRemoteStop, 3, {}},
      {0x40E, 1, {}},
      {kWmRemoteExit, 0, {"HideWindow", "LiveStop", "NoticeCancelPreload", "PointStop"}},
  };
  Present(Msg(mkTask, ctDirectPlay, "rtmp://a"));
  for (const auto& [message, wParam, journal] : cases) {
    Window.Journal.clear();
    Logic.RemoteMessage(message, wParam);
    EXPECT_EQ(Window.Journal, journal) << message << " " << wParam;
    EXPECT_EQ(Logic.CurPanel(), TPanelId::DirectPlayer) << "the panel is not changed";
  }
  // Closing was set by the remote exit row.
  EXPECT_TRUE(AppStatus.Closing);
}

}  // namespace

int main(int argc, char** argv) {
  // The timers need an application object; nothing here runs its loop.
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
