#pragma once
// Qt's own serious messages in the terminal's log, not only on a stderr nobody reads: critical
// and fatal ones, and the warnings of the platform plugin and of Qt's default category (where Qt
// reports that the X connection broke, just before it ends the program). Every message still goes
// on to the handler that was there before. One at a time; removed again when this goes.

#include "platform/uLogSink.h"

#include <QtGlobal>

class TQtMessageLog {
 public:
  // First thing in main(): what Qt reports before the log exists (while the application and its
  // display plugin start) is kept, and written when the log is given. Kept messages are bounded.
  static void KeepUntilLogged();
  static constexpr int kMaxKept = 50;

  // Writes the kept messages, then logs as they come.
  explicit TQtMessageLog(ILogSink& log);
  ~TQtMessageLog();
  TQtMessageLog(const TQtMessageLog&) = delete;
  TQtMessageLog& operator=(const TQtMessageLog&) = delete;

  // Whether a message of this type and category goes to the log.
  static bool Logged(QtMsgType type, const char* category);

 private:
  static void Install();
  static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);
};
