/*
 * Decides what the main window shows. Server messages, button clicks, tray clicks, remote messages
 * and timers all lead to one current panel, with FCurPanel and FCurMsg as the shared state. Every
 * panel change goes through SwitchPanel, which hides the old panel and winds down its frame before
 * showing the new one. The Show methods then post a present request, and PresentRequest, called
 * later with that code, starts the content from the message stored in the settings. Timers hide
 * the login note, the tools and the window after set delays, and end the program after a close.
 */
#include "ui/uMainFormLogic.h"

#include "ui/uRemoteMessages.h"

#include <exception>

namespace {

void StartIfIdle(QTimer& timer) {
  if (!timer.isActive()) timer.start();
}

}  // namespace

TMainFormLogic::TMainFormLogic(TMainFormContext context, IMainFormView& view, IMainFrames& frames, QObject* parent)
    : QObject(parent), FContext(context), FView(view), FFrames(frames) {
  // Each timer gets its interval here once, and later start calls reuse it.
  const std::pair<QTimer*, std::chrono::milliseconds> timers[] = {
      {&FHideLoginState, kHideLoginStateInterval},
      {&FHideSelf, kHideSelfInterval},
      {&FTimerOutHide, kTimerOutHideInterval},
      {&FHidePnlTools, kHidePnlToolsInterval},
      {&FClose, kCloseInterval},
      {&FTrayWatch, kTrayWatchInterval},
  };
  for (const auto& [timer, interval] : timers) timer->setInterval(interval);
  connect(&FHideLoginState, &QTimer::timeout, this, &TMainFormLogic::tmrHideLoginStateTimer);
  connect(&FHideSelf, &QTimer::timeout, this, &TMainFormLogic::tmrHideSelfTimer);
  connect(&FTimerOutHide, &QTimer::timeout, this, &TMainFormLogic::tmrTimerOutHideTimer);
  connect(&FHidePnlTools, &QTimer::timeout, this, &TMainFormLogic::tmrHidePnlToolsTimer);
  connect(&FClose, &QTimer::timeout, this, &TMainFormLogic::tmrCloseTimer);
  connect(&FTrayWatch, &QTimer::timeout, this, &TMainFormLogic::tmrTrayWatchTimer);
}

void TMainFormLogic::FormCreate() {
  SwitchPanel(TPanelId::MainImg, TButtonId::None);
  HideLoginState();
  FLockScreen = false;
  FTrayWasAvailable = FView.TrayAvailable();
  // FTrayWasAvailable is set before the watch starts, so the watch reports only changes after
  // start-up.
  FTrayWatch.start();
}

void TMainFormLogic::tmrTrayWatchTimer() {
  const bool available = FView.TrayAvailable();
  if (available == FTrayWasAvailable) return;
  FTrayWasAvailable = available;
  if (available) {
    // The icon docks in the new host by itself; the window goes back to the tray at the end of
    // the next task, as after a start.
    FContext.Log.LogHint(QStringLiteral("系统托盘已恢复：任务结束后主窗口将再次隐藏到托盘"));
    FNoTrayLogged = false;
    return;
  }
  FContext.Log.LogHint(QStringLiteral("系统托盘已消失：显示主窗口"));
  FNoTrayLogged = true;  // said just now
  // Brought up as a click on the icon would have: what was silenced goes on.
  if (!FView.WindowVisible() && !FContext.AppStatus.Closing) CoolTrayIcon1Click();
}

QString TMainFormLogic::Describe(const TServerMsg& msg) {
  return QStringLiteral("PresentMsg Kind=%1 ContentType=%2 ScheduleId=%3 Valid=%4 Url=%5")
      .arg(static_cast<int>(msg.Kind))
      .arg(static_cast<int>(msg.ContentType))
      .arg(msg.ScheduleId)
      .arg(msg.Valid ? 1 : 0)
      .arg(msg.Url);
}

void TMainFormLogic::PresentMsg(const TServerMsg& msg) {
  // An empty schedule ends "a task" at every tick; only ends that change the screen are described.
  if (msg.Kind != mkTaskEnd || FCurMsg.Valid) FContext.Log.LogHint(Describe(msg));
  if (msg.Kind == mkTask) {
    FCurMsg = msg;
    // The kept copy drops its task list, because later code reads only its kind, content type and
    // validity.
    FCurMsg.Tasks.clear();
    // A new task cancels any pending hide left by an earlier task end.
    FTimerOutHide.stop();
  }
  switch (msg.Kind) {
    case mkTaskEnd:
      FContext.Log.LogHint(QStringLiteral("任务超时"));
      if (FCurMsg.ContentType == ctDirectPlay) FFrames.SetLiveActive(false);
      if (FCurMsg.Valid) {
        FCurMsg.Valid = false;
        // The hide timer starts only when something other than the idle picture was on screen. A
        // task end that finds the idle picture already shown leaves the window as it is.
        if (FCurPanel != TPanelId::MainImg) StartIfIdle(FTimerOutHide);
        SwitchPanel(TPanelId::MainImg, TButtonId::None);
      }
      return;
    case mkIdle:
      SwitchPanel(TPanelId::MainImg, TButtonId::None);
      ShowMain();
      return;
    case mkNoticePreload: FFrames.NoticePreload(msg); return;
    case mkTask: break;
    // Any other kind of message is ignored.
    default: return;
  }

  // The task list's error code and message are logged only when its current task is the one this
  // message carries.
  if (const auto task = FContext.TaskList.CurrentTask(); task && task->ScheduleId == msg.ScheduleId) {
    AddLog(QStringLiteral("errorCode:  ") + task->ErrorCode);
    AddLog(QStringLiteral("Message:   ") + task->Message);
  }
  TIniParams& params = FContext.IniParams;
  switch (msg.ContentType) {
    case ctDirectPlay:
      params.DirectPlayMsg = msg;
      ShowDirectPlayer();
      AddLog(msg.Url);
      break;
    case ctPointPlay:
      params.PointPlayMsg = msg;
      ShowPointPlayer();
      AddLog(msg.Url);
      FFrames.SetLiveActive(false);
      break;
    case ctNotify:
      params.NotifyPageMsg = msg;
      ShowNotifyPage();
      AddLog(msg.Url);
      AddLog(msg.Attachment.Uri);
      FFrames.SetLiveActive(false);
      break;
    // An unknown content type returns before ShowMain, so the window is not brought up.
    default: return;
  }
  ShowMain();
}

void TMainFormLogic::PresentRequest(int code) {
  // Every present request first waits kPresentPause through the view, then starts the frame from
  // the message stored in the settings for that kind.
  FView.Sleep(kPresentPause);
  const TIniParams& params = FContext.IniParams;
  switch (code) {
    case prNotice: FFrames.NoticeShow(params.NotifyPageMsg); break;
    case prPointPlayer: FFrames.PointPlayTask(params.PointPlayMsg); break;
    case prLive: FFrames.LiveToDo(params.DirectPlayMsg); break;
    case prListPage: FFrames.ListLoad(); break;
    default: break;
  }
}

void TMainFormLogic::SwitchPanel(TPanelId panel, TButtonId button) {
  // The same panel again: the start request posted next restarts its content. The live frame is
  // left running, so a new stream replaces the old one without a blank page in between.
  if (panel == FCurPanel) return;
  const TPanelId old = FCurPanel;
  // The first switch after start-up has no old panel to hide.
  if (old != TPanelId::None) {
    FView.SetPanelVisible(old, false);
    if (FCurButton != TButtonId::None) FView.SetButtonMarked(FCurButton, false);
  }
  // The old frame is wound down only after its panel is hidden. Live stops, the on-demand player
  // only pauses so that PointResume can continue it, and the notice drops any preload before
  // leaving.
  switch (old) {
    case TPanelId::DirectPlayer: FFrames.LiveStop(); break;
    case TPanelId::PointPlayer: FFrames.PointPause(); break;
    case TPanelId::NotifyPage:
      FFrames.NoticeCancelPreload();
      FFrames.NoticeLeave();
      break;
    case TPanelId::PointPlayPage: FFrames.ListLeave(); break;
    default: break;
  }
  FCurButton = button;
  FCurPanel = panel;
  FView.SetPanelVisible(panel, true);
  if (button != TButtonId::None) FView.SetButtonMarked(button, true);
}

void TMainFormLogic::ShowDirectPlayer() {
  SwitchPanel(TPanelId::DirectPlayer, TButtonId::DirectPlay);
  FView.PostPresentRequest(prLive);
}

void TMainFormLogic::ShowPointPlayer() {
  SwitchPanel(TPanelId::PointPlayer, TButtonId::PointPlayPage);
  FView.PostPresentRequest(prPointPlayer);
}

void TMainFormLogic::ShowPointPlayPage() {
  SwitchPanel(TPanelId::PointPlayPage, TButtonId::PointPlayPage);
  FView.PostPresentRequest(prListPage);
}

void TMainFormLogic::ShowNotifyPage() {
  // The page starts loading a second before its panel appears.
  FView.PostPresentRequest(prNotice);
  FView.Delay(kNoticeSwitchDelay);
  SwitchPanel(TPanelId::NotifyPage, TButtonId::Notify);
}

bool TMainFormLogic::CurrentTask(TServerMsg& msg) const {
  FContext.TaskList.CurrentMsg(msg);
  return msg.Valid;
}

void TMainFormLogic::btnDirectPlayClick() {
  // Clicking the button of the panel already shown does nothing. Otherwise the live player opens
  // only while the current task is a live one.
  if (FCurPanel == TPanelId::DirectPlayer) return;
  TServerMsg task;
  if (CurrentTask(task) && task.ContentType == ctDirectPlay)
    ShowDirectPlayer();
  else
    FView.ShowTip(kNotLiveTip);
}

void TMainFormLogic::btnNotifyClick() {
  if (FCurPanel == TPanelId::NotifyPage) return;
  TServerMsg task;
  if (CurrentTask(task) && task.ContentType == ctNotify)
    ShowNotifyPage();
  else
    FView.ShowTip(kNotNoticeTip);
}

void TMainFormLogic::btnPointPlayPageMouseUp() {
  // The on-demand list is open to the user only while no task is on.
  TServerMsg task;
  if (!CurrentTask(task)) {
    ShowPointPlayPage();
    return;
  }
  // While an on-demand task is on, the click does nothing and shows no tip. Any other task gets
  // the tip.
  if (task.ContentType != ctPointPlay) FView.ShowTip(kNotPointTip);
}

void TMainFormLogic::btnSettingClick() { FView.ShowSettings(); }

void TMainFormLogic::PointPlaySelected(const TServerMsg& msg) {
  FContext.IniParams.PointPlayMsg = msg;
  ShowPointPlayer();
  AddLog(QStringLiteral("点击播放点播 ： ") + msg.Url);
}

void TMainFormLogic::PointPlayRequestFailed() { FView.ShowTip(kNoStreamTip); }

void TMainFormLogic::PageAlert(const QString& text) { FView.ShowTip(text); }

void TMainFormLogic::PointPlayerEndReached() {
  // A looping video repeats by itself.
  if (!FContext.IniParams.LoopPointPlay) ShowPointPlayPage();
}

void TMainFormLogic::ShowLoginState() {
  StartIfIdle(FHideLoginState);
  // Only the first six characters of the terminal number are shown, so "12345678" appears as
  // "123456  登录成功".
  FView.SetLoginState(true, FContext.IniParams.SvrUser.left(6) + QStringLiteral("  登录成功"));
}

void TMainFormLogic::HideLoginState() {
  FHideLoginState.stop();
  FView.SetLoginState(false, {});
}

void TMainFormLogic::tmrHideLoginStateTimer() { HideLoginState(); }

void TMainFormLogic::SetLockScreen(bool lock) {
  // While the screen is locked, every call hides the tools again, including a call that does not
  // change the lock.
  if (FLockScreen) FView.SetToolsVisible(false);
  if (lock == FLockScreen) return;
  FLockScreen = lock;
  if (lock) {
    FHidePnlTools.stop();
    FView.SetToolsVisible(false);
  } else {
    // Unlocking runs the timer's handler at once, which hides the tools unless the settings are
    // open or the window is hidden.
    tmrHidePnlToolsTimer();
  }
}

bool TMainFormLogic::TrayOrLogOnce() {
  if (FView.TrayAvailable()) return true;
  if (!FNoTrayLogged) {
    // The missing tray is logged only once. tmrTrayWatchTimer clears the flag when the tray comes
    // back, so a later loss is logged again.
    FNoTrayLogged = true;
    FContext.Log.LogHint(QStringLiteral("系统托盘不可用：主窗口保持显示，不隐藏到托盘"));
  }
  return false;
}

void TMainFormLogic::FormShow() {
  TIniParams& params = FContext.IniParams;
  // The window hides itself only on first use, with auto-hide on and a tray to bring it back from.
  // Clearing IsFirstUse makes this happen once, and the window stays transparent until the hide
  // timer fires.
  if (params.AutoHide && params.IsFirstUse && TrayOrLogOnce()) {
    params.IsFirstUse = false;
    FView.SetWindowTransparent(true);
    StartIfIdle(FHideSelf);
  }
  StartIfIdle(FHidePnlTools);
}

void TMainFormLogic::tmrHideSelfTimer() {
  FHideSelf.stop();
  FView.HideWindow();
  // Transparency is lifted only after hiding, so the window stays unseen during the delay and
  // looks normal when it is next shown.
  FView.SetWindowTransparent(false);
}

void TMainFormLogic::ShowMain() { FView.ShowWindow(); }

void TMainFormLogic::HideMain() { FView.HideWindow(); }

void TMainFormLogic::btnCloseClick() {
  // Closing only hides the window: the on-demand player pauses and the live sound is muted.
  // CoolTrayIcon1Click undoes these when the window comes back.
  FFrames.PointPause();
  FFrames.LiveSetMuted(true);
  FFrames.NoticeCancelPreload();
  HideMain();
}

void TMainFormLogic::FormCloseQuery() { btnCloseClick(); }

void TMainFormLogic::CoolTrayIcon1Click() {
  // Once closing has begun, tray clicks are ignored.
  if (FContext.AppStatus.Closing) return;
  if (!FView.LoggedIn()) {
    FView.ShowLoginWindow();
    return;
  }
  // Only a valid current task is resumed, and a notice resumes through NoticeResume.
  if (FCurMsg.Valid) {
    switch (FCurMsg.ContentType) {
      case ctDirectPlay: FFrames.LiveSetMuted(false); break;
      case ctPointPlay: FFrames.PointResume(); break;
      case ctNotify: FFrames.NoticeResume(); break;
      default: break;
    }
  }
  ShowMain();
}

void TMainFormLogic::N4Click() {
  // Closing is set first, so tray clicks and the tray watch no longer bring the window up while
  // the program winds down.
  FContext.AppStatus.Closing = true;
  if (FView.WindowVisible()) FView.HideWindow();
  // The program ends in any case, also when a frame fails to stop.
  try {
    FFrames.LiveStop();
    FFrames.NoticeCancelPreload();
    FFrames.PointStop();
  } catch (const std::exception& e) {
    FContext.Log.LogHint(QStringLiteral("退出时停止播放失败：") + QString::fromUtf8(e.what()));
  }
  // The view's Terminate runs only when FClose fires, after kCloseInterval.
  StartIfIdle(FClose);
}

void TMainFormLogic::tmrCloseTimer() {
  FClose.stop();
  FView.Terminate();
}

void TMainFormLogic::tmrTimerOutHideTimer() {
  FTimerOutHide.stop();
  if (TrayOrLogOnce()) HideMain();
}

void TMainFormLogic::tmrHidePnlToolsTimer() {
  FHidePnlTools.stop();
  // The tools stay up while the settings are open, and a hidden window needs no hiding.
  if (FView.SettingsVisible() || !FView.WindowVisible()) return;
  FView.SetToolsVisible(false);
  FView.GiveUpActivation();
}

void TMainFormLogic::MouseActivate() {
  if (FLockScreen) return;
  FView.SetToolsVisible(true);
  // Stopping and then starting the timer makes every mouse activation begin the full hide interval
  // again.
  FHidePnlTools.stop();
  FView.GiveUpActivation();
  FHidePnlTools.start();
}

void TMainFormLogic::RemoteMessage(quint32 message, qint64 wParam) {
  if (message == kWmRemoteExit) {
    N4Click();
    return;
  }
  if (message != kWmRemoteStop) return;
  // wParam 1 pauses the on-demand player and wParam 2 stops live; any other value does nothing.
  // Messages other than stop and exit are ignored.
  if (wParam == 1) FFrames.PointPause();
  if (wParam == 2) FFrames.LiveStop();
}
