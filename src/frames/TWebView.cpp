#include "TWebView.h"

#include "frames/TPanels.h"
#include "platform/uProcessStats.h"

#include <QCoreApplication>
#include <QStackedLayout>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <signal.h>
#include <unistd.h>

#include <algorithm>

void PrepareWebEngineEnvironment() {
  if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// ---------------------------------------------------------------------------------------------

TRenderRestartPolicy::TRenderRestartPolicy(ms first, ms max, ms stableAfter)
    : FFirst(first), FMax(max), FStableAfter(stableAfter), FNext(first) {}

void TRenderRestartPolicy::PageLoaded(ms now) {
  // The first good load after a death is where the page's life is counted from.
  if (!FLoadedAt) FLoadedAt = now;
}

TRenderRestartPolicy::ms TRenderRestartPolicy::RenderDied(ms now) {
  if (FLoadedAt && now - *FLoadedAt >= FStableAfter) FNext = FFirst;
  FLoadedAt.reset();
  const ms delay = FNext;
  FNext = std::min(FNext * 2, FMax);
  return delay;
}

// ---------------------------------------------------------------------------------------------

namespace {

const QString kFrameLoadScriptName = QStringLiteral("vireo-frame-load");

QUrl BlankUrl() { return QUrl(QStringLiteral("about:blank")); }

const char* TerminationText(int status) {
  switch (status) {
    case QWebEnginePage::AbnormalTerminationStatus: return "ended abnormally";
    case QWebEnginePage::CrashedTerminationStatus: return "crashed";
    case QWebEnginePage::KilledTerminationStatus: return "was killed";
    default: return "ended";
  }
}

// What kind of failure ended a load, for the log.
const char* ErrorDomainText(QWebEngineLoadingInfo::ErrorDomain domain) {
  switch (domain) {
    case QWebEngineLoadingInfo::CertificateErrorDomain: return "certificate error";
    case QWebEngineLoadingInfo::DnsErrorDomain: return "name lookup failed";
    case QWebEngineLoadingInfo::ConnectionErrorDomain: return "connection failed";
    case QWebEngineLoadingInfo::HttpStatusCodeDomain: return "HTTP error status";
    case QWebEngineLoadingInfo::HttpErrorDomain: return "HTTP error";
    case QWebEngineLoadingInfo::FtpErrorDomain: return "FTP error";
    default: return "failed";
  }
}

// A JavaScript text for the log: on one line and not endless.
QString Quoted(const QString& text) {
  QString line = text.simplified();
  if (line.size() > 200) line = line.left(200) + QStringLiteral("…");
  return '"' + line + '"';
}

}  // namespace

// Nobody stands at the terminal, so no page dialog may wait for a click: alerts go to the
// handler, questions are answered at once.
class TWebPage final : public QWebEnginePage {
  Q_OBJECT

 public:
  TWebPage(ILogSink& log, QObject* parent) : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent), FLog(log) {}

 signals:
  void Alert(const QString& text);

 protected:
  void javaScriptAlert(const QUrl&, const QString& msg) override { emit Alert(msg); }

  bool javaScriptConfirm(const QUrl& origin, const QString& msg) override {
    // Leaving a page that asks before unload comes here too; refusing would keep every later
    // page out of this view.
    if (msg == UnloadQuestion()) {
      FLog.LogHint(QStringLiteral("Web page %1 asked before being left; left it").arg(origin.toString()));
      return true;
    }
    FLog.LogHint(QStringLiteral("Web page %1 asked confirm(%2) with nobody to answer; answered cancel")
                     .arg(origin.toString(), Quoted(msg)));
    return false;
  }

  bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString&, QString*) override {
    FLog.LogHint(QStringLiteral("Web page %1 asked prompt(%2) with nobody to answer; answered cancel")
                     .arg(origin.toString(), Quoted(msg)));
    return false;
  }

 private:
  // The text Qt WebEngine hands to javaScriptConfirm for a page's beforeunload question.
  static QString UnloadQuestion() {
    return QCoreApplication::translate(
        "QWebEnginePage", "Are you sure you want to leave this page? Changes that you made may not be saved.");
  }

  ILogSink& FLog;
};

// ---------------------------------------------------------------------------------------------

TWebView::TWebView(ILogSink& log, QWidget* parent)
    : QWidget(parent),
      FLog(log),
      FLayout(new QStackedLayout(this)),
      FView(new QWebEngineView(this)),
      FErrorPanel(new TErrorPanel(QStringLiteral(":/frames/pictures/page-error.png"), this)),
      FPage(new TWebPage(log, FView)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->addWidget(FView);
  FLayout->addWidget(FErrorPanel);
  FLayout->setCurrentWidget(FView);

  // Pages of the platform start their media themselves, with sound, and no one will click.
  FPage->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  // A failed load shows the terminal's own picture, not the engine's English page.
  FPage->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  FView->setPage(FPage);

  FClock.start();
  FRestartTimer.setSingleShot(true);
  connect(&FRestartTimer, &QTimer::timeout, this, [this] { Restart(); });
  FPingTimer.setInterval(kPingInterval);
  connect(&FPingTimer, &QTimer::timeout, this, [this] { PingTick(); });
  // Only a loaded page is asked: a load may take long (a slow server, a busy machine), and a
  // navigation may drop the answer of a script asked before it.
  connect(FPage, &QWebEnginePage::loadStarted, this, [this] {
    if (Released()) return;  // leaving a released page is watched until it is left
    FPingTimer.stop();
    FPingsAnswered = FPingsSent;
  });

  // Raised from the event loop: the handler may hide, reload or delete this view, which it
  // must not do inside Chromium's dialog call.
  connect(FPage, &TWebPage::Alert, this,
          [this](const QString& text) { QTimer::singleShot(0, this, [this, text] { emit Events.JsAlert(text); }); });
  connect(FPage, &QWebEnginePage::loadingChanged, this,
          [this](const QWebEngineLoadingInfo& info) { LoadingChanged(info); });
  connect(FPage, &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            RenderProcessTerminated(status, exitCode);
          });
}

TWebView::~TWebView() {
  // The page goes first, while everything its signals reach still exists.
  FRestartTimer.stop();
  FPingTimer.stop();
  FPage->disconnect(this);
  delete FView;
}

void TWebView::LoadUrl(const QString& url) {
  FRestartTimer.stop();                   // what is asked now replaces a pending recovery
  if (url != FLastUrl) ShowError(false);  // another page: its own load decides
  FLastUrl = url;
  FPage->load(QUrl::fromUserInput(url));
}

void TWebView::Release() {
  FRestartTimer.stop();
  ShowError(false);
  if (Released()) return;
  FLastUrl.clear();
  FPingsAnswered = FPingsSent;
  FPingTimer.start();
  FPage->load(BlankUrl());
}

bool TWebView::Released() const { return FLastUrl.isEmpty(); }

void TWebView::PingTick() {
  if (FRestartTimer.isActive()) return;  // the page is gone until the reload
  if (FPingsAnswered != FPingsSent) {
    const qint64 pid = FPage->renderProcessPid();
    FLog.LogHint(QStringLiteral("Web page stopped answering (no answer within %1 s), ending its render process %2: %3")
                     .arg(kPingInterval.count() / 1000)
                     .arg(pid)
                     .arg(Released() ? FPage->url().toString() : FLastUrl));
    FPingsAnswered = FPingsSent;
    // Its death is reported like any other and reloads the page after the back-off.
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
    return;
  }
  const int ping = ++FPingsSent;
  // The page's own scripts never see it: it runs in a world of its own.
  FPage->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                       [this, ping](const QVariant&) { FPingsAnswered = std::max(FPingsAnswered, ping); });
}

void TWebView::RunScript(const QString& script) { FPage->runJavaScript(script, QWebEngineScript::MainWorld); }

void TWebView::SetFrameLoadScript(const QString& script) {
  QWebEngineScriptCollection& scripts = FPage->scripts();
  for (const QWebEngineScript& old : scripts.find(kFrameLoadScriptName)) scripts.remove(old);
  if (script.isEmpty()) return;
  QWebEngineScript frameLoad;
  frameLoad.setName(kFrameLoadScriptName);
  frameLoad.setSourceCode(script);
  // Deferred runs when each frame's load has finished (or half a second after its document is
  // ready, when a resource keeps it loading), which is when the frame's content can be used.
  frameLoad.setInjectionPoint(QWebEngineScript::Deferred);
  frameLoad.setRunsOnSubFrames(true);
  frameLoad.setWorldId(QWebEngineScript::MainWorld);
  scripts.insert(frameLoad);
}

void TWebView::SetBackgroundBlack() { FPage->setBackgroundColor(Qt::black); }

bool TWebView::BrowserCreated() const { return FPage != nullptr; }

void TWebView::SetVisible(bool visible) { setVisible(visible); }

bool TWebView::IsVisible() const { return !isHidden(); }

QWebEnginePage* TWebView::Page() const { return FPage; }

QWebEngineView* TWebView::View() const { return FView; }

bool TWebView::RestartPending() const { return FRestartTimer.isActive(); }

QJsonObject TWebView::Status() const {
  QJsonObject status{{QStringLiteral("name"), objectName()},
                     {QStringLiteral("address"), Released() ? QString() : FLastUrl},
                     {QStringLiteral("visible"), isVisible()},
                     {QStringLiteral("failed"), ErrorShown()},
                     {QStringLiteral("reloadPending"), RestartPending()}};
  const qint64 pid = FPage->renderProcessPid();
  if (const auto process = ReadProcessStats(pid)) {
    status.insert(QStringLiteral("renderProcess"), QJsonObject{{QStringLiteral("pid"), pid},
                                                               {QStringLiteral("cpuSeconds"), process->CpuSeconds},
                                                               {QStringLiteral("memoryBytes"), process->RssBytes}});
  }
  return status;
}

bool TWebView::ErrorShown() const { return FLayout->currentWidget() == FErrorPanel; }

void TWebView::ShowError(bool shown) { FLayout->setCurrentWidget(shown ? static_cast<QWidget*>(FErrorPanel) : FView); }

void TWebView::LoadingChanged(const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
  const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
  // A released view is watched only until its empty page has loaded (Release started the
  // watch); a load event after that, or after its render process ended, starts nothing.
  if (!Released())
    FPingTimer.start();
  else if (info.url() == BlankUrl())
    FPingTimer.stop();
  if (ok) {
    ShowError(false);
    const auto now = std::chrono::milliseconds(FClock.elapsed());
    FPolicy.PageLoaded(now);
    FRetryPolicy.PageLoaded(now);
  } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && !Released()) {
    // (A load that was stopped or replaced did not fail; an empty page has nothing to show.)
    LoadFailed(info);
  }
  // Last: the handler may do anything to this view. A failed load leaves the page's address as
  // it was, so the load's own is reported.
  emit Events.LoadEnd(info.url().toString(), ok);
}

void TWebView::LoadFailed(const QWebEngineLoadingInfo& info) {
  const QString what = QStringLiteral("Web page failed to load (%1 %2: %3): %4")
                           .arg(QLatin1String(ErrorDomainText(info.errorDomain())))
                           .arg(info.errorCode())
                           .arg(info.errorString(), info.url().toString());
  ShowError(true);
  PlanReload(what, FRetryPolicy, QStringLiteral("after it failed to load"));
}

void TWebView::PlanReload(const QString& what, TRenderRestartPolicy& policy, const QString& reason) {
  if (FRestartTimer.isActive()) {
    FLog.LogHint(what + QStringLiteral("; loading it again is already planned"));
    return;
  }
  const auto delay = policy.RenderDied(std::chrono::milliseconds(FClock.elapsed()));
  FLog.LogHint(what + QStringLiteral("; loading it again in %1 s").arg(static_cast<double>(delay.count()) / 1000.0));
  FRestartReason = reason;
  FRestartTimer.start(delay);
}

void TWebView::RenderProcessTerminated(int status, int exitCode) {
  if (status == QWebEnginePage::NormalTerminationStatus) return;
  FPingTimer.stop();  // nothing answers until a page is loaded again
  const QString what = QStringLiteral("Web page render process %1 (status %2, exit code %3) showing %4")
                           .arg(QLatin1String(TerminationText(status)))
                           .arg(status)
                           .arg(exitCode)
                           .arg(Released() ? QStringLiteral("no page of a task") : FLastUrl);
  if (Released()) {
    FLog.LogHint(what + QStringLiteral("; nothing to load again"));
    return;
  }
  PlanReload(what, FPolicy, QStringLiteral("after its render process ended"));
}

void TWebView::Restart() {
  FLog.LogHint(QStringLiteral("Loading %1 again %2").arg(FLastUrl, FRestartReason));
  FPage->load(QUrl::fromUserInput(FLastUrl));
}

#include "TWebView.moc"
