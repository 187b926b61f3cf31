// vireo-platform: a stand-in for the campus media platform, for development, tests and demos.
// See README.md beside this file.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "THttpPages.h"
#include "TPlatformServer.h"
#include "TRecorder.h"
#include "TRtspServer.h"
#include "TScenario.h"
#include "platform/TSignalQuit.h"

#if defined(__SANITIZE_ADDRESS__)
// GLib and GStreamer keep no frame pointers: without whole stacks, leak reports could not be told
// apart from theirs (tests/support/lsan.supp).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
#endif

namespace {

// Exit status for bad options, a bad scenario, or a timeline fault that names no served stream.
constexpr int kUsageError = 2;
// Exit status when a listener cannot bind or the record file cannot be opened.
constexpr int kStartError = 1;

// std::exit ends the process without running the destructors of main's local objects, so nothing
// after a call to Fail runs.
[[noreturn]] void Fail(int code, const QString& why) {
  std::fprintf(stderr, "vireo-platform: %s\n", qPrintable(why));
  std::exit(code);
}

// Gives nothing for text that toUInt cannot read or for a value above 65535, such as "70000". A 0
// passes and later means any free port.
std::optional<quint16> Port(const QString& text) {
  bool ok = false;
  const uint port = text.toUInt(&ok);
  if (!ok || port > 65535) return std::nullopt;
  return static_cast<quint16>(port);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("vireo-platform");
  qSetMessagePattern("%{time yyyy-MM-dd hh:mm:ss.zzz} vireo-platform: %{message}");

  QCommandLineParser parser;
  parser.setApplicationDescription("Stand-in for the campus media platform, on 127.0.0.1 only.");
  parser.addHelpOption();
  const QCommandLineOption portOption("port", "TCP port for terminals (0: any free port).", "port", "9000");
  const QCommandLineOption httpPortOption("http-port", "HTTP port for the web pages and media (0: any free port).",
                                          "port", "9080");
  const QCommandLineOption scenarioOption("scenario", "Scenario file (default: any login accepted, no timeline).",
                                          "file");
  const QCommandLineOption mediaOption("media", "Folder whose files are served under /media/.", "folder");
  const QCommandLineOption recordOption("record", "Write every received message to this file, one JSON line each.",
                                        "file");
  const QCommandLineOption rtspPortOption(
      "rtsp-port", "Serve the media folder's MP4 and Matroska files as RTSP streams on this port (0: any free port).",
      "port");
  const QCommandLineOption rtspUserOption("rtsp-user", "User name of the RTSP streams behind authentication.", "name",
                                          "vireo");
  const QCommandLineOption rtspPasswordOption("rtsp-password", "Password of the RTSP streams behind authentication.",
                                              "password", "vireo");
  const QCommandLineOption durationOption("duration", "Stop after this many seconds.", "seconds");
  parser.addOptions({portOption, httpPortOption, scenarioOption, mediaOption, recordOption, rtspPortOption,
                     rtspUserOption, rtspPasswordOption, durationOption});
  parser.process(app);
  if (!parser.positionalArguments().isEmpty())
    Fail(kUsageError, "unexpected argument " + parser.positionalArguments().front());

  const std::optional<quint16> port = Port(parser.value(portOption));
  const std::optional<quint16> httpPort = Port(parser.value(httpPortOption));
  // Without --rtsp-port the value is 0 only so that the check below passes. Whether RTSP runs is
  // decided by isSet, not by this value.
  const std::optional<quint16> rtspPort =
      parser.isSet(rtspPortOption) ? Port(parser.value(rtspPortOption)) : std::optional<quint16>(0);
  if (!port || !httpPort || !rtspPort) Fail(kUsageError, "a port is a number from 0 to 65535");
  std::optional<double> duration;
  if (parser.isSet(durationOption)) {
    bool ok = false;
    duration = parser.value(durationOption).toDouble(&ok);
    // The upper bound is one week, 604800 seconds. It also keeps *duration * 1000 (604800000 at
    // most) within int for the single-shot timer below.
    if (!ok || *duration <= 0 || *duration > 7 * 24 * 3600)
      Fail(kUsageError, "--duration takes a positive number of seconds");
  }
  const TRtspCredentials rtspCredentials{parser.value(rtspUserOption), parser.value(rtspPasswordOption)};
  // Both go into headers as they are: a colon would end the user name, a quote the digest's value.
  static const QRegularExpression credential("^[\\x21\\x23-\\x7e]+$");
  // The same pattern is checked on both values, but only the user is also refused a colon.
  if (!credential.match(rtspCredentials.User).hasMatch() || rtspCredentials.User.contains(':') ||
      !credential.match(rtspCredentials.Password).hasMatch())
    Fail(kUsageError,
         "--rtsp-user and --rtsp-password take printable ASCII without spaces or quotes, the user no colon");
  const QString mediaDir = parser.value(mediaOption);
  // An empty value means no media folder at all; only a path that is given but missing fails.
  if (!mediaDir.isEmpty() && !QDir(mediaDir).exists()) Fail(kUsageError, "no media folder " + mediaDir);

  // Before anyone learns the ports, so a prompt SIGTERM already ends the run cleanly.
  TSignalQuit signalQuit;

  QString error;
  // The web pages listen first, so the scenario's addresses can carry their real port.
  THttpPages pages(mediaDir);
  // Listen returns the port it bound, which is the chosen one when asked for 0. It returns 0 on
  // failure and fills error.
  const quint16 boundHttpPort = pages.Listen(*httpPort, &error);
  if (boundHttpPort == 0) Fail(kStartError, error);

  // Likewise the streams, for {rtsp}.
  std::unique_ptr<TRtspServer> rtsp;
  quint16 boundRtspPort = 0;
  if (parser.isSet(rtspPortOption)) {
    // The RTSP server exists only when --rtsp-port is given; otherwise rtsp stays null, and later
    // uses check for that.
    rtsp = std::make_unique<TRtspServer>(mediaDir, rtspCredentials);
    boundRtspPort = rtsp->Listen(*rtspPort, &error);
    if (boundRtspPort == 0) Fail(kStartError, error);
  }
  // When no RTSP server runs, the scenario loader gets an empty base.
  const QString rtspBase = rtsp ? rtsp->Base() : QString();

  // Without a scenario: any login is accepted and nothing is scheduled.
  std::optional<TScenario> scenario =
      parser.isSet(scenarioOption) ? TScenarioLoader::Load(parser.value(scenarioOption), pages.Base(), rtspBase, &error)
                                   : TScenarioLoader::Parse("{}", pages.Base(), rtspBase, &error);
  // The loader fills error when it fails, and a bad scenario file counts as bad usage.
  if (!scenario) Fail(kUsageError, error);
  for (const TTimelineEvent& event : scenario->Timeline) {
    const QString path = QString::fromStdString(event.Rtsp.Path);
    // An rtsp event with an empty path is not checked. One with a path must be among the served
    // stream names, or the run stops before the terminal port is opened.
    if (event.Kind == TEventKind::Rtsp && !path.isEmpty() && !rtsp->Names().contains(path))
      Fail(kUsageError, QStringLiteral("the timeline's rtsp fault at %1 s names no stream \"%2\" (streams: %3)")
                            .arg(event.At)
                            .arg(path, rtsp->Names().join(", ")));
  }
  // This must come before the scenario is moved into the server below, which leaves its members
  // unspecified.
  pages.SetCatalog(scenario->Videos, scenario->Notices);
  if (rtsp) {
    // The answer names the fault mode, the affected streams and the connection and session counts
    // that Apply returns. When Apply gives nothing, the lambda returns false and why is left as
    // Apply filled it.
    pages.SetRtspControl([&rtsp](const TRtspFault& fault, nlohmann::json* answer, QString* why) {
      const std::optional<TRtspFaultResult> result = rtsp->Apply(fault, why);
      if (!result) return false;
      nlohmann::json streams = nlohmann::json::array();
      for (const QString& name : result->Streams) streams.push_back(name.toStdString());
      *answer = {{"mode", RtspFaultModeName(fault.Mode)},
                 {"streams", streams},
                 {"connections", result->Connections},
                 {"sessions", result->Sessions}};
      return true;
    });
  }

  TRecorder recorder;
  if (parser.isSet(recordOption) && !recorder.Open(parser.value(recordOption), &error))
    Fail(kStartError, parser.value(recordOption) + ": " + error);

  TPlatformServer server(std::move(*scenario), recorder);
  // Checked above: the scenario's rtsp faults name served streams, and need the RTSP server.
  server.SetRtspFaultHandler([&rtsp](const TRtspFault& fault) {
    QString faultError;
    // During the timeline a failed fault is only logged; the run goes on.
    if (!rtsp->Apply(fault, &faultError)) qWarning("rtsp: %s", qPrintable(faultError));
  });
  // The terminal port is bound last, so no terminal can connect before the catalogue, the fault
  // handler and the recorder are in place.
  const quint16 boundPort = server.Listen(*port, &error);
  if (boundPort == 0) Fail(kStartError, error);

  // One line on stdout, so whoever started the server with port 0 learns where it is.
  const std::string rtspMember = rtsp ? ",\"rtspPort\":" + std::to_string(boundRtspPort) : std::string();
  // For example, {"tcpPort":9000,"httpPort":9080}. When RTSP runs on port 40000, ,"rtspPort":40000
  // goes before the closing brace.
  std::printf("{\"tcpPort\":%u,\"httpPort\":%u%s}\n", unsigned{boundPort}, unsigned{boundHttpPort}, rtspMember.c_str());
  // When stdout is a pipe it is fully buffered, so without this flush the reader could wait for
  // the ports indefinitely.
  std::fflush(stdout);
  qInfo("listening on 127.0.0.1:%u, web pages at %s", unsigned{boundPort}, qPrintable(pages.Base()));
  if (rtsp)
    qInfo("streams at %s/: %s", qPrintable(rtsp->Base()),
          rtsp->Names().isEmpty() ? "none, no MP4 or Matroska file in the media folder"
                                  : qPrintable(rtsp->Names().join(", ")));

  if (duration) {
    // Seconds become whole milliseconds by truncation: 2.5 gives 2500, and 0.0004 gives 0, which
    // fires at once.
    QTimer::singleShot(static_cast<int>(*duration * 1000), &app, [] {
      qInfo("duration is over");
      QCoreApplication::quit();
    });
  }
  const int code = app.exec();
  qInfo("stopped");
  return code;
}
