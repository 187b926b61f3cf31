#pragma once
// The web view of the frames: Qt WebEngine in a widget, made fit for a terminal that nobody
// attends: no dialog ever waits for a click, a page whose render process dies or hangs comes
// back, and a page that fails to load shows the terminal's own picture and is tried again.

#include "frames/uMediaViews.h"
#include "platform/uLogSink.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

class QStackedLayout;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineView;
class TErrorPanel;
class TWebPage;

// Call first in main(), before the QApplication exists: Chromium refuses to start its sandbox
// as root, and Qt WebEngine must share OpenGL contexts with the widgets.
void PrepareWebEngineEnvironment();

// When to load a page again after its render process died. Deaths in a row wait longer each
// time (first, doubled, up to max); a page that stayed alive long enough after loading counts
// as recovered, and the next death waits the first delay again. Times are the caller's
// monotonic milliseconds, so the decisions are tested without waiting.
class TRenderRestartPolicy {
 public:
  using ms = std::chrono::milliseconds;

  explicit TRenderRestartPolicy(ms first = std::chrono::seconds(2), ms max = std::chrono::seconds(60),
                                ms stableAfter = std::chrono::seconds(60));

  // A page finished loading successfully at `now`.
  void PageLoaded(ms now);
  // The render process died at `now`: how long to wait before loading again.
  ms RenderDied(ms now);

 private:
  ms FFirst;
  ms FMax;
  ms FStableAfter;
  ms FNext;
  std::optional<ms> FLoadedAt;  // since the last death
};

class TWebView : public QWidget, public IWebView {
 public:
  explicit TWebView(ILogSink& log, QWidget* parent = nullptr);
  ~TWebView() override;

  void LoadUrl(const QString& url) override;
  // A hung page cannot be left by loading another: its render process would have to take part.
  // So the watchdog keeps asking until the empty page has loaded, and ends a process that does
  // not answer; nothing is loaded again after that.
  void Release() override;
  void RunScript(const QString& script) override;
  void SetFrameLoadScript(const QString& script) override;
  void SetBackgroundBlack() override;
  bool BrowserCreated() const override;

  void SetVisible(bool visible) override;
  bool IsVisible() const override;

  QWebEnginePage* Page() const;
  QWebEngineView* View() const;

  // Whether a reload (after a render process death or a failed load) waits for its back-off.
  bool RestartPending() const;
  // Whether the terminal's error picture stands in for a page that failed to load.
  bool ErrorShown() const;
  // For the IT staff's status query: the page, whether it failed or waits for a reload, and its
  // render process with the CPU time and memory it has taken.
  QJsonObject Status() const;
  // Whether the view holds no page of a task (never loaded one, or released it).
  bool Released() const;

  // How often a loaded page is asked a trivial script, from the end of its load. A page that has
  // not answered by the next ask (a script looping for ever) has hung: its render process is
  // ended, which reloads the page after the back-off, as for any other death of it.
  static constexpr std::chrono::milliseconds kPingInterval{5000};
  // One tick of that check; the timer calls it.
  void PingTick();

 private:
  void RenderProcessTerminated(int status, int exitCode);
  void LoadingChanged(const QWebEngineLoadingInfo& info);
  void LoadFailed(const QWebEngineLoadingInfo& info);
  void ShowError(bool shown);
  // Loads the page again after the policy's back-off, unless a reload is planned already; what
  // happened and the reason go to the log.
  void PlanReload(const QString& what, TRenderRestartPolicy& policy, const QString& reason);
  void Restart();

  ILogSink& FLog;
  QStackedLayout* FLayout;
  QWebEngineView* FView;
  TErrorPanel* FErrorPanel;
  TWebPage* FPage;
  QString FLastUrl;  // what a recovery loads again; empty once released
  TRenderRestartPolicy FPolicy;
  // Failed loads are tried again less eagerly: the server or the network needs the time.
  TRenderRestartPolicy FRetryPolicy{std::chrono::seconds(5), std::chrono::seconds(60)};
  QString FRestartReason;  // why the pending reload was planned, for its log line
  QElapsedTimer FClock;
  QTimer FRestartTimer;  // a member: it cannot fire after the view is gone
  QTimer FPingTimer;
  int FPingsSent = 0;
  int FPingsAnswered = 0;
};
