// The RTSP cases of classroom cameras and encoders, taken by the real ffmpeg and ffprobe as
// clients: each codec of scripts/make-media.sh's files decoded, digest and basic authentication,
// the UDP-only address, and the stop, freeze and resume faults, from the HTTP control and the
// scenario's timeline.

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <climits>
#include <filesystem>
#include <set>

#include "PlatformHarness.h"
#include "support/QtPrinters.h"

namespace {

// The credentials the shared server is started with; the auth and basic paths take only these, and
// kRight, kWrongPassword and kWrongUser are built from them.
constexpr const char* kUser = "teacher";
constexpr const char* kPassword = "s3cret!";
// The picture size every decoded video stream must report; kFps also turns seconds of media into a
// minimum count of pictures.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr double kMediaSeconds = 2;  // as tests/CMakeLists.txt makes them

// The files the shared server serves; each stream path in the cases below is one of these names
// without its extension.
const QStringList kAllMedia = {"live.mp4", "h265-pcmu.mkv", "mjpeg-pcma.mkv", "video-only.mkv", "audio-only.mkv"};

// The result of one ffprobe run: ExitCode stays -1 when ffprobe hung or did not exit normally, and
// Streams stays an empty array when its output is not the expected JSON.
struct TProbe {
  int ExitCode = -1;
  QByteArray Errors;
  json Streams = json::array();  // codec_type, codec_name, width, height, sample_rate, nb_read_frames
};

// ffprobe decodes `seconds` of every stream. transport: "tcp", "udp" or "" (ffmpeg's choice,
// UDP first).
TProbe Probe(const QString& address, const QString& transport, double seconds) {
  // -read_intervals "%+N" makes ffprobe read only the first N seconds, and -count_frames fills
  // nb_read_frames by decoding them.
  QStringList arguments = {"-v", "error"};
  // An empty transport leaves the option out, so ffmpeg picks the transport itself.
  if (!transport.isEmpty()) arguments << "-rtsp_transport" << transport;
  arguments << "-read_intervals" << QStringLiteral("%+%1").arg(seconds) << "-count_frames"
            << "-show_entries"
            << "stream=codec_type,codec_name,width,height,sample_rate,nb_read_frames"
            << "-of"
            << "json" << address;
  QProcess ffprobe;
  ffprobe.start("ffprobe", arguments);
  TProbe probe;
  // The wait is the reading time plus a 15 s margin for connecting and decoding: 3 s of media
  // gives 18000 ms.
  if (!ffprobe.waitForFinished(static_cast<int>(seconds * 1000) + 15000)) {
    // A hung ffprobe is killed and reaped briefly before the QProcess goes out of scope; ExitCode
    // stays -1 and Errors names the hang.
    ffprobe.kill();
    ffprobe.waitForFinished(1000);
    probe.Errors = "ffprobe hangs";
    return probe;
  }
  // A crash maps to -1, so it can never pass as a zero exit code.
  probe.ExitCode = ffprobe.exitStatus() == QProcess::NormalExit ? ffprobe.exitCode() : -1;
  probe.Errors = ffprobe.readAllStandardError();
  // Parsing without exceptions yields a discarded value on bad output, which is_object rejects, so
  // Streams keeps its empty array.
  const json output = json::parse(ffprobe.readAllStandardOutput().toStdString(), nullptr, false);
  if (output.is_object() && output.contains("streams")) probe.Streams = output["streams"];
  return probe;
}

// ffprobe writes nb_read_frames as a string; a stream without it counts as 0 pictures.
int ReadFrames(const json& stream) { return std::stoi(stream.value("nb_read_frames", std::string("0"))); }

// True when the probe decoded pictures of the stream's video.
bool Plays(const TProbe& probe) {
  // A non-zero exit counts as not playing even when some pictures were decoded.
  if (probe.ExitCode != 0) return false;
  for (const json& stream : probe.Streams)
    if (stream.value("codec_type", "") == "video" && ReadFrames(stream) > 0) return true;
  return false;
}

// Everything one probe left behind, for failure messages.
std::string Describe(const TProbe& probe) {
  return "exit " + std::to_string(probe.ExitCode) + ", streams " + probe.Streams.dump() + ", errors " +
         probe.Errors.toStdString();
}

// ffmpeg playing a stream's video without end, as the terminal does; it reports the pictures
// decoded so far.
class TLiveClient {
 public:
  // Starts ffmpeg without waiting: it maps only the first video stream, discards the pictures in
  // the null muxer and writes key=value progress lines to stdout every 0.2 s, which Frames reads.
  TLiveClient(const QString& address, const QString& transport) {
    Process.start("ffmpeg",
                  {"-nostdin", "-hide_banner", "-loglevel", "error", "-rtsp_transport", transport, "-i", address,
                   "-map", "0:v:0", "-f", "null", "-progress", "pipe:1", "-stats_period", "0.2", "-"});
  }
  // Nothing to end when ffmpeg has already exited, as after a stop; otherwise SIGTERM first so
  // ffmpeg can close its session, and a kill after 3 s.
  ~TLiveClient() {
    if (Process.state() == QProcess::NotRunning) return;
    Process.terminate();
    if (!Process.waitForFinished(3000)) Process.kill();
    Process.waitForFinished(1000);
  }

  // Waits up to 50 ms for output, then takes the last complete "frame=N" line; the unfinished tail
  // stays in FProgress, so a line split over two reads is matched once it is whole. From
  // "frame=12\nfps=2" the count becomes 12 and "fps=2" is kept.
  int Frames() {
    Process.waitForReadyRead(50);
    FProgress += Process.readAllStandardOutput();
    // The newline is required so that a half-written "frame=1" of a coming "frame=15" is not
    // taken.
    static const QRegularExpression frame("frame=(\\d+)\\n");
    for (QRegularExpressionMatchIterator it = frame.globalMatch(QString::fromLatin1(FProgress)); it.hasNext();)
      FFrames = it.next().captured(1).toInt();
    // Without any newline lastIndexOf gives -1, so mid(0) keeps the whole buffer.
    FProgress = FProgress.mid(FProgress.lastIndexOf('\n') + 1);
    return FFrames;
  }
  // Stops waiting early when ffmpeg exits; true only when the count has reached atLeast, checked
  // once more after the wait.
  bool WaitForFrames(int atLeast, int timeoutMs) {
    return QTest::qWaitFor([&] { return Frames() >= atLeast || !Running(); }, timeoutMs) && Frames() >= atLeast;
  }
  // False once ffmpeg has exited, as it does when the server ends the connection.
  bool Running() const { return Process.state() == QProcess::Running; }

  // Public so tests can read ffmpeg's errors and wait for its exit.
  QProcess Process;

 private:
  QByteArray FProgress;
  // The last count seen; it stays when no new progress line has arrived.
  int FFrames = 0;
};

// A fault through the HTTP control; the answer's JSON, or an empty object when the status is not 200.
json Control(const TPlatformRun& run, const QString& query) {
  // Get and THttpReply come from the harness; the query is appended as written.
  const THttpReply reply = Get(run.HttpBase() + "/control/rtsp?" + query);
  // A wrong status is recorded as a failure without ending the test.
  EXPECT_EQ(reply.Status, 200) << query.toStdString() << ": " << reply.Body.toStdString();
  return reply.Status == 200 ? json::parse(reply.Body.toStdString(), nullptr, false) : json::object();
}

// An RTSP connection seen byte by byte: requests and their answers, and the interleaved packets
// ($, channel, length, data) between them.
class TRawRtspClient {
 public:
  // Connects to the server on loopback and waits up to kAnswerMs; when no connection comes,
  // Request gets no answer and returns an empty pair.
  explicit TRawRtspClient(quint16 port) {
    Socket.connectToHost(QHostAddress::LocalHost, port);
    Socket.waitForConnected(kAnswerMs);
  }

  // The answer's head and body; packets before it are counted.
  std::pair<QByteArray, QByteArray> Request(const QByteArray& method, const QString& url, QByteArray headers = {}) {
    // The session id from an earlier answer goes on every later request, so the second SETUP, PLAY
    // and GET_PARAMETER all use the same session.
    if (!FSession.isEmpty()) headers += "Session: " + FSession + "\r\n";
    // CSeq counts up from 1, one per request.
    Socket.write(method + " " + url.toUtf8() + " RTSP/1.0\r\nCSeq: " + QByteArray::number(++FCSeq) + "\r\n" + headers +
                 "\r\n");
    // Interleaved packets can arrive before the answer, so they are skipped first on every pass.
    const QDeadlineTimer deadline(kAnswerMs);
    while (!deadline.hasExpired()) {
      SkipPackets();
      const qsizetype end = FBuffer.indexOf("\r\n\r\n");
      // An answer is complete only with its blank line and all Content-Length bytes of body: a
      // head ending at offset 100 with Content-Length 50 needs 154 bytes in the buffer.
      if (FBuffer.startsWith("RTSP/1.0") && end >= 0) {
        const QByteArray head = FBuffer.left(end);
        static const QRegularExpression length("Content-Length: (\\d+)");
        const QRegularExpressionMatch match = length.match(QString::fromLatin1(head));
        const qsizetype size = match.hasMatch() ? match.captured(1).toLongLong() : 0;
        if (FBuffer.size() >= end + 4 + size) {
          const QByteArray body = FBuffer.mid(end + 4, size);
          // The answer is taken out of the buffer so the next request and packet count start after
          // it.
          FBuffer.remove(0, end + 4 + size);
          // The id stops at ';', so a ";timeout=60" after it is not sent back.
          static const QRegularExpression session("Session: ([^;\\r\\n]+)");
          const QRegularExpressionMatch id = session.match(QString::fromLatin1(head));
          if (id.hasMatch()) FSession = id.captured(1).toLatin1();
          return {head, body};
        }
      }
      // No data within the remaining time ends the wait, and the caller gets an empty head and
      // body.
      if (!Read(static_cast<int>(deadline.remainingTime()))) break;
    }
    return {};
  }

  // Whether a packet comes within ms; a loaded machine can take seconds to start a stream.
  bool WaitForPacket(int ms) { return Count(ms, 1) > 0; }
  // The packets that come within ms.
  int Packets(int ms) { return Count(ms, INT_MAX); }

  QTcpSocket Socket;

 private:
  // The packets that come within ms, stopping early at enough.
  int Count(int ms, int enough) {
    FPackets = 0;
    const QDeadlineTimer deadline(ms);
    while (FPackets < enough && Socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
      Read(static_cast<int>(deadline.remainingTime()));
      SkipPackets();
    }
    return FPackets;
  }
  // False when the time is used up or nothing arrives in it; already received bytes are read
  // without waiting.
  bool Read(int ms) {
    if (ms <= 0 || (Socket.bytesAvailable() == 0 && !Socket.waitForReadyRead(ms))) return false;
    FBuffer += Socket.readAll();
    return true;
  }
  // An interleaved packet is '$', a channel byte and a big-endian 16-bit length before its data:
  // length bytes 0x01 0x2C mean 300, so 304 bytes go. A packet not yet whole stays for the next
  // read, and text such as an answer stops the loop.
  void SkipPackets() {
    while (FBuffer.startsWith('$') && FBuffer.size() >= 4) {
      const int size = (static_cast<uchar>(FBuffer[2]) << 8) | static_cast<uchar>(FBuffer[3]);
      if (FBuffer.size() < 4 + size) return;
      FBuffer.remove(0, 4 + size);
      ++FPackets;
    }
  }

  QByteArray FBuffer;
  // The last session id the server gave, sent back on later requests.
  QByteArray FSession;
  int FCSeq = 0;
  int FPackets = 0;
};

// ---- one server for the cases that leave it as it was -------------------------------------------

class RtspServer : public ::testing::Test {
 protected:
  // One server serves all cases of a suite; --rtsp-port 0 lets it choose a free port, read back as
  // RtspPort, and the credentials are what the auth and basic paths require.
  static void SetUpTestSuite() {
    Run = new TPlatformRun(json::object(), TestMedia(kAllMedia),
                           {"--rtsp-port", "0", "--rtsp-user", kUser, "--rtsp-password", kPassword});
  }
  static void TearDownTestSuite() {
    delete Run;
    Run = nullptr;
  }
  // Assertions cannot stop the suite's setup, so each test checks that the shared server started.
  void SetUp() override {
    ASSERT_TRUE(Run->Started()) << Run->Stderr().toStdString();
    ASSERT_NE(Run->RtspPort, 0);
  }
  static QString Address(const QString& path, const QString& credentials = {}) {
    return "rtsp://" + (credentials.isEmpty() ? QString() : credentials + "@") +
           QStringLiteral("127.0.0.1:%1/").arg(Run->RtspPort) + path;
  }
  static TPlatformRun* Run;
};
TPlatformRun* RtspServer::Run = nullptr;

// ---- codecs -------------------------------------------------------------------------------------

struct TCodecCase {
  const char* Stream;
  const char* Video;  // ffmpeg's codec name; null: the stream has no video
  const char* Audio;
  // Compared with ffprobe's sample_rate, which ffprobe writes as a string.
  int AudioSampleRate;
  int AudioFrameSamples;  // 0: frames of any length, as G.711's packets are
};

// Gives gtest the stream name to show for a case.
void PrintTo(const TCodecCase& c, std::ostream* os) { *os << c.Stream; }

class RtspCodec : public RtspServer, public ::testing::WithParamInterface<TCodecCase> {};

// Past the file's end, so the loop is taken too; every picture and sound decodes without an error.
TEST_P(RtspCodec, DecodesWhatTheFileHoldsPastItsEnd) {
  const TCodecCase& c = GetParam();
  // One second past the file's end: 3 s of media read from a 2 s file.
  const double seconds = kMediaSeconds + 1;
  const TProbe probe = Probe(Address(c.Stream), "tcp", seconds);
  ASSERT_EQ(probe.ExitCode, 0) << Describe(probe);
  EXPECT_TRUE(probe.Errors.isEmpty()) << probe.Errors.toStdString();

  std::set<std::string> types;
  for (const json& stream : probe.Streams) {
    const std::string type = stream.value("codec_type", "");
    SCOPED_TRACE(type);
    types.insert(type);
    // Time passes in whole frames: as much as lies past the file's end.
    const double covered = kMediaSeconds + 0.5;
    if (type == "video") {
      ASSERT_NE(c.Video, nullptr) << "a stream without video offers none";
      EXPECT_EQ(stream.value("codec_name", ""), c.Video);
      EXPECT_EQ(stream.value("width", 0), kWidth);
      EXPECT_EQ(stream.value("height", 0), kHeight);
      EXPECT_GT(ReadFrames(stream), covered * kFps);
    } else if (type == "audio") {
      ASSERT_NE(c.Audio, nullptr) << "a stream without audio offers none";
      EXPECT_EQ(stream.value("codec_name", ""), c.Audio);
      // sample_rate comes as a string, so the expected rate is compared as text.
      EXPECT_EQ(stream.value("sample_rate", ""), std::to_string(c.AudioSampleRate));
      EXPECT_GT(ReadFrames(stream), 0);
      // G.711 cases carry 0 here and only need some decoded audio.
      if (c.AudioFrameSamples) {
        EXPECT_GT(ReadFrames(stream) * static_cast<double>(c.AudioFrameSamples) / c.AudioSampleRate, covered);
      }
    }
  }
  // The streams seen must be exactly those the case names: no missing and no extra kind.
  std::set<std::string> expected;
  if (c.Video) expected.insert("video");
  if (c.Audio) expected.insert("audio");
  EXPECT_EQ(types, expected) << probe.Streams.dump();
}

// Test names allow only letters, digits and underscores, so "h265-pcmu" becomes "h265pcmu".
INSTANTIATE_TEST_SUITE_P(Rtsp, RtspCodec,
                         ::testing::Values(TCodecCase{"live", "h264", "aac", 44100, 1024},
                                           TCodecCase{"h265-pcmu", "hevc", "pcm_mulaw", 8000, 0},
                                           TCodecCase{"mjpeg-pcma", "mjpeg", "pcm_alaw", 8000, 0},
                                           TCodecCase{"video-only", "h264", nullptr, 0, 0},
                                           TCodecCase{"audio-only", nullptr, "aac", 44100, 1024}),
                         [](const auto& info) {
                           QString name = info.param.Stream;
                           return name.remove('-').toStdString();
                         });

// ---- transports ---------------------------------------------------------------------------------

struct TTransportCase {
  const char* Path;
  const char* Transport;  // what the client asks for
  const char* Refusal;    // what the server answers instead of playing; null: it plays
};

void PrintTo(const TTransportCase& c, std::ostream* os) { *os << c.Path << " over " << c.Transport; }

class RtspTransport : public RtspServer, public ::testing::WithParamInterface<TTransportCase> {};

// A refusal is recognised by the status text ffprobe prints to its errors.
TEST_P(RtspTransport, PlaysOrRefusesTheTransport) {
  const TTransportCase& c = GetParam();
  const TProbe probe = Probe(Address(c.Path), c.Transport, 1);
  if (!c.Refusal) {
    EXPECT_TRUE(Plays(probe)) << Describe(probe);
  } else {
    EXPECT_NE(probe.ExitCode, 0) << Describe(probe);
    EXPECT_TRUE(probe.Errors.contains(c.Refusal)) << Describe(probe);
  }
}

// The udp/ path plays over UDP and answers 461 when a client asks for TCP; the plain path plays
// either way.
INSTANTIATE_TEST_SUITE_P(Rtsp, RtspTransport,
                         ::testing::Values(TTransportCase{"live", "tcp", nullptr},
                                           TTransportCase{"live", "udp", nullptr},
                                           TTransportCase{"udp/live", "udp", nullptr},
                                           TTransportCase{"udp/live", "tcp", "461 Unsupported transport"}),
                         [](const auto& info) {
                           QString name = QStringLiteral("%1_%2").arg(info.param.Path, info.param.Transport);
                           // Strips the '/' so "udp/live" over "tcp" is named "udplive_tcp".
                           return name.remove(QRegularExpression("[^A-Za-z0-9_]")).toStdString();
                         });

// The sockets of the process's UDP ports: their local addresses as /proc shows them.
std::vector<std::string> UdpAddresses(qint64 pid) {
  std::set<std::string> inodes;
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
    // A socket descriptor links to "socket:[4711]"; substr(8, size - 9) takes "4711" between the
    // brackets.
    if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  std::vector<std::string> addresses;
  for (const char* table : {"udp", "udp6"}) {
    QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(table));
    if (!file.open(QIODevice::ReadOnly)) continue;
    file.readLine();  // the column names
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
      // simplified drops the leading spaces and runs of spaces, so field 1 is local_address and
      // field 9 the inode.
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() > 9 && inodes.count(fields[9].toStdString())) addresses.push_back(fields[1].toStdString());
    }
  }
  return addresses;
}

TEST_F(RtspServer, SendsUdpFromLoopbackOnly) {
  // The server's UDP ports exist only while a UDP client plays, so the addresses are read after
  // pictures have come.
  TLiveClient client(Address("udp/live"), "udp");
  ASSERT_TRUE(client.WaitForFrames(5, 10000)) << client.Process.readAllStandardError().toStdString();
  const std::vector<std::string> addresses = UdpAddresses(Run->Process.processId());
  ASSERT_FALSE(addresses.empty()) << "no UDP port while a client takes UDP";
  // 127.0.0.1 as /proc writes it (little-endian hex); IPv6 would be ::1 at most.
  static const QRegularExpression loopback("^(0100007F|00000000000000000000000001000000):[0-9A-F]{4}$");
  for (const std::string& address : addresses)
    EXPECT_TRUE(loopback.match(QString::fromStdString(address)).hasMatch()) << address;
}

// ---- authentication -----------------------------------------------------------------------------

struct TAuthCase {
  const char* Name;
  const char* Path;
  const char* Credentials;  // user:password in the address; null: none
  bool Plays;
};

void PrintTo(const TAuthCase& c, std::ostream* os) { *os << c.Name; }

class RtspAuth : public RtspServer, public ::testing::WithParamInterface<TAuthCase> {};

TEST_P(RtspAuth, PlaysOnlyWithTheRightCredentials) {
  const TAuthCase& c = GetParam();
  // ':' is kept as the separator between user and password, while any other character outside the
  // unreserved set, as in the password, becomes %XX.
  const QString credentials =
      c.Credentials ? QString::fromUtf8(QUrl::toPercentEncoding(c.Credentials, ":")) : QString();
  const TProbe probe = Probe(Address(c.Path, credentials), "tcp", 1);
  if (c.Plays) {
    EXPECT_TRUE(Plays(probe)) << Describe(probe);
  } else {
    EXPECT_NE(probe.ExitCode, 0) << Describe(probe);
    EXPECT_TRUE(probe.Errors.contains("401 Unauthorized")) << Describe(probe);
  }
}

// These strings last for the whole run, so the c_str pointers kept in the cases below stay valid.
const std::string kRight = std::string(kUser) + ":" + kPassword;
const std::string kWrongPassword = std::string(kUser) + ":wrong";
const std::string kWrongUser = std::string("vireo:") + kPassword;

INSTANTIATE_TEST_SUITE_P(Rtsp, RtspAuth,
                         ::testing::Values(TAuthCase{"DigestWithout", "auth/live", nullptr, false},
                                           TAuthCase{"DigestWrongPassword", "auth/live", kWrongPassword.c_str(), false},
                                           TAuthCase{"DigestWrongUser", "auth/live", kWrongUser.c_str(), false},
                                           TAuthCase{"DigestRight", "auth/live", kRight.c_str(), true},
                                           TAuthCase{"DigestRightH265", "auth/h265-pcmu", kRight.c_str(), true},
                                           TAuthCase{"BasicWithout", "basic/live", nullptr, false},
                                           TAuthCase{"BasicWrongPassword", "basic/live", kWrongPassword.c_str(), false},
                                           TAuthCase{"BasicRight", "basic/live", kRight.c_str(), true},
                                           // Credentials do no harm where none are needed.
                                           TAuthCase{"OpenWithCredentials", "live", kWrongPassword.c_str(), true}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TChallengeCase {
  const char* Name;
  const char* Path;
  // When true the request carries Basic credentials: base64 of "user:password".
  bool SendsBasic;  // the right credentials, the basic way
  int Status;
  const char* Challenge;  // the one WWW-Authenticate offered; null: none
};

void PrintTo(const TChallengeCase& c, std::ostream* os) { *os << c.Name; }

class RtspChallenge : public RtspServer, public ::testing::WithParamInterface<TChallengeCase> {};

// Each address offers its own method only, and the digest address takes no basic credentials:
// a client cannot pass it the weaker way.
TEST_P(RtspChallenge, OffersAndTakesOneMethod) {
  const TChallengeCase& c = GetParam();
  const QByteArray authorization =
      c.SendsBasic ? "Authorization: Basic " + QByteArray(kRight.c_str()).toBase64() + "\r\n" : QByteArray();
  // A raw client, because ffprobe does not show which challenges an answer offers.
  TRawRtspClient client(Run->RtspPort);
  const QByteArray head = client.Request("DESCRIBE", Address(c.Path), authorization).first;
  EXPECT_TRUE(head.startsWith("RTSP/1.0 " + QByteArray::number(c.Status) + " ")) << head.toStdString();
  QList<QByteArray> challenges;
  // Lines end in "\r\n"; splitting on '\n' leaves the '\r', which trimmed removes, and mid(18)
  // skips "WWW-Authenticate: ".
  for (const QByteArray& line : head.split('\n'))
    if (line.startsWith("WWW-Authenticate: ")) challenges << line.mid(18).trimmed();
  if (!c.Challenge) {
    EXPECT_TRUE(challenges.isEmpty()) << head.toStdString();
  } else {
    ASSERT_EQ(challenges.size(), 1) << head.toStdString();
    // The method name must come first and the realm right after it.
    EXPECT_TRUE(challenges[0].startsWith(QByteArray(c.Challenge) + " realm=\"vireo-platform\"")) << head.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Rtsp, RtspChallenge,
                         ::testing::Values(TChallengeCase{"DigestWithout", "auth/live", false, 401, "Digest"},
                                           TChallengeCase{"DigestGivenBasic", "auth/live", true, 401, "Digest"},
                                           TChallengeCase{"BasicWithout", "basic/live", false, 401, "Basic"},
                                           TChallengeCase{"BasicGivenBasic", "basic/live", true, 200, nullptr}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- faults -------------------------------------------------------------------------------------

// A server of the test's own, as faults change it.
class RtspFault : public ::testing::Test {
 protected:
  // Each fault test starts a server of its own without credentials; the assertion only ends this
  // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Start(const json& scenario = json::object()) {
    FRun = std::make_unique<TPlatformRun>(scenario, TestMedia({"live.mp4", "video-only.mkv"}),
                                          QStringList{"--rtsp-port", "0"});
    ASSERT_TRUE(FRun->Started()) << FRun->Stderr().toStdString();
  }
  QString Address(const QString& path) const { return FRun->RtspBase() + "/" + path; }
  // Half a second over TCP: enough to tell playing from refused.
  TProbe Pull(const QString& path) const { return Probe(Address(path), "tcp", 0.5); }

  std::unique_ptr<TPlatformRun> FRun;
};

// A refusal as unavailable: ffprobe failed and its errors name the 503 status.
bool RefusedAsUnavailable(const TProbe& probe) { return probe.ExitCode != 0 && probe.Errors.contains("503"); }

class RtspFreeze : public RtspFault, public ::testing::WithParamInterface<const char*> {};

// Frozen, the stream sends nothing while the client's connection and session stay; resumed, the
// same client gets pictures again. Other streams go on.
TEST_P(RtspFreeze, StopsThePicturesButKeepsTheConnection) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TLiveClient client(Address("live"), GetParam());
  ASSERT_TRUE(client.WaitForFrames(10, 10000)) << client.Process.readAllStandardError().toStdString();

  // The answer names the streams frozen and counts the sessions it froze.
  const json frozen = Control(*FRun, "mode=freeze&path=live");
  EXPECT_EQ(frozen.value("streams", json()), json({"live"}));
  EXPECT_EQ(frozen.value("sessions", 0), 1) << "the client's session is the one frozen";
  // What was on its way when the freeze came has arrived by then.
  QTest::qWait(1500);
  // The other stream is pulled while live stays frozen, between two counts of the frozen client's
  // pictures.
  const int before = client.Frames();
  const TProbe other = Pull("video-only");
  QTest::qWait(1500);
  // The count must not move over the 1.5 s and the pull of the other stream.
  EXPECT_EQ(client.Frames(), before) << "pictures came while frozen";
  EXPECT_TRUE(client.Running()) << "the connection ended: " << client.Process.readAllStandardError().toStdString();
  EXPECT_TRUE(Plays(other)) << Describe(other);

  // Resume reports the same single session, which was kept through the freeze.
  EXPECT_EQ(Control(*FRun, "mode=resume&path=live").value("sessions", 0), 1);
  // From the next key frame on, at most 2 s away.
  EXPECT_TRUE(client.WaitForFrames(client.Frames() + kFps, 6000)) << "no pictures after resume";
}

INSTANTIATE_TEST_SUITE_P(Rtsp, RtspFreeze, ::testing::Values("tcp", "udp"),
                         [](const auto& info) { return std::string(info.param); });

// Frozen, not a single packet comes, RTCP included, while the session still answers; resumed,
// they come again in the same session.
TEST_F(RtspFault, FrozenSessionSendsNothingYetAnswers) {
  ASSERT_NO_FATAL_FAILURE(Start());
  TRawRtspClient client(FRun->RtspPort);
  const QString base = Address("live");
  // The SDP body lists one a=control line per stream, used for SETUP.
  const auto [head, sdp] = client.Request("DESCRIBE", base, "Accept: application/sdp\r\n");
  ASSERT_TRUE(head.startsWith("RTSP/1.0 200")) << head.toStdString();
  static const QRegularExpression control("a=control:(stream=\\d+)");
  int channel = 0;
  // Each stream takes two channels, RTP and RTCP: 0-1 for the first, 2-3 for the second, so two
  // streams leave channel at 4.
  for (QRegularExpressionMatchIterator it = control.globalMatch(QString::fromLatin1(sdp)); it.hasNext(); channel += 2) {
    const QByteArray transport = "Transport: RTP/AVP/TCP;unicast;interleaved=" + QByteArray::number(channel) + "-" +
                                 QByteArray::number(channel + 1) + "\r\n";
    const QString url = base + "/" + it.next().captured(1);
    ASSERT_TRUE(client.Request("SETUP", url, transport).first.startsWith("RTSP/1.0 200"));
  }
  ASSERT_EQ(channel, 4) << "a video and an audio stream";
  // PLAY on the whole presentation from its start, in the session the SETUPs opened.
  ASSERT_TRUE(client.Request("PLAY", base + "/", "Range: npt=0.000-\r\n").first.startsWith("RTSP/1.0 200"));
  ASSERT_TRUE(client.WaitForPacket(10000));
  // More than 25 packets in a second once the stream flows.
  EXPECT_GT(client.Packets(1000), 25);

  Control(*FRun, "mode=freeze&path=live");
  // Packets already sent before the freeze are drained and not counted.
  client.Packets(300);  // on their way already
  EXPECT_EQ(client.Packets(3000), 0);
  // The session still answers while frozen; the session header is added by Request.
  EXPECT_TRUE(client.Request("GET_PARAMETER", base + "/").first.startsWith("RTSP/1.0 200"));

  Control(*FRun, "mode=resume&path=live");
  ASSERT_TRUE(client.WaitForPacket(10000));
  EXPECT_GT(client.Packets(1000), 25);
}

struct TStopCase {
  const char* Transport;
  const char* Path;  // the control's path; empty: every stream
};

// An empty path names every stream, printed as "all".
void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.Transport << " " << (*c.Path ? c.Path : "all"); }

class RtspStop : public RtspFault, public ::testing::WithParamInterface<TStopCase> {};

// Stopped, the stream's clients see their connection end and new ones are answered 503 until it
// is resumed; a stop of one stream leaves the others alone.
TEST_P(RtspStop, EndsTheConnectionAndRefusesUntilResumed) {
  const TStopCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  TLiveClient client(Address("live"), c.Transport);
  ASSERT_TRUE(client.WaitForFrames(10, 10000)) << client.Process.readAllStandardError().toStdString();

  // No path parameter at all when the case stops every stream.
  const QString path = *c.Path ? QStringLiteral("&path=%1").arg(c.Path) : QString();
  const json stopped = Control(*FRun, "mode=stop" + path);
  // At least one connection ends; exactly the one client's session is counted.
  EXPECT_GE(stopped.value("connections", 0), 1);
  EXPECT_EQ(stopped.value("sessions", 0), 1);
  // ffmpeg exits once the server closes its connection.
  EXPECT_TRUE(client.Process.waitForFinished(15000)) << "the client's connection stays open";

  const TProbe refused = Pull("live");
  EXPECT_TRUE(RefusedAsUnavailable(refused)) << Describe(refused);
  const TProbe other = Pull("video-only");
  // The other stream is refused only when every stream was stopped.
  EXPECT_EQ(RefusedAsUnavailable(other), !*c.Path) << Describe(other);

  // Resume takes the same scope as the stop.
  Control(*FRun, "mode=resume" + path);
  const TProbe again = Pull("live");
  EXPECT_TRUE(Plays(again)) << Describe(again);
}

INSTANTIATE_TEST_SUITE_P(Rtsp, RtspStop,
                         ::testing::Values(TStopCase{"tcp", "live"}, TStopCase{"udp", "live"}, TStopCase{"tcp", ""}),
                         [](const auto& info) {
                           // Names the cases tcp_live, udp_live and tcp_all.
                           return std::string(info.param.Transport) + (*info.param.Path ? "_live" : "_all");
                         });

TEST_F(RtspFault, TimelineStopsAndResumesAStream) {
  const double resumeAt = 3;
  // Stop at 0 s and resume at 3 s, both counted from the first login.
  ASSERT_NO_FATAL_FAILURE(Start({{"timeline",
                                  {{{"at", 0}, {"fault", "rtsp"}, {"mode", "stop"}, {"path", "live"}},
                                   {{"at", resumeAt}, {"fault", "rtsp"}, {"mode", "resume"}, {"path", "live"}}}}}));
  // Before the first login the timeline has not begun.
  EXPECT_TRUE(Plays(Pull("live")));
  // Logging in starts the timeline.
  TTerminal terminal(FRun->TcpPort);
  QElapsedTimer sinceLogin;
  sinceLogin.start();
  ASSERT_EQ(terminal.Login()["success"], true);
  const TProbe refused = Pull("live");
  EXPECT_TRUE(RefusedAsUnavailable(refused)) << Describe(refused);
  EXPECT_TRUE(Plays(Pull("video-only")));
  // Both pulls must finish before the resume, or the refusal would not show the stop.
  ASSERT_LT(sinceLogin.elapsed(), resumeAt * 1000) << "too slow to see the stop";
  // Waits out the rest of the 3 s plus 300 ms: with 1200 ms gone it waits 2100 ms.
  QTest::qWait(static_cast<int>(resumeAt * 1000 - sinceLogin.elapsed()) + 300);
  const TProbe again = Pull("live");
  EXPECT_TRUE(Plays(again)) << Describe(again);
}

// Each wrong query gets its own status with an "error" member in its JSON: no mode 400, an unknown
// mode 400, an unknown path 404, and 503 from a server started without RTSP.
TEST(RtspControl, AnswersMistakesWithTheirStatus) {
  TPlatformRun withRtsp(json::object(), TestMedia({"video-only.mkv"}), {"--rtsp-port", "0"});
  TPlatformRun withoutRtsp(json::object(), TestMedia({"video-only.mkv"}));
  // Only the RTSP server's errors are shown when either fails to start.
  ASSERT_TRUE(withRtsp.Started() && withoutRtsp.Started()) << withRtsp.Stderr().toStdString();
  const std::vector<std::tuple<const TPlatformRun*, const char*, int>> cases = {
      {&withRtsp, "", 400},
      {&withRtsp, "mode=pause", 400},
      {&withRtsp, "mode=stop&path=nothing", 404},
      {&withoutRtsp, "mode=stop", 503},
  };
  for (const auto& [run, query, status] : cases) {
    SCOPED_TRACE(query);
    const THttpReply reply = Get(run->HttpBase() + "/control/rtsp?" + query);
    EXPECT_EQ(reply.Status, status) << reply.Body.toStdString();
    EXPECT_TRUE(json::parse(reply.Body.toStdString(), nullptr, false).contains("error")) << reply.Body.toStdString();
  }
}

// Each case starts a server with a one-event timeline, which must refuse to start and name where
// the event is wrong, with or without --rtsp-port as the case says.
TEST(RtspScenario, RefusesBadFaultsAndSaysWhere) {
  const std::vector<std::tuple<json, bool, std::string>> cases = {
      {{{"at", 1}, {"fault", "rtsp"}, {"mode", "stop"}},
       false,
       "timeline[0]: an rtsp fault needs the RTSP server: start with --rtsp-port"},
      {{{"at", 1}, {"fault", "rtsp"}}, true, "timeline[0]: \"mode\" is missing"},
      {{{"at", 1}, {"fault", "rtsp"}, {"mode", "pause"}}, true, "timeline[0].mode: unknown mode \"pause\""},
      {{{"at", 1}, {"fault", "rtsp"}, {"mode", "stop"}, {"stream", "live"}},
       true,
       "timeline[0]: unknown member \"stream\""},
      {{{"at", 1}, {"fault", "rtsp"}, {"mode", "stop"}, {"path", ""}}, true, "timeline[0].path: must name a stream"},
      {{{"at", 1}, {"fault", "rtsp"}, {"mode", "stop"}, {"path", "nothing"}},
       true,
       "rtsp fault at 1 s names no stream \"nothing\" (streams: video-only)"},
  };
  for (const auto& [event, withRtsp, message] : cases) {
    SCOPED_TRACE(event.dump());
    TPlatformRun run(json{{"timeline", {event}}}, TestMedia({"video-only.mkv"}),
                     withRtsp ? QStringList{"--rtsp-port", "0"} : QStringList{});
    // ExpectRefusedAtStart comes from the harness and checks the refusal against the message.
    ExpectRefusedAtStart(run, message);
  }
}

}  // namespace
