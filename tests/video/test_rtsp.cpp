// RTSP in the video view, against real servers on 127.0.0.1: the stand-in platform's GStreamer
// RTSP server for cameras that work, small servers of the test's own for those that do not.

#include "VideoHarness.h"
#include "frames/TRtspClient.h"
#include "frames/TVlcPlayerView.h"
#include "platform-server/PlatformHarness.h"
#include "support/FakeLog.h"
#include "support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

namespace {

using ::testing::IsEmpty;

constexpr int kPictureMs = 15000;  // the first GStreamer start scans its plugins
constexpr int kErrorMs = 20000;    // every failure ends in an event within this
constexpr int kQuickMs = 600;      // what a stop may take while a session waits for the network

int Count(const char* folder) {
  return static_cast<int>(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

bool Joined(const QStringList& lines, const QString& part) {
  return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(part); });
}

// A server that takes connections and then does what the case says: nothing, or garbage.
class TBadServer {
 public:
  explicit TBadServer(QByteArray answer) : FAnswer(std::move(answer)) {
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        if (!FAnswer.isEmpty())
          QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            socket->write(FAnswer);
          });
        FSockets.push_back(socket);
      }
    });
    FServer.listen(QHostAddress::LocalHost, 0);
  }
  QString Address() const { return QStringLiteral("rtsp://127.0.0.1:%1/cam").arg(FServer.serverPort()); }
  int Connections() const { return static_cast<int>(FSockets.size()); }

 private:
  QByteArray FAnswer;
  QTcpServer FServer;
  std::vector<QTcpSocket*> FSockets;
};

// The stand-in's streams, made by scripts/make-media.sh at build time (2 s, looped): H.264 with
// AAC, H.265 with G.711 µ-law, MJPEG with G.711 A-law, H.264 alone and AAC alone, each also behind digest and basic
// authentication and over UDP only, with faults that freeze, stop and resume a stream.
class Rtsp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform = std::make_unique<TPlatformRun>(
        json::object(), TestMedia({"live.mp4", "h265-pcmu.mkv", "mjpeg-pcma.mkv", "video-only.mkv", "audio-only.mkv"}),
        QStringList{"--rtsp-port", "0", "--rtsp-user", "teacher", "--rtsp-password", "p@ss:w0rd"});
    ASSERT_TRUE(Platform->Started()) << Platform->Stderr().toStdString();
  }
  static void TearDownTestSuite() { Platform.reset(); }

  static QString Address(const QString& path, const QString& credentials = {}) {
    // Concatenated: the credentials hold "%" escapes that arg() would take for its own.
    return QStringLiteral("rtsp://") + (credentials.isEmpty() ? QString() : credentials + u'@') +
           QStringLiteral("127.0.0.1:") + QString::number(Platform->RtspPort) + u'/' + path;
  }

  // The stand-in's fault control; true when it took the fault.
  static bool Fault(const char* mode, const char* path) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(
        QNetworkRequest(QUrl(Platform->HttpBase() + QStringLiteral("/control/rtsp?mode=%1&path=%2").arg(mode, path))));
    WaitFor([&] { return reply->isFinished(); }, 5000);
    const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok;
  }

  // Pictures on the view and at least minMs of play time.
  ::testing::AssertionResult Plays(TVlcPlayerView& view, std::int64_t minMs = 800) {
    double lit = 0;
    const bool played = WaitFor(
        [&] {
          // The player's clock, not the time events: libVLC raises none for a stream without sound.
          if (view.GetVideoPosInMs() < minMs) return false;
          const QImage shot = view.grab().toImage();
          lit = LitShare(shot, shot.rect());
          return lit > 0.3;
        },
        kPictureMs);
    if (played) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "play time " << view.GetVideoPosInMs() << " ms, lit share " << lit << "; "
                                         << (Log.Errors + Log.Hints).join(QLatin1Char(10)).toStdString();
  }

  static std::unique_ptr<TPlatformRun> Platform;
  TFakeLog Log;
};

std::unique_ptr<TPlatformRun> Rtsp::Platform;

// What cameras and encoders present, by case.
class RtspCamera : public Rtsp {};

// Upper-case scheme and a password in the address: it plays, and the password is never logged.
TEST_F(Rtsp, PlaysACameraLikeALiveStreamAndNeverLogsThePassword) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  view.show();
  TEventLog events(view);
  const QString address = QStringLiteral("RTSP://viewer:s3cret@127.0.0.1:%1/live").arg(Platform->RtspPort);

  view.PlayMedia(address);

  ASSERT_TRUE(Plays(view, 2000)) << Log.Errors.join('\n').toStdString();
  EXPECT_TRUE(view.IsPlaying());
  EXPECT_FALSE(events.Has(TEventLog::End));
  EXPECT_FALSE(events.Has(TEventLog::Error));
  EXPECT_TRUE(Joined(Log.Hints, QStringLiteral("RTSP 会话已建立（h264 320x240, aac")));
  EXPECT_FALSE(Joined(Log.Hints + Log.Errors, QStringLiteral("s3cret")));

  QElapsedTimer stop;
  stop.start();
  view.Stop();
  EXPECT_LT(stop.elapsed(), kQuickMs);
  EXPECT_FALSE(view.IsPlaying());
}

// libVLC cannot pause a live source and would report its end: the live frame would take that
// for a lost camera and put up its error picture.
TEST_F(Rtsp, PauseStopsTheSessionQuietly) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  view.show();
  TEventLog events(view);
  view.PlayMedia(Address("live"));
  ASSERT_TRUE(Plays(view, 1000));

  QElapsedTimer pause;
  pause.start();
  view.Pause();
  EXPECT_LT(pause.elapsed(), kQuickMs);
  QTest::qWait(1500);

  EXPECT_FALSE(view.IsPlaying());
  EXPECT_FALSE(events.Has(TEventLog::End));
  EXPECT_FALSE(events.Has(TEventLog::Error));
  EXPECT_THAT(Log.Errors, IsEmpty());
}

TEST_F(Rtsp, PlayingAgainStartsAFreshSessionOnTheSameView) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  TEventLog events(view);
  for (int round = 0; round < 2; ++round) {
    events.Entries.clear();
    view.PlayMedia(Address("live"));
    ASSERT_TRUE(WaitFor([&] { return events.LastTime() >= 500; }, kPictureMs)) << "round " << round;
  }
  EXPECT_EQ(Log.Hints.filter(QStringLiteral("RTSP 会话已建立")).size(), 2);
  EXPECT_FALSE(events.Has(TEventLog::Error));
}

// The stand-in going away is a camera unplugged: the session ends like a network stream ends.
TEST_F(Rtsp, ALostServerEndsTheStream) {
  TPlatformRun camera(json::object(), TestMedia({"live.mp4"}), QStringList{"--rtsp-port", "0"});
  ASSERT_TRUE(camera.Started());
  TVlcPlayerView view(Log);
  TEventLog events(view);
  view.PlayMedia(camera.RtspBase() + "/live");
  ASSERT_TRUE(WaitFor([&] { return events.LastTime() >= 500; }, kPictureMs));

  camera.Process.kill();
  QElapsedTimer lost;
  lost.start();

  ASSERT_TRUE(WaitFor([&] { return events.Ended(); }, kErrorMs));
  EXPECT_LT(lost.elapsed(), 7000);
  EXPECT_TRUE(Joined(Log.Errors, QStringLiteral("RTSP 会话结束")));
}

struct TBadCase {
  const char* Name;
  enum TKind { Refused, Unresolvable, UnknownPath, Garbage, Silent } Kind;
  const char* Logged;  // part of the error entry
};

void PrintTo(const TBadCase& c, std::ostream* os) { *os << c.Name; }

class RtspBadInput : public Rtsp, public ::testing::WithParamInterface<TBadCase> {
 protected:
  QString Address() {
    switch (GetParam().Kind) {
      case TBadCase::Refused: return QStringLiteral("rtsp://127.0.0.1:1/cam");
      case TBadCase::Unresolvable: return QStringLiteral("rtsp://no-such-camera.invalid/cam");
      case TBadCase::UnknownPath: return Platform->RtspBase() + "/no-such-stream";
      case TBadCase::Garbage:
        Server = std::make_unique<TBadServer>("\x01\x02 garbage\r\n\r\n");
        return Server->Address();
      case TBadCase::Silent: Server = std::make_unique<TBadServer>(""); return Server->Address();
    }
    return {};
  }
  std::unique_ptr<TBadServer> Server;
};

// Each case ends in the error event, logged with its reason.
TEST_P(RtspBadInput, EndsInTheErrorEventWithItsReason) {
  TVlcPlayerView view(Log);
  TEventLog events(view);
  const QString address = Address();
  QElapsedTimer elapsed;
  elapsed.start();

  view.PlayMedia(address);

  ASSERT_TRUE(WaitFor([&] { return events.Ended(); }, kErrorMs + 2000));
  EXPECT_TRUE(events.Has(TEventLog::Error));
  EXPECT_LT(elapsed.elapsed(), kErrorMs);
  EXPECT_TRUE(Joined(Log.Errors, QString::fromUtf8(GetParam().Logged))) << Log.Errors.join('\n').toStdString();
  EXPECT_FALSE(view.IsPlaying());
}

INSTANTIATE_TEST_SUITE_P(Servers, RtspBadInput,
                         ::testing::Values(TBadCase{"refused", TBadCase::Refused, "Connection refused"},
                                           TBadCase{"unresolvable", TBadCase::Unresolvable, "RTSP 连接失败"},
                                           TBadCase{"unknown_path", TBadCase::UnknownPath, "404"},
                                           TBadCase{"garbage", TBadCase::Garbage, "RTSP 连接失败"},
                                           TBadCase{"silent", TBadCase::Silent, "没有建立会话"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Rtsp, StopWhileASilentServerKeepsTheSessionWaitingReturnsAtOnce) {
  TBadServer silent("");
  TVlcPlayerView view(Log);
  TEventLog events(view);
  view.PlayMedia(silent.Address());
  ASSERT_TRUE(WaitFor([&] { return silent.Connections() > 0; }, 5000));
  QTest::qWait(300);  // the client is now waiting for an answer

  QElapsedTimer stop;
  stop.start();
  view.Stop();
  EXPECT_LT(stop.elapsed(), kQuickMs);
  QTest::qWait(300);
  EXPECT_FALSE(events.Has(TEventLog::End));
  EXPECT_THAT(Log.Errors, IsEmpty()) << "an abort is not a failure";
}

// Many opens and stops, in every phase of a session, leave no thread and no descriptor behind.
TEST_F(Rtsp, AHundredOpensAndStopsLeaveNothingBehind) {
  TBadServer silent("");
  TVlcPlayerView view(Log);
  view.resize(160, 120);
  TEventLog events(view);
  // Stopped while connecting to a server that never answers, right after the start, while
  // the session is set up, and (every twentieth round) once the picture runs.
  auto round = [&](int i) {
    events.Entries.clear();
    const bool silentServer = i % 3 == 0;
    view.PlayMedia(silentServer ? silent.Address() : Address("live"));
    if (i % 20 == 19)
      WaitFor([&] { return events.Has(TEventLog::Time) || events.Has(TEventLog::Error); }, kPictureMs);
    else
      QTest::qWait(i % 3 == 2 ? 300 : 20);
    view.Stop();
  };
  round(19);  // libVLC's own threads and modules come with the first playback
  QTest::qWait(500);
  const int threads = Count("/proc/self/task");
  const int descriptors = Count("/proc/self/fd");

  for (int i = 0; i < 100; ++i) round(i);
  QTest::qWait(1000);  // the last connections close

  EXPECT_LE(Count("/proc/self/task"), threads);
  EXPECT_LE(Count("/proc/self/fd"), descriptors + 2);  // the test server's sockets, closing
  EXPECT_FALSE(Joined(Log.Errors, QStringLiteral("内存")));
}

// ---- what cameras and encoders present -------------------------------------------------------

struct TCameraCase {
  const char* Name;
  const char* Path;
  const char* Credentials;
  const char* Session;  // what the log says of the session
  bool Audio;           // libVLC gets an audio track
};

void PrintTo(const TCameraCase& c, std::ostream* os) { *os << c.Name; }

class RtspCameraPlays : public RtspCamera, public ::testing::WithParamInterface<TCameraCase> {};

TEST_P(RtspCameraPlays, ShowsThePictureAndCarriesTheSound) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  view.show();
  TEventLog events(view);

  view.PlayMedia(Address(QString::fromUtf8(GetParam().Path), QString::fromUtf8(GetParam().Credentials)));

  ASSERT_TRUE(Plays(view)) << Log.Errors.join('\n').toStdString();
  EXPECT_TRUE(Joined(Log.Hints, QString::fromUtf8(GetParam().Session))) << Log.Hints.join('\n').toStdString();
  EXPECT_EQ(libvlc_audio_get_track_count(view.Player()) > 0, GetParam().Audio);
  EXPECT_FALSE(events.Has(TEventLog::Error));
  EXPECT_THAT(Log.Errors, IsEmpty());
  EXPECT_FALSE(Joined(Log.Hints, QStringLiteral("w0rd")));
  view.Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, RtspCameraPlays,
    ::testing::Values(TCameraCase{"H265WithMuLaw", "h265-pcmu", "", "hevc 320x240, pcm_mulaw 8000 Hz", true},
                      TCameraCase{"MjpegWithALaw", "mjpeg-pcma", "", "mjpeg 320x240, pcm_alaw 8000 Hz", true},
                      TCameraCase{"H264Alone", "video-only", "", "RTSP 会话已建立（h264 320x240）", false},
                      TCameraCase{"BehindDigest", "auth/live", "teacher:p%40ss%3Aw0rd", "h264 320x240, aac", true},
                      TCameraCase{"BehindBasic", "basic/live", "teacher:p%40ss%3Aw0rd", "h264 320x240, aac", true},
                      TCameraCase{"UdpOnly", "udp/live", "", "改用 UDP", true}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TRefusedCase {
  const char* Name;
  const char* Path;
  const char* Credentials;
  const char* Logged;
};

void PrintTo(const TRefusedCase& c, std::ostream* os) { *os << c.Name; }

class RtspCameraRefuses : public RtspCamera, public ::testing::WithParamInterface<TRefusedCase> {};

TEST_P(RtspCameraRefuses, WithTheErrorEventAndItsReasonInTheLog) {
  TVlcPlayerView view(Log);
  TEventLog events(view);
  view.PlayMedia(Address(QString::fromUtf8(GetParam().Path), QString::fromUtf8(GetParam().Credentials)));

  ASSERT_TRUE(WaitFor([&] { return events.Ended(); }, kErrorMs));
  EXPECT_TRUE(events.Has(TEventLog::Error));
  EXPECT_TRUE(Joined(Log.Errors, QString::fromUtf8(GetParam().Logged))) << Log.Errors.join('\n').toStdString();
  EXPECT_FALSE(Joined(Log.Errors + Log.Hints, QStringLiteral("wrong-one")));
}

INSTANTIATE_TEST_SUITE_P(Cameras, RtspCameraRefuses,
                         ::testing::Values(TRefusedCase{"WrongPassword", "auth/live", "teacher:wrong-one", "401"},
                                           TRefusedCase{"NoCredentials", "auth/live", "", "401"},
                                           TRefusedCase{"NoVideo", "audio-only", "", "RTSP 流里没有可播放的视频"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A camera whose codecs changed between two connections: each play is a fresh session and media.
TEST_F(RtspCamera, AnotherCodecOnTheSameViewPlaysFromAFreshSession) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  TEventLog events(view);
  view.PlayMedia(Address("live"));
  ASSERT_TRUE(Plays(view));
  events.Entries.clear();

  view.PlayMedia(Address("h265-pcmu"));

  ASSERT_TRUE(Plays(view)) << Log.Errors.join('\n').toStdString();
  EXPECT_TRUE(Joined(Log.Hints, QStringLiteral("hevc")));
}

// A frozen camera keeps its connection open and sends nothing: after 5 s the session counts as
// lost, like a network stream that ends; once the camera sends again, a new play shows it.
TEST_F(RtspCamera, AFrozenCameraEndsTheStreamAndPlaysAgainOnceItSends) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  TEventLog events(view);
  view.PlayMedia(Address("video-only"));
  ASSERT_TRUE(Plays(view));

  ASSERT_TRUE(Fault("freeze", "video-only"));
  QElapsedTimer frozen;
  frozen.start();
  ASSERT_TRUE(WaitFor([&] { return events.Ended(); }, kErrorMs));
  // The session gives up after 5 s; libVLC then takes up to 5 s more to end its input.
  EXPECT_GE(frozen.elapsed(), 4000);
  EXPECT_LT(frozen.elapsed(), 12000);
  EXPECT_TRUE(Joined(Log.Errors, QStringLiteral("5 s 没有收到数据")));

  ASSERT_TRUE(Fault("resume", "video-only"));
  events.Entries.clear();
  view.PlayMedia(Address("video-only"));
  EXPECT_TRUE(Plays(view));
}

// A camera that stops serving closes the connection: the stream ends at once, a new play is
// refused with the error event, and once it serves again the picture comes back.
TEST_F(RtspCamera, AStoppedCameraEndsTheStreamRefusesAndComesBack) {
  TVlcPlayerView view(Log);
  view.resize(320, 240);
  TEventLog events(view);
  view.PlayMedia(Address("mjpeg-pcma"));
  ASSERT_TRUE(Plays(view));

  ASSERT_TRUE(Fault("stop", "mjpeg-pcma"));
  ASSERT_TRUE(WaitFor([&] { return events.Ended(); }, 5000));
  events.Entries.clear();
  view.PlayMedia(Address("mjpeg-pcma"));
  ASSERT_TRUE(WaitFor([&] { return events.Ended(); }, kErrorMs));
  EXPECT_TRUE(events.Has(TEventLog::Error));

  ASSERT_TRUE(Fault("resume", "mjpeg-pcma"));
  events.Entries.clear();
  view.PlayMedia(Address("mjpeg-pcma"));
  EXPECT_TRUE(Plays(view)) << Log.Errors.join('\n').toStdString();
}

// What the client hands libVLC, read by ffprobe: the first picture of every track is a key
// frame, so the picture is whole from the start instead of smeared until the next one.
TEST_F(RtspCamera, TheStreamStartsWithAKeyFrameOfEveryCodec) {
  for (const char* path : {"live", "h265-pcmu", "mjpeg-pcma"}) {
    SCOPED_TRACE(path);
    std::atomic<bool> abort{false};
    TRtspClient client(Address(QString::fromUtf8(path)), true, abort, [](bool, const QString&) {});
    ASSERT_TRUE(client.Open());
    QTemporaryDir dir;
    QFile file(dir.filePath("stream.mkv"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    std::uint8_t buffer[64 * 1024];
    while (file.size() < 1024 * 1024)  // some 30 pictures, each padded to 32 KiB
      if (const std::size_t read = client.Read(buffer, sizeof buffer); read > 0)
        file.write(reinterpret_cast<const char*>(buffer), static_cast<qint64>(read));
      else
        break;
    file.close();

    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=flags", "-of", "csv",
                            file.fileName()});
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QList<QByteArray> packets = probe.readAllStandardOutput().trimmed().split('\n');
    ASSERT_GT(packets.size(), 10);
    EXPECT_TRUE(packets.front().contains("K")) << packets.front().toStdString();
  }
}

}  // namespace
