// Qt's serious messages reach the terminal's log and still go on to the handler before.

#include "platform/TQtMessageLog.h"
#include "support/FakeLog.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>

namespace {

Q_LOGGING_CATEGORY(lcXcb, "qt.qpa.xcb")
Q_LOGGING_CATEGORY(lcWebEngine, "qt.webenginecontext")

QStringList Passed;
void Before(QtMsgType, const QMessageLogContext&, const QString& text) { Passed << text; }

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

  EXPECT_EQ(log.Hints, QStringList({"Qt 报告（default）：The X11 connection broke (error 1). Did the X11 server die?",
                                    "Qt 报告（qt.qpa.xcb）：could not load the xcb plugin"}));
  EXPECT_EQ(log.Errors, QStringList({"Qt 报告（default）：a critical failure"}));
  EXPECT_EQ(Passed.size(), 6) << Passed.join(" | ").toStdString();
}

}  // namespace
