/*
 * Routes Qt's messages to a log sink through one installed handler. Before a sink exists, messages
 * are kept in a bounded buffer, but only if keeping was asked for. The constructor writes that
 * buffer out and then publishes the sink atomically, so later messages go straight to it. Every
 * message is still passed on to the previously installed handler.
 */
#include "platform/TQtMessageLog.h"

#include <QString>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace {

std::atomic<ILogSink*> Sink{nullptr};
QtMessageHandler Previous = nullptr;
bool Installed = false;  // changed on the GUI thread only, before and after Qt's threads run

// Messages that came before the log, with whether they are errors. Qt's threads may report too.
std::mutex KeptLock;
bool Keeping = false;
std::vector<std::pair<bool, QString>> Kept;

}  // namespace

void TQtMessageLog::Install() {
  // A repeated call keeps the first Previous, so the original handler is never replaced by this
  // one.
  if (Installed) return;
  Previous = qInstallMessageHandler(&TQtMessageLog::Handle);
  Installed = true;
}

void TQtMessageLog::KeepUntilLogged() {
  {
    const std::lock_guard lock(KeptLock);
    Keeping = true;
  }
  Install();
}

TQtMessageLog::TQtMessageLog(ILogSink& log) {
  Install();
  std::vector<std::pair<bool, QString>> kept;
  {
    const std::lock_guard lock(KeptLock);
    Keeping = false;
    kept.swap(Kept);
  }
  for (const auto& [error, entry] : kept) error ? log.LogError(entry) : log.LogHint(entry);
  Sink = &log;
}

TQtMessageLog::~TQtMessageLog() {
  qInstallMessageHandler(Previous);
  Installed = false;
  Sink = nullptr;
}

bool TQtMessageLog::Logged(QtMsgType type, const char* category) {
  switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg: return true;
    case QtWarningMsg:
      // For example, category "qt.qpa.xcb" passes on its six-byte prefix, while "qt.network" does
      // not.
      return category == nullptr || std::strcmp(category, "default") == 0 || std::strncmp(category, "qt.qpa", 6) == 0;
    default: return false;
  }
}

void TQtMessageLog::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (Logged(type, context.category)) {
    const QString where = QString::fromLatin1(context.category ? context.category : "default");
    const QString entry = QStringLiteral("Qt 报告（%1）：%2").arg(where, text);
    const bool error = type != QtWarningMsg;
    if (ILogSink* log = Sink) {
      error ? log->LogError(entry) : log->LogHint(entry);
    } else {
      const std::lock_guard lock(KeptLock);
      // Messages past kMaxKept (50), or any that come when keeping was never asked for, are
      // dropped here, though Previous still receives them.
      if (Keeping && Kept.size() < static_cast<size_t>(kMaxKept)) Kept.emplace_back(error, entry);
    }
  }
  if (Previous != nullptr) Previous(type, context, text);
}
