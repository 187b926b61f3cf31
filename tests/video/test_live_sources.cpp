// Live addresses of every kind the live frame hands to the video view, each from a real server on
// this machine: ffmpeg encodes a test pattern as it goes (320x240, a key frame a second) and
// serves or sends it until the case kills it, 30 s at most.

#include "VideoHarness.h"
#include "frames/TVlcPlayerView.h"
#include "support/FakeLog.h"
#include "support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ::testing::IsEmpty;

constexpr int kPlayMs = 15000;      // only a failing case waits this long
constexpr int kSourceSeconds = 30;  // a source ends by itself after this, killed or not
constexpr int kStopMs = 3000;       // the view's Stop waits up to 5 s before it gives up
// After a source dies, libVLC plays out what it holds (2 s of network caching) before it either
// notices or stands still.
constexpr int kDrainMs = 3500;

enum class TPort { Tcp, Udp };
// Own: a network namespace of the case's own with loopback only, and multicast routed onto it,
// so that nothing is received from or sent to a real network.
enum class TNetwork { Host, Own };

struct TLiveCase {
  const char* Name;
  const char* Muxer;   // ffmpeg's -f
  const char* Output;  // where ffmpeg serves or sends; %1 the port
  std::vector<const char*> OutputOptions;
  const char* Address;  // what the live frame is given; %1 the port
  TPort Port;
  bool ServerListens;  // ffmpeg waits for the player to come
  TNetwork Network;
  // The end or error event comes within this after the source dies; 0: it never comes, libVLC
  // keeps waiting with the player playing and its time standing still.
  int EventAfterLossMs;
};

void PrintTo(const TLiveCase& c, std::ostream* os) { *os << QString::fromUtf8(c.Address).arg("PORT").toStdString(); }

// A port nobody holds right now, for a server that has to be told its port.
quint16 FreePort(TPort kind) {
  if (kind == TPort::Tcp) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
  }
  QUdpSocket socket;
  return socket.bind(QHostAddress::LocalHost, 0) ? socket.localPort() : 0;
}

// Whether a socket of this thread's network holds the port: TCP listening, or UDP bound. Read
// from the kernel's table: a connection would take the one client a listening ffmpeg serves.
bool PortHeld(TPort kind, quint16 port) {
  QFile table(kind == TPort::Tcp ? QStringLiteral("/proc/thread-self/net/tcp")
                                 : QStringLiteral("/proc/thread-self/net/udp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  const QByteArray state = kind == TPort::Tcp ? "0A" : "07";
  for (const QByteArray& line : table.readAll().split('\n')) {
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 3 && fields[1].endsWith(local) && fields[3] == state) return true;
  }
  return false;
}

// Puts the calling thread into a network namespace of its own, and with it whatever it starts
// afterwards (libVLC's threads, child processes), until destroyed. Needs CAP_SYS_ADMIN (root).
class TOwnNetwork {
 public:
  TOwnNetwork() {
    FHome = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (FHome < 0 || unshare(CLONE_NEWNET) != 0) {
      Refused = QStringLiteral("no network namespace of our own: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
      return;
    }
    FEntered = true;
    QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (ip.isEmpty()) ip = QStandardPaths::findExecutable(QStringLiteral("ip"), {"/usr/sbin", "/sbin"});
    if (ip.isEmpty()) {
      Failed = QStringLiteral("no ip command (iproute2)");
      return;
    }
    for (const QStringList& args :
         {QStringList{"link", "set", "lo", "up"}, QStringList{"route", "add", "239.0.0.0/8", "dev", "lo"}}) {
      QProcess process;
      process.setProcessChannelMode(QProcess::MergedChannels);
      process.start(ip, args);
      if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Failed += QStringLiteral("ip %1: %2 ").arg(args.join(' '), QString::fromLocal8Bit(process.readAll()));
    }
  }
  ~TOwnNetwork() {
    // Every later case of this process would run in the wrong network.
    if (FEntered && setns(FHome, CLONE_NEWNET) != 0)
      qFatal("cannot return to the host's network: %s", std::strerror(errno));
    if (FHome >= 0) close(FHome);
  }
  TOwnNetwork(const TOwnNetwork&) = delete;
  TOwnNetwork& operator=(const TOwnNetwork&) = delete;

  QString Refused;  // not entered: the machine does not allow it
  QString Failed;   // entered, but not set up

 private:
  int FHome = -1;
  bool FEntered = false;
};

// ffmpeg encoding a test pattern and a tone as it goes.
class TLiveSource {
 public:
  TLiveSource(const TLiveCase& c, quint16 port) {
    QStringList args{"-hide_banner", "-loglevel",
                     "error",        "-nostats",
                     "-nostdin",     "-re",
                     "-f",           "lavfi",
                     "-i",           "testsrc=size=320x240:rate=25",
                     "-f",           "lavfi",
                     "-i",           "sine=frequency=440",
                     "-vf",          "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=8",
                     "-c:v",         "libx264",
                     "-preset",      "ultrafast",
                     "-tune",        "zerolatency",
                     "-g",           "25",
                     "-pix_fmt",     "yuv420p",
                     "-c:a",         "aac",
                     "-t",           QString::number(kSourceSeconds)};
    for (const char* option : c.OutputOptions) args << QString::fromUtf8(option);
    args << "-f" << c.Muxer << QString::fromUtf8(c.Output).arg(port);
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    FProcess.start(QStringLiteral("ffmpeg"), args);
    FProcess.waitForStarted(5000);
  }
  ~TLiveSource() { Kill(); }
  TLiveSource(const TLiveSource&) = delete;
  TLiveSource& operator=(const TLiveSource&) = delete;

  bool Running() const { return FProcess.state() == QProcess::Running; }
  // As a crashed server: the kernel closes its connections, nothing more is said to the player.
  void Kill() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished(3000);
  }
  QString Output() { return QString::fromLocal8Bit(FProcess.readAll()); }

 private:
  QProcess FProcess;
};

class LiveSource : public ::testing::TestWithParam<TLiveCase> {
 protected:
  void SetUp() override {
    const TLiveCase& c = GetParam();
    if (c.Network == TNetwork::Own) {
      Network.emplace();
      if (!Network->Refused.isEmpty()) GTEST_SKIP() << Network->Refused.toStdString();
      ASSERT_TRUE(Network->Failed.isEmpty()) << Network->Failed.toStdString();
    }
    Port = FreePort(c.Port);
    ASSERT_NE(Port, 0);
    View = std::make_unique<TVlcPlayerView>(Log);
    View->resize(320, 240);
    View->show();
    Events.emplace(*View);
  }

  // The view goes before its source, the source before the network it lives in.
  void TearDown() override {
    Events.reset();
    View.reset();
    Source.reset();
    Network.reset();
  }

  // Starts the source; with waitForServer, returns once a listening one is ready for the player.
  void StartSource(bool waitForServer = true) {
    const TLiveCase& c = GetParam();
    Source = std::make_unique<TLiveSource>(c, Port);
    ASSERT_TRUE(Source->Running()) << Source->Output().toStdString();
    if (c.ServerListens && waitForServer) {
      ASSERT_TRUE(WaitFor([&] { return PortHeld(c.Port, Port) || !Source->Running(); }, kPlayMs) && Source->Running())
          << Source->Output().toStdString();
    }
  }

  QString Address() const { return QString::fromUtf8(GetParam().Address).arg(Port); }

  // Pictures on the view and a second of play time.
  bool WaitForPictures() {
    return WaitFor(
        [&] {
          if (Events->LastTime() < 1000) return false;
          const QImage shot = View->grab().toImage();
          return LitShare(shot, shot.rect()) > 0.5;
        },
        kPlayMs);
  }

  std::string Diagnostics() {
    return "last time " + std::to_string(Events->LastTime()) +
           ", source: " + (Source ? Source->Output().toStdString() : "");
  }

  std::optional<TOwnNetwork> Network;
  quint16 Port = 0;
  std::unique_ptr<TLiveSource> Source;
  TFakeLog Log;
  std::unique_ptr<TVlcPlayerView> View;
  std::optional<TEventLog> Events;
};

// The schedule ends a live task while its stream still runs.
TEST_P(LiveSource, ShowsPicturesAndTimeUntilStopped) {
  ASSERT_NO_FATAL_FAILURE(StartSource());
  View->PlayMedia(Address());

  ASSERT_TRUE(WaitForPictures()) << Diagnostics();
  EXPECT_TRUE(View->IsPlaying());
  EXPECT_GE(View->GetVideoPosInMs(), 1000);

  QElapsedTimer stopping;
  stopping.start();
  View->Stop();
  EXPECT_LT(stopping.elapsed(), kStopMs);
  EXPECT_FALSE(View->IsPlaying());
  QCoreApplication::sendPostedEvents();  // what libVLC raised before it stopped
  for (const auto& entry : Events->Entries) EXPECT_TRUE(entry.OnGuiThread);
  EXPECT_FALSE(Events->Has(TEventLog::End) || Events->Has(TEventLog::Error));
  Events->Entries.clear();
  QTest::qWait(500);
  EXPECT_THAT(Events->Entries, IsEmpty()) << "the stopped player still raised events";
  EXPECT_THAT(Log.Errors, IsEmpty());
}

// The live frame reconnects on the end and error events; where libVLC raises neither, only its
// check for a play time that stands still notices the loss.
TEST_P(LiveSource, WhenTheSourceDiesEitherRaisesTheEndOrStandsStill) {
  const TLiveCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartSource());
  View->PlayMedia(Address());
  ASSERT_TRUE(WaitForPictures()) << Diagnostics();

  Source->Kill();
  QElapsedTimer sinceLoss;
  sinceLoss.start();

  if (c.EventAfterLossMs > 0) {
    ASSERT_TRUE(WaitFor([&] { return Events->Has(TEventLog::End) || Events->Has(TEventLog::Error); }, kPlayMs))
        << Diagnostics();
    const qint64 ms = sinceLoss.elapsed();
    RecordProperty("msFromLossToEvent", std::to_string(ms));
    EXPECT_LT(ms, c.EventAfterLossMs);
    EXPECT_FALSE(View->IsPlaying());
  } else {
    QTest::qWait(kDrainMs);
    const std::int64_t stoodAt = View->GetVideoPosInMs();
    QTest::qWait(1500);
    EXPECT_EQ(View->GetVideoPosInMs(), stoodAt);
    EXPECT_TRUE(View->IsPlaying());
    EXPECT_FALSE(Events->Has(TEventLog::End) || Events->Has(TEventLog::Error))
        << "libVLC now reports a lost " << c.Name << " source: the live frame can rely on its events";
  }

  View->Stop();
  EXPECT_FALSE(View->IsPlaying());
}

// Endless chunked HTTP, as ffmpeg and most streaming servers give it out.
const TLiveCase kHttpTs{"HttpTs",
                        "mpegts",
                        "http://127.0.0.1:%1/live.ts",
                        {"-listen", "1", "-content_type", "video/mp2t"},
                        "http://127.0.0.1:%1/live.ts",
                        TPort::Tcp,
                        true,
                        TNetwork::Host,
                        6000};
const TLiveCase kHttpFlv{"HttpFlv",
                         "flv",
                         "http://127.0.0.1:%1/live/stream.flv",
                         {"-listen", "1", "-content_type", "video/x-flv"},
                         "http://127.0.0.1:%1/live/stream.flv",
                         TPort::Tcp,
                         true,
                         TNetwork::Host,
                         6000};
const TLiveCase kUdpUnicast{
    "UdpUnicast",   "mpegts", "udp://127.0.0.1:%1?pkt_size=1316", {}, "udp://@127.0.0.1:%1", TPort::Udp, false,
    TNetwork::Host, 0};
// Listens on every interface: only loopback is there.
const TLiveCase kUdpAnyAddress{
    "UdpAnyAddress", "mpegts", "udp://127.0.0.1:%1?pkt_size=1316", {}, "udp://@:%1", TPort::Udp, false,
    TNetwork::Own,   0};
const TLiveCase kUdpMulticast{"UdpMulticast",
                              "mpegts",
                              "udp://239.255.42.42:%1?pkt_size=1316&ttl=1",
                              {},
                              "udp://@239.255.42.42:%1",
                              TPort::Udp,
                              false,
                              TNetwork::Own,
                              0};
// libVLC's SRT caller (vlc-plugin-access-extra) against ffmpeg's listener.
const TLiveCase kSrt{
    "Srt", "mpegts", "srt://127.0.0.1:%1?mode=listener", {}, "srt://127.0.0.1:%1", TPort::Udp, true, TNetwork::Host, 0};

const auto kCaseName = [](const auto& info) { return std::string(info.param.Name); };

INSTANTIATE_TEST_SUITE_P(Kinds, LiveSource,
                         ::testing::Values(kHttpTs, kHttpFlv, kUdpUnicast, kUdpAnyAddress, kUdpMulticast, kSrt),
                         kCaseName);

class LateLiveSource : public LiveSource {};

// A source that is not there yet raises nothing either: the player waits, not playing (so the
// live frame's check for a standing play time does not look at it), and plays once it comes.
TEST_P(LateLiveSource, IsWaitedForWithoutAnEventAndThenPlays) {
  View->PlayMedia(Address());
  QTest::qWait(3000);
  EXPECT_THAT(Events->Entries, IsEmpty());
  EXPECT_FALSE(View->IsPlaying());

  ASSERT_NO_FATAL_FAILURE(StartSource(false));

  ASSERT_TRUE(WaitForPictures()) << Diagnostics();
  EXPECT_FALSE(Events->Has(TEventLog::End) || Events->Has(TEventLog::Error));
  View->Stop();
  EXPECT_FALSE(View->IsPlaying());
}

// HTTP has its error event at once (RefusedAddress in test_player_view.cpp).
INSTANTIATE_TEST_SUITE_P(Kinds, LateLiveSource, ::testing::Values(kUdpUnicast, kSrt), kCaseName);

// A stream id in SRT's access control form ("#!::r=live/stream,m=request") cannot be given:
// libVLC takes what follows '#' for the extras of the address (stream extractors), and its SRT
// module would hand a percent-encoded id to the server as it stands.
TEST(LiveSourceRefused, SrtWithAnAccessControlStreamIdRaisesTheErrorAtOnce) {
  const quint16 port = FreePort(TPort::Udp);
  ASSERT_NE(port, 0);
  TLiveSource source(kSrt, port);
  ASSERT_TRUE(WaitFor([&] { return PortHeld(TPort::Udp, port) || !source.Running(); }, kPlayMs) && source.Running())
      << source.Output().toStdString();
  TFakeLog log;
  TVlcPlayerView view(log);
  TEventLog events(view);
  QElapsedTimer since;
  since.start();

  view.PlayMedia(QStringLiteral("srt://127.0.0.1:%1?streamid=#!::r=live/stream,m=request").arg(port));

  ASSERT_TRUE(WaitFor([&] { return events.Has(TEventLog::Error) || events.LastTime() >= 0; }, kPlayMs));
  EXPECT_TRUE(events.Has(TEventLog::Error)) << "libVLC now plays an SRT stream id with '#': allow it in the live frame";
  EXPECT_LT(since.elapsed(), 3000);
  EXPECT_FALSE(view.IsPlaying());
  // The log says why, so that the school's IT staff can mend the address.
  ASSERT_EQ(log.Errors.size(), 1);
  EXPECT_TRUE(log.Errors[0].contains(QStringLiteral("streamid 含“#”"))) << log.Errors[0].toStdString();
  view.Stop();
}

TEST(LiveSourceRefused, OnlyTheAddressesKnownToFailAreCalledUnplayable) {
  EXPECT_FALSE(TVlcSession::KnownUnplayable(QStringLiteral(" SRT://h:1?streamid=#!::r=a")).isEmpty());
  for (const char* address : {"srt://h:1?streamid=live", "udp://@239.1.1.1:1234", "http://h/live.flv#x"})
    EXPECT_TRUE(TVlcSession::KnownUnplayable(QString::fromUtf8(address)).isEmpty()) << address;
}

}  // namespace
