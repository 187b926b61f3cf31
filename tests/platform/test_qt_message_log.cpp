// Qt's serious messages reach the terminal's log and still go on to the handler before.

#include "platform/TQtMessageLog.h"
#include "support/FakeLog.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

namespace {

// Two named categories show that the log prefix carries the category, and that only some
// categories are logged.
Q_LOGGING_CATEGORY(lcXcb, "qt.qpa.xcb")
Q_LOGGING_CATEGORY(lcWebEngine, "qt.webenginecontext")

QStringList Passed;
// Before stands for the handler installed earlier. It records every message that reaches it, which
// shows that TQtMessageLog passes messages on.
void Before(QtMsgType, const QMessageLogContext&, const QString& text) { Passed << text; }

// Warnings become hints and criticals become errors. The web engine warning and the info message
// are passed on but not logged. Passed counts the five messages inside the scope plus the one
// after it, each arriving once.
TEST(QtMessageLog, LogsWhatTellsOfAFailureAndPassesEverythingOn) {
  TFakeLog log;
  Passed.clear();
  const QtMessageHandler original = qInstallMessageHandler(&Before);
  {
    const TQtMessageLog qtMessages(log);
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    qCWarning(lcXcb) << "could not load the xcb plugin";
    qCritical("a critical failure");
    qCWarning(lcWebEngine) << "chatty engine warning";
    qInfo("information");
  }
  qWarning("after the log went");
  qInstallMessageHandler(original);

  // Uncategorised messages are labelled "default".
  EXPECT_EQ(log.Hints, QStringList({"Qt 报告（default）：The X11 connection broke (error 1). Did the X11 server die?",
                                    "Qt 报告（qt.qpa.xcb）：could not load the xcb plugin"}));
  EXPECT_EQ(log.Errors, QStringList({"Qt 报告（default）：a critical failure"}));
  EXPECT_EQ(Passed.size(), 6) << Passed.join(" | ").toStdString();
}

TEST(QtMessageLog, WhatCameBeforeTheLogIsWrittenWhenItComesAndKeptWithinBounds) {
  Passed.clear();
  const QtMessageHandler original = qInstallMessageHandler(&Before);
  // Before any log exists, messages are held. The first TQtMessageLog writes them: one hint, plus
  // errors kept from the start and cut at kMaxKept, with the live critical still last. Passed = 1
  // warning + 1 info + kMaxKept + 10 + 1 = kMaxKept + 13.
  TQtMessageLog::KeepUntilLogged();
  qCWarning(lcXcb) << "XInput extension is not present";
  qInfo("information");
  for (int i = 0; i < TQtMessageLog::kMaxKept + 10; ++i) qCritical("failure %d", i);
  TFakeLog log;
  {
    const TQtMessageLog qtMessages(log);
    qCritical("once the log is there");
  }
  qInstallMessageHandler(original);

  ASSERT_EQ(log.Hints, QStringList{"Qt 报告（qt.qpa.xcb）：XInput extension is not present"});
  ASSERT_EQ(log.Errors.size(), TQtMessageLog::kMaxKept);
  EXPECT_EQ(log.Errors.front(), "Qt 报告（default）：failure 0");
  EXPECT_EQ(log.Errors.back(), "Qt 报告（default）：once the log is there");
  EXPECT_EQ(Passed.size(), TQtMessageLog::kMaxKept + 13) << "everything went on to the handler before, once";
}

}  // namespace
