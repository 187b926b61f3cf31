#include "platform/TQtMessageLog.h"

#include <QString>

#include <atomic>
#include <cstring>

namespace {

std::atomic<ILogSink*> Sink{nullptr};
QtMessageHandler Previous = nullptr;

}  // namespace

TQtMessageLog::TQtMessageLog(ILogSink& log) {
  Sink = &log;
  Previous = qInstallMessageHandler(&TQtMessageLog::Handle);
}

TQtMessageLog::~TQtMessageLog() {
  qInstallMessageHandler(Previous);
  Sink = nullptr;
}

bool TQtMessageLog::Logged(QtMsgType type, const char* category) {
  switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
      return true;
    case QtWarningMsg:
      return category == nullptr || std::strcmp(category, "default") == 0 || std::strncmp(category, "qt.qpa", 6) == 0;
    default:
      return false;
  }
}

void TQtMessageLog::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  ILogSink* log = Sink;
  if (log != nullptr && Logged(type, context.category)) {
    const QString where = QString::fromLatin1(context.category ? context.category : "default");
    const QString entry = QStringLiteral("Qt 报告（%1）：%2").arg(where, text);
    if (type == QtWarningMsg)
      log->LogHint(entry);
    else
      log->LogError(entry);
  }
  if (Previous != nullptr) Previous(type, context, text);
}
