/*
 * Builds the preview window around a frame deck and turns what its frames do into JSON events, one
 * per line of stdout. The constructor copies the URLs from the options and creates the deck over
 * the shared parameters, status and log. It then connects the list and notice pages' signals, both
 * video players and four web views to EmitEvent. Run maps each parsed command to deck calls and
 * usually shows the matching panel. The frames' log lines arrive through TPreviewLog as "log"
 * events, and the destructor stops both players before the members go away.
 */
#include "TPreviewWindow.h"

#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

using json = nlohmann::json;

std::string Utf8(const QString& text) { return text.toStdString(); }

// Time events come several times a second; one a second tells an integrator enough.
constexpr qint64 kTimeEventGapMs = 1000;

// Builds a task message with the given content type and URL. Preload changes its Kind afterwards.
TServerMsg Message(TContentType type, const QString& url) {
  TServerMsg msg;
  msg.Kind = mkTask;
  msg.ContentType = type;
  msg.Url = url;
  return msg;
}

}  // namespace

void EmitEvent(const json& event) {
  // With the replace handler, invalid UTF-8 in a text becomes U+FFFD instead of throwing. Each
  // event is flushed at once, so a reader sees it without delay.
  const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace) + '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void TPreviewLog::LogHint(const QString& text) { EmitEvent({{"event", "log"}, {"text", Utf8(text)}}); }
// Errors and hints become the same event, so a reader cannot tell them apart.
void TPreviewLog::LogError(const QString& text) { EmitEvent({{"event", "log"}, {"text", Utf8(text)}}); }
// In the terminal the debug window also logs the line; here it is one event, not two.
void TPreviewLog::AddLog(const QString& text) { LogHint(text); }

TPreviewWindow::TPreviewWindow(const TPreviewOptions& options) {
  setWindowTitle(QStringLiteral("vireo-preview"));
  // The window keeps the size given in the options, and the deck is later placed to cover all of
  // it.
  setFixedSize(options.Size);
  FParams.PlayUrl = options.PlayUrl;
  FParams.VideoUrl = options.VideoUrl;
  const TFrameContext context{FParams, FStatus, FLog, FLog};

  // The deck has the window as its parent, so QObject deletes it after the destructor body has
  // run.
  FDeck = new TFrameDeck(context, FWebSDK, {}, this);
  FDeck->setGeometry(rect());
  TFrameDirectPlayerWidget* live = &FDeck->Live();
  TFramePointPlayerWidget* point = &FDeck->Point();
  TFramePointPlayPageWidget* list = &FDeck->List();
  TFrameNotifyPageWidget* notice = &FDeck->Notice();

  connect(&list->Frame(), &TFramePointPlayPage::PlayRequest, this, [](const TServerMsg& msg) {
    EmitEvent({{"event", "playRequest"}, {"url", Utf8(msg.Url)}});
  });
  connect(&list->Frame(), &TFramePointPlayPage::PlayRequestFailed, this, [](const QString& text) {
    EmitEvent({{"event", "playRequestFailed"}, {"text", Utf8(text)}});
  });
  connect(&notice->Frame(), &TFrameNotifyPage::PageAlert, this, [](const QString& text) {
    EmitEvent({{"event", "pageAlert"}, {"text", Utf8(text)}});
  });
  WatchVideo(live->ShowPlayer(), "live");
  WatchVideo(point->ShowPlayer(), "point");
  WatchLoads(live->Chromium1(), [] { return "live"; });
  WatchLoads(list->wbPointPlay(), [] { return "list"; });
  for (TWebView* view : {&notice->wbNotify(), &notice->wbNotifyPre()})
    WatchLoads(*view, [notice, view] { return view == &notice->wbNotify() ? "notice" : "noticePre"; });
}

TPreviewWindow::~TPreviewWindow() {
  // Stop the players while everything they report to still exists.
  FStatus.Closing = true;
  // Closing is set before the players stop, and FDeck still exists at this point.
  FDeck->PointStop();
  FDeck->Live().ShowPlayer().Stop();
}

void TPreviewWindow::WatchVideo(TVlcPlayerView& view, const char* name) {
  // name is kept as a raw pointer inside the connections, so it must outlive them; the string
  // literals passed in do.
  const auto report = [name](const char* kind, std::int64_t ms) {
    EmitEvent({{"event", "video"}, {"view", name}, {"kind", kind}, {"ms", ms}});
  };
  // Beside the frame that shows the view, which connected first and so hears each event first.
  const TVideoEvents* events = &view.Events;
  connect(events, &TVideoEvents::MediaPlayerEndReached, this,
          [report, &view] { report("end", view.GetVideoPosInMs()); });
  connect(events, &TVideoEvents::MediaPlayerEncounteredError, this,
          [report, &view] { report("error", view.GetVideoPosInMs()); });
  connect(events, &TVideoEvents::MediaPlayerLengthChanged, this, [report](qint64 ms) { report("length", ms); });
  // The timer sits in a shared_ptr so every copy of the lambda shares it. The first event always
  // passes because the timer is not yet valid, and later ones within 1000 ms are dropped. For
  // example, events at 0, 250, 500, 750 and 1000 ms are reported at 0 and 1000.
  connect(events, &TVideoEvents::MediaPlayerTimeChanged, this,
          [report, last = std::make_shared<QElapsedTimer>()](qint64 ms) {
            if (last->isValid() && last->elapsed() < kTimeEventGapMs) return;
            last->start();
            report("time", ms);
          });
}

void TPreviewWindow::WatchLoads(TWebView& view, std::function<const char*()> name) {
  // The load's bool result is ignored; each finished load becomes an event.
  connect(&view.Events, &TWebEvents::LoadEnd, this, [name = std::move(name)](const QString& url, bool) {
    EmitEvent({{"event", "loadEnd"}, {"view", name()}, {"url", Utf8(url)}});
  });
}

TWebView* TPreviewWindow::ShownWebView() {
  switch (FDeck->ShownPanel()) {
    case TPanelId::DirectPlayer: return &FDeck->Live().Chromium1();
    case TPanelId::PointPlayPage: return &FDeck->List().wbPointPlay();
    case TPanelId::NotifyPage: return &FDeck->Notice().wbNotify();
    // Panels without a web view, such as the point player, give null, and the script command then
    // only logs a hint.
    default: return nullptr;
  }
}

void TPreviewWindow::Run(const TPreviewCommand& command) {
  switch (command.Kind) {
    case TPreviewCommand::Live:
      FDeck->LiveToDo(Message(ctDirectPlay, command.Argument));
      FDeck->ShowOnly(TPanelId::DirectPlayer);
      break;
    case TPreviewCommand::StopLive: FDeck->LiveStop(); break;
    case TPreviewCommand::Point:
      FDeck->PointPlayTask(Message(ctPointPlay, command.Argument));
      FDeck->ShowOnly(TPanelId::PointPlayer);
      break;
    // This only sets the flag in the parameters; no panel is shown and no player is touched.
    case TPreviewCommand::Loop: FParams.LoopPointPlay = command.Argument == u"on"; break;
    case TPreviewCommand::List:
      FDeck->ListLoad();
      FDeck->ShowOnly(TPanelId::PointPlayPage);
      break;
    case TPreviewCommand::Preload: {
      // A preload is sent with kind mkNoticePreload and leaves the shown panel unchanged.
      TServerMsg msg = Message(ctNotify, command.Argument);
      msg.Kind = mkNoticePreload;
      FDeck->NoticePreload(msg);
      break;
    }
    case TPreviewCommand::Notice:
      FDeck->NoticeShow(Message(ctNotify, command.Argument));
      FDeck->ShowOnly(TPanelId::NotifyPage);
      break;
    case TPreviewCommand::Cancel: FDeck->NoticeCancelPreload(); break;
    case TPreviewCommand::Script:
      if (TWebView* view = ShownWebView()) {
        view->RunScript(command.Argument);
      } else {
        FLog.LogHint(QStringLiteral("script: the shown frame has no web view"));
      }
      break;
    // Quit changes nothing here.
    case TPreviewCommand::Quit: break;  // the caller ends the program
  }
}
