// Crash reports written by a real process that crashes on purpose (the crasher), and the
// announcement of new reports at the next start.

#include "platform/TCrashReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/syscall.h>
#include <unistd.h>
#include <csignal>

namespace {

// The crasher receives this as its third argument, and the report must repeat it after "Version:
// ".
const QString kVersion = QStringLiteral("2.6.0.77");

// Outcome of one crasher run. When Status is CrashExit, the tests compare Code with the number of
// the signal that killed the process.
struct TRun {
  QProcess::ExitStatus Status = QProcess::NormalExit;
  int Code = 0;
  QByteArray Stderr;
};

// Only starts the crasher; the caller must wait for it to finish. The working directory is the
// temporary folder, so any file the crasher writes by relative path stays there.
void StartCrasher(QProcess& process, const QString& mode, const QString& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#if defined(__SANITIZE_ADDRESS__)
  // ASan would catch these signals itself and exit with its own code. It also gives every new
  // thread a small alternate signal stack, too small for the report under ASan's larger frames.
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             QStringLiteral("handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                            "allow_user_segv_handler=1:use_sigaltstack=0"));
#endif
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(dir);
  // VIREO_BIN_DIR is a string literal fixed at build time and joined with "/crasher". The
  // arguments follow the crasher's MODE DIR VERSION order.
  process.start(QStringLiteral(VIREO_BIN_DIR "/crasher"), {mode, dir, kVersion});
}

// Waits at most 30 seconds. A timeout only records a failure, so the returned fields then describe
// a process that has not finished.
TRun RunCrasher(const QString& mode, const QString& dir) {
  QProcess process;
  StartCrasher(process, mode, dir);
  EXPECT_TRUE(process.waitForFinished(30000)) << mode.toStdString();
  return {process.exitStatus(), process.exitCode(), process.readAllStandardError()};
}

// Names of the reports in DIR/Log that start with "crash-", sorted by name. If Log does not exist,
// the list is empty.
QStringList Reports(const QString& dir) {
  return QDir(dir + QStringLiteral("/Log")).entryList({QStringLiteral("crash-*")}, QDir::Files, QDir::Name);
}

// Whether the text shows a frame of the crasher's function with its file and line.
bool NamesCrasherFrame(const QString& text, const char* function) {
  // Matches a frame line such as "#3 0x55d0 in CrashHere(char const*) at
  // /src/tests/crash/crasher.cpp:42 [crasher+0x1234]". The line number may not be 0, and \b keeps
  // a longer name that merely ends in the function's name from matching.
  return QRegularExpression(
             QStringLiteral(R"(#\d+ +0x[0-9a-f]+ in [^\n]*\b%1\(.* at \S*/crasher\.cpp:[1-9]\d* \[crasher\+)")
                 .arg(QString::fromLatin1(function)))
      .match(text)
      .hasMatch();
}

// One parameter set: the mode argument, the expected killing signal, the text the report must
// contain, and the function whose frame must appear.
struct TCrashCase {
  const char* Mode;
  int Signal;
  const char* Cause;     // how the report names what happened
  const char* Function;  // the crasher's own frame that must appear with its source line
};

// Makes gtest show only the mode when it prints a failing parameter.
void PrintTo(const TCrashCase& c, std::ostream* os) { *os << c.Mode; }

class CrashReport : public ::testing::TestWithParam<TCrashCase> {};

TEST_P(CrashReport, ProcessDiesBySignalAndLeavesReport) {
  const TCrashCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The file name has whole-second resolution, so the allowed window is widened by one second on
  // each side.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const TRun run = RunCrasher(QString::fromLatin1(c.Mode), dir.path());
  const QDateTime after = QDateTime::currentDateTime().addSecs(1);

  EXPECT_EQ(run.Status, QProcess::CrashExit);
  EXPECT_EQ(run.Code, c.Signal) << run.Stderr.toStdString();
  EXPECT_FALSE(run.Stderr.contains("still alive"));

  const QStringList reports = Reports(dir.path());
  ASSERT_EQ(reports.size(), 1) << reports.join(' ').toStdString() << run.Stderr.toStdString();
  const QRegularExpressionMatch name =
      QRegularExpression(QStringLiteral(R"(^crash-(\d{4}-\d{2}-\d{2}-\d{6})\.txt$)")).match(reports[0]);
  ASSERT_TRUE(name.hasMatch()) << reports[0].toStdString();
  // The name carries the local time of the crash.
  const QDateTime stamp = QDateTime::fromString(name.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
  // Drops the milliseconds from before, since the parsed stamp has none. For example, a before of
  // 10:00:04.700 becomes 10:00:04.000, and a stamp of 10:00:04 still passes.
  EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << reports[0].toStdString();

  QFile file(dir.path() + QStringLiteral("/Log/") + reports[0]);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  // Every later failure in this test prints the whole report.
  SCOPED_TRACE(text.toStdString());

  EXPECT_TRUE(text.contains(QStringLiteral("Version: ") + kVersion));
  EXPECT_TRUE(text.contains(QStringLiteral("Time: ") + stamp.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
  EXPECT_TRUE(text.contains(QString::fromUtf8(c.Cause)));

  // The failing thread's stack names the crasher's function with its file and line.
  const int stackAt = text.indexOf(QStringLiteral("\nStack of thread "));
  const int modulesAt = text.indexOf(QStringLiteral("\nModules:\n"));
  const int machineAt = text.indexOf(QStringLiteral("\nMachine:\n"));
  // The sections must appear in the order stack, modules, machine. Otherwise the lengths passed to
  // mid below would be negative or would mix sections.
  ASSERT_TRUE(stackAt >= 0 && modulesAt > stackAt && machineAt > modulesAt);
  // The frame check is limited to the first stack section, so a match elsewhere in the report
  // cannot satisfy it.
  const QString stack = text.mid(stackAt, modulesAt - stackAt);
  EXPECT_TRUE(NamesCrasherFrame(stack, c.Function));
  // The handler's own frames are not part of the stack.
  EXPECT_FALSE(stack.contains(QStringLiteral("OnFatalSignal")));

  const QString modules = text.mid(modulesAt, machineAt - modulesAt);
  // A module line is an absolute path, then two spaces, then a hex address range.
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral(R"(\n/\S*/libc\.so\.6  [0-9a-f]+-[0-9a-f]+\n)")).match(modules).hasMatch());
  EXPECT_TRUE(modules.contains(QStringLiteral("/crasher  ")));

  const QString machine = text.mid(machineAt);
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\nCores: [1-9]\d*\n)")).match(machine).hasMatch());
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(\nMemory: [1-9]\d* MiB\n)")).match(machine).hasMatch());
  EXPECT_TRUE(machine.contains(QStringLiteral("MemAvailable:")));
  // This exact screen text is what the crasher passes to Install, so the report copies the
  // caller's text.
  EXPECT_TRUE(machine.contains(QStringLiteral("Screen 0: 1920x1080 at 0,0\n")));
}

// The lambda names each instance after its mode, for example CrashReport/Modes/segv would come
// from "segv".
INSTANTIATE_TEST_SUITE_P(
    Modes, CrashReport,
    ::testing::Values(
        TCrashCase{"segv", SIGSEGV,
                   "Signal: 11 SIGSEGV (segmentation fault), SEGV_MAPERR (address not mapped), address 0x0\n",
                   "CrashHere"},
        TCrashCase{"abort", SIGABRT, "Signal: 6 SIGABRT (abort)", "CrashHere"},
        TCrashCase{"exception", SIGABRT, "Exception: std::runtime_error: boom\n", "CrashHere"},
        TCrashCase{"overflow", SIGSEGV, "Signal: 11 SIGSEGV (segmentation fault)", "Recurse"},
        TCrashCase{"fpe", SIGFPE, "Signal: 8 SIGFPE (arithmetic exception), SI_TKILL", "CrashHere"},
        // Two threads fault together: one report, written by the first.
        TCrashCase{"threads", SIGSEGV, "Signal: 11 SIGSEGV (segmentation fault), SEGV_MAPERR", "CrashHere"}),
    [](const ::testing::TestParamInfo<TCrashCase>& info) { return std::string(info.param.Mode); });

// Creates an empty file. A failed ASSERT here ends only Touch, not the calling test.
void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Expects NewReports to return only names shaped like crash-<stamp>.txt, in ascending order, with
// the "_2" name after its plain twin. The .log file and crash-notes.md must be left out. A second
// call with no new files returns nothing.
TEST(NewReports, EachReportIsAnnouncedOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // No Log folder yet (the first start).
  EXPECT_TRUE(TCrashReporter::NewReports(dir.path()).isEmpty());

  const QString log = dir.path() + QStringLiteral("/Log/");
  ASSERT_TRUE(QDir().mkpath(log));
  Touch(log + QStringLiteral("crash-2026-01-02-030405.txt"));
  Touch(log + QStringLiteral("crash-2026-01-02-030405_2.txt"));  // a second one in the same second
  Touch(log + QStringLiteral("crash-2025-12-31-235959.txt"));
  Touch(log + QStringLiteral("vireo-2026-01-02.log"));
  Touch(log + QStringLiteral("crash-notes.md"));
  EXPECT_EQ(
      TCrashReporter::NewReports(dir.path()),
      QStringList({"crash-2025-12-31-235959.txt", "crash-2026-01-02-030405.txt", "crash-2026-01-02-030405_2.txt"}));
  EXPECT_TRUE(TCrashReporter::NewReports(dir.path()).isEmpty());

  Touch(log + QStringLiteral("crash-2026-02-01-000000.txt"));
  // After a new file appears, only that file is returned, not the ones announced before.
  EXPECT_EQ(TCrashReporter::NewReports(dir.path()), QStringList({"crash-2026-02-01-000000.txt"}));
  EXPECT_TRUE(TCrashReporter::NewReports(dir.path()).isEmpty());
}

// A watchdog's signal may land on any thread; the report shows the hung GUI thread and the sender.
TEST(CrashReportFromOutside, ShowsTheMainThreadWhereverTheSignalLanded) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess process;
  StartCrasher(process, QStringLiteral("hang"), dir.path());
  // The crasher's worker prints its thread id and flushes before it waits, so the first line read
  // is that id.
  ASSERT_TRUE(process.waitForReadyRead(10000));
  bool ok = false;
  // This is a kernel thread id. It differs from the process id.
  const pid_t worker = process.readLine().trimmed().toInt(&ok);
  ASSERT_TRUE(ok);
  // The main thread's id equals the process id, and the report must name that thread's stack.
  const pid_t crasher = pid_t(process.processId());
  // tgkill sends SIGABRT to the worker thread only, so the signal arrives away from the hung main
  // thread.
  ASSERT_EQ(syscall(SYS_tgkill, crasher, worker, SIGABRT), 0);
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
  EXPECT_EQ(process.exitCode(), SIGABRT);

  const QStringList reports = Reports(dir.path());
  ASSERT_EQ(reports.size(), 1) << process.readAllStandardError().toStdString();
  QFile file(dir.path() + QStringLiteral("/Log/") + reports[0]);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  SCOPED_TRACE(text.toStdString());
  EXPECT_TRUE(
      text.contains(QStringLiteral("Signal: 6 SIGABRT (abort), SI_TKILL (raise or tgkill), sent by process %1\n")
                        .arg(QCoreApplication::applicationPid())));
  EXPECT_TRUE(text.contains(QStringLiteral("\nStack of thread %1:\n").arg(crasher)));
  // HangHere is where the main thread is blocked in pause(), so that frame must appear in the
  // report.
  EXPECT_TRUE(NamesCrasherFrame(text, "HangHere"));
}

TEST(NewReports, AnnouncesTheReportOfARealCrash) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const TRun run = RunCrasher(QStringLiteral("segv"), dir.path());
  ASSERT_EQ(run.Status, QProcess::CrashExit);
  const QStringList reports = Reports(dir.path());
  ASSERT_EQ(reports.size(), 1);
  // The report left by a real crash is announced exactly once and matches the directory listing.
  EXPECT_EQ(TCrashReporter::NewReports(dir.path()), reports);
  EXPECT_TRUE(TCrashReporter::NewReports(dir.path()).isEmpty());
}

}  // namespace
