// The terminal executable on the wire and in its log, against a platform played by the test
// (exact bytes and timing) or by the stand-in platform server (scenarios).

#include "TerminalHarness.h"
#include "platform-server/PlatformHarness.h"
#include "protocol/JsonEncoders.h"
#include "support/Frames.h"

#include <QRegularExpression>

namespace {

// The login reply the test sends as the platform: key "001", success, and terminal id 1001 and
// group 7 to match the heartbeat fields, plus the play URL the log later echoes.
const QByteArray kLoginReply =
    R"({"key":"001","success":true,"message":"","errorCode":"000","data":{"terminalId":1001,"terminalGroupId":7,"playUrl":"http://127.0.0.1/play","videoUrl":"http://127.0.0.1/list"}})";

// Built with the terminal's own encoder, so the comparison in StartAndTakeLogin is byte for byte
// and only passes when the settings carry username 1001 and password 1234.
QByteArray LoginBytes() { return TEncoderJsonData().EncodeLogin({"1001", "1234", "127.0.0.1"}).toUtf8(); }

// The heartbeat expected after a successful login; its IP, terminal id 1001 and group 7 mirror
// kLoginReply.
QByteArray HeartbeatBytes() {
  TLiveData live;
  live.Data = {"127.0.0.1", 1001, 7};
  return TEncoderJsonData().EncodeLive(live).toUtf8();
}

// Starts the terminal against the server; its connection once the login message came in full.
QTcpSocket* StartAndTakeLogin(TTerminalRun& terminal, TWireServer& server) {
  terminal.WriteFile("Setting.ini", SettingsFor(server.Port()));
  terminal.Start();
  // Null when no connection arrives within 10 s; each caller asserts on the result before using
  // it.
  QTcpSocket* link = server.Accept(10000);
  if (link == nullptr) return nullptr;
  // Reads exactly the login's length, so any later bytes are left for the next read.
  EXPECT_EQ(TWireServer::Read(link, LoginBytes().size(), 5000), LoginBytes());
  return link;
}

TEST(Terminal, LogsInOnConnectAndSendsTheFirstHeartbeatRightAfterTheReply) {
  TWireServer server;
  TTerminalRun terminal;
  QTcpSocket* link = StartAndTakeLogin(terminal, server);
  ASSERT_NE(link, nullptr);

  // The reply arrives cut in two, with the first schedule coalesced into its second half.
  const QByteArray schedule =
      R"({"key":"002","success":true,"data":{"lockscreen":false,"tasks":[{"scheduleId":3,"type":0,"startTime":{"time":1000},"sendTime":{"time":1000},"endTime":{"time":99000},"data":{"RTMP":"rtmp://127.0.0.1/live/a"}}]}})";
  // kLoginReply alone is longer than 25 bytes, so the cut falls inside the first frame and the
  // terminal must keep a partial frame across reads.
  const QByteArray bytes = Frame(kLoginReply) + Frame(schedule);
  link->write(bytes.left(25));
  link->flush();
  // The pause makes the two halves arrive as separate reads rather than one.
  QThread::msleep(200);
  QElapsedTimer sinceReply;
  link->write(bytes.mid(25));
  link->flush();
  // The clock starts once the reply is complete, so the 2000 ms bound measures the time from the
  // finished reply to the heartbeat.
  sinceReply.start();
  EXPECT_EQ(TWireServer::Read(link, HeartbeatBytes().size(), 5000), HeartbeatBytes());
  EXPECT_LT(sinceReply.elapsed(), 2000);

  // The schedule of the same read reached the task clock: its first tick presents the task.
  EXPECT_TRUE(
      terminal.WaitForLog("PresentMsg Kind=0 ContentType=1 ScheduleId=3 Valid=1 Url=rtmp://127.0.0.1/live/a", 12000))
      << terminal.Log().toStdString();
  const QString log = terminal.Log();
  EXPECT_TRUE(log.contains(QStringLiteral("发送消息-》 ") + QString::fromUtf8(HeartbeatBytes())));
  // The outgoing login is logged with its password masked, and the real value must not appear
  // anywhere in the log.
  EXPECT_TRUE(log.contains(QStringLiteral("\"password\": \"******\"")));
  EXPECT_FALSE(log.contains(QStringLiteral("\"password\": \"1234\"")));
  EXPECT_TRUE(log.contains(QStringLiteral("收到平台播放页面 http://127.0.0.1/play")));

  EXPECT_TRUE(terminal.Stop());
  // A clean stop leaves the exit record as the last thing in the log.
  EXPECT_TRUE(terminal.Log().endsWith(QStringLiteral("[提示]\r\n退出程序！！\r\n")));
  EXPECT_TRUE(terminal.ReadFile("Setting.ini").contains("IsFirstUse=1"));
}

TEST(Terminal, ScheduleFromThePlatformIsPresentedTickByTick) {
  // At 0.5 s the platform sends task 21 (type 0, live); at 9.5 s it sends task 21 again together
  // with task 22 (type 1), whose {media} placeholder should become HttpBase() + "/media".
  const json scenario = {
      {"login", {{"username", "1001"}, {"password", "1234"}, {"terminalId", 1001}, {"terminalGroupId", 7}}},
      {"timeline",
       {{{"at", 0.5},
         {"schedule",
          {{"tasks",
            {{{"scheduleId", 21},
              {"type", 0},
              {"start", 0},
              {"end", 9},
              {"data", {{"RTMP", "rtmp://127.0.0.1/live/21"}}}}}}}}},
        {{"at", 9.5},
         {"schedule",
          {{"tasks",
            {{{"scheduleId", 21},
              {"type", 0},
              {"start", 0},
              {"end", 9},
              {"data", {{"RTMP", "rtmp://127.0.0.1/live/21"}}}},
             {{"scheduleId", 22},
              {"type", 1},
              {"start", 9},
              {"end", 60},
              {"data", {{"RTMP", "{media}/clip.mp4"}}}}}}}}}}}};
  TPlatformRun platform(scenario);
  ASSERT_TRUE(platform.Started()) << platform.Stderr().toStdString();
  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort));
  terminal.Start();

  const QString live = "PresentMsg Kind=0 ContentType=1 ScheduleId=21 Valid=1 Url=rtmp://127.0.0.1/live/21";
  const QString ended = "PresentMsg Kind=4 ContentType=1 ScheduleId=21 Valid=1 Url=rtmp://127.0.0.1/live/21";
  const QString onDemand = QStringLiteral("PresentMsg Kind=0 ContentType=2 ScheduleId=22 Valid=1 Url=%1/clip.mp4");
  // Kind=4 is the end record for task 21, which comes after its end; the 30 s wait covers both
  // timeline steps.
  ASSERT_TRUE(terminal.WaitForLog(ended, 30000)) << terminal.Log().toStdString();
  ASSERT_TRUE(terminal.WaitForLog("ContentType=2 ScheduleId=22", 10000)) << terminal.Log().toStdString();
  const QString log = terminal.Log();
  const qsizetype a = log.indexOf(live), b = log.indexOf(ended), c = log.indexOf("ContentType=2 ScheduleId=22");
  // The order must be live, then ended, then on-demand; resending task 21 at 9.5 s must not
  // present it a second time, hence the count of exactly three.
  EXPECT_TRUE(a >= 0 && a < b && b < c);
  EXPECT_EQ(log.count("PresentMsg"), 3) << "one record per change, nothing presented twice";
  EXPECT_TRUE(log.contains(onDemand.arg(platform.HttpBase() + "/media")));
}

TEST(Terminal, RefusedLoginIsRepeatedEveryHeartbeatTick) {
  // The platform refuses this login, and the settings deliberately carry the wrong password.
  TPlatformRun platform(json{{"login", {{"username", "1001"}, {"password", "1234"}, {"refusal", "bad password"}}}});
  ASSERT_TRUE(platform.Started());
  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort, "1001", "wrong"));
  terminal.Start();

  // Two recorded messages show that the login was sent again after the refusal.
  ASSERT_TRUE(WaitFor([&] { return platform.Recorded().size() >= 2; }, 25000));
  const auto recorded = platform.Recorded();
  // Every recorded message must be a login (key "001") with the wrong password, so a refused
  // terminal never moves on to heartbeats.
  for (const json& line : recorded) {
    EXPECT_EQ(line["message"]["key"], "001");
    EXPECT_EQ(line["message"]["password"], "wrong");
  }
  EXPECT_TRUE(terminal.Log().contains(QStringLiteral("bad password")));
}

TEST(Terminal, ConnectionRefusedIsLoggedWithItsWinsockCode) {
  quint16 closedPort;
  {
    // The probe takes a free port and releases it when this scope ends, leaving a port with no
    // listener, so the terminal's connect is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(closedPort));
  terminal.Start();
  EXPECT_TRUE(terminal.WaitForLog(QStringLiteral("[错误]\r\nClientSocket1Error10061\r\n"), 10000))
      << terminal.Log().toStdString();
}

TEST(Terminal, UpdateOfferIsHandedOffOnce) {
  // Three offers in quick succession; the checks below expect only the 9.1 offer to be written to
  // Update.ini and the updater to run just once.
  const json scenario = {{"login", {{"username", "1001"}, {"password", "1234"}}},
                         {"timeline",
                          {{{"at", 0.2}, {"update", {{"version", "2.6"}, {"url", "http://u/same"}}}},
                           {{"at", 0.4}, {"update", {{"version", "9.1"}, {"url", "http://u/9.1"}}}},
                           {{"at", 0.6}, {"update", {{"version", "9.2"}, {"url", "http://u/9.2"}}}}}}};
  TPlatformRun platform(scenario);
  ASSERT_TRUE(platform.Started());
  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort));
  // The script appends one line per run to updater-ran, so the file's content counts the
  // hand-offs.
  terminal.WriteFile("VireoUpdateDownload", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/updater-ran\"\n");
  QFile::setPermissions(terminal.Path("VireoUpdateDownload"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  terminal.Start();

  ASSERT_TRUE(WaitFor([&] { return !terminal.ReadFile("updater-ran").isEmpty(); }, 15000));
  EXPECT_EQ(terminal.ReadFile("Update.ini"), QByteArray("[update]\r\nurl=http://u/9.1\r\nversion=9.1\r\n"));
  QThread::msleep(2500);  // a second hand-off would have come by now
  EXPECT_EQ(terminal.ReadFile("updater-ran"), QByteArray("started\n"));
  // The offered version must not be stored in the settings file.
  EXPECT_FALSE(terminal.ReadFile("Setting.ini").contains("version="));
}

TEST(Terminal, SecondInstanceEndsAtOnce) {
  TWireServer server;
  TTerminalRun terminal;
  ASSERT_NE(StartAndTakeLogin(terminal, server), nullptr);

  QProcess second;
  // The second process is set up like the first and started while the first still holds its
  // connection.
  terminal.Configure(second);
  QElapsedTimer timer;
  timer.start();
  second.start();
  ASSERT_TRUE(second.waitForFinished(5000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_LT(timer.elapsed(), 3000);
  // No new connection within 500 ms, and the first instance keeps running.
  EXPECT_EQ(server.Accept(500), nullptr) << "the second instance must not connect";
  EXPECT_EQ(terminal.Process.state(), QProcess::Running);
}

TEST(Terminal, WithoutAServerTheLoginWindowWaitsUntilTheExitMessage) {
  TTerminalRun terminal;
  terminal.Start();
  // With no server in the settings, the process is still alive after 3 s.
  EXPECT_FALSE(terminal.Process.waitForFinished(3000)) << "the login window waits for the user";
  // The exit command sent to the running instance must return 0 before the process ends.
  EXPECT_EQ(terminal.Remote({"exit"}), 0);
  ASSERT_TRUE(terminal.Process.waitForFinished(10000));
  EXPECT_TRUE(terminal.EndedWithCodeZero());
  const QString log = terminal.Log();
  EXPECT_TRUE(log.endsWith(QStringLiteral("退出程序！！\r\n"))) << log.toStdString();
  // The defaults are written out, so the file shows IT staff where the server goes.
  EXPECT_TRUE(terminal.ReadFile("Setting.ini").contains("[Svr]\r\nHost=\r\nPort=9000\r\n"));
}

}  // namespace
