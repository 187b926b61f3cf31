// The terminal on an X server with a tray host, as a school runs it: it waits in the tray, comes
// up for a task, shows the video, returns to its idle picture at the task's end and to the tray
// ten seconds later, comes back on a tray click, logs in through its login window, and ends on
// the exit message with its settings saved.

#include "TerminalHarness.h"
#include "platform-server/PlatformHarness.h"
#include "support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdlib>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

struct TRgb {
  int R, G, B;
};

// One pixel of the screen, read with ffmpeg's X11 grabber.
std::optional<TRgb> ScreenPixel(int x, int y) {
  QProcess grab;
  grab.start("ffmpeg", {"-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size", "1280x720", "-i",
                        qEnvironmentVariable("DISPLAY"), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  if (!grab.waitForFinished(10000)) return std::nullopt;
  const QByteArray frame = grab.readAllStandardOutput();
  const qsizetype at = (static_cast<qsizetype>(y) * 1280 + x) * 3;
  if (frame.size() < at + 3) return std::nullopt;
  return TRgb{static_cast<unsigned char>(frame[at]), static_cast<unsigned char>(frame[at + 1]),
              static_cast<unsigned char>(frame[at + 2])};
}

bool Near(const TRgb& a, const TRgb& b) {
  return std::abs(a.R - b.R) < 40 && std::abs(a.G - b.G) < 40 && std::abs(a.B - b.B) < 40;
}

int Xdotool(const QStringList& arguments, QByteArray* output = nullptr) {
  QProcess tool;
  tool.start("xdotool", arguments);
  if (!tool.waitForFinished(5000)) return -1;
  if (output) *output = tool.readAllStandardOutput();
  return tool.exitCode();
}

// Whether a window of this title is mapped.
bool WindowShown(const QString& title) {
  QByteArray ids;
  return Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, &ids) == 0 && !ids.trimmed().isEmpty();
}

// Where a window of this title is, while it is mapped.
std::optional<QRect> WindowGeometry(const QString& title) {
  QByteArray out;
  if (Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry", "--shell"}, &out) != 0)
    return std::nullopt;
  QMap<QByteArray, int> values;
  for (const QByteArray& line : out.split('\n'))
    if (const qsizetype eq = line.indexOf('='); eq > 0) values[line.left(eq)] = line.mid(eq + 1).toInt();
  if (!values.contains("WIDTH")) return std::nullopt;
  return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
}

// Clicks at a point of the screen, as a user would.
void ClickAt(int x, int y) { Xdotool({"mousemove", QString::number(x), QString::number(y), "click", "1"}); }

// An X server whose monitors change as a projector's or a docking station's do (Xvfb's cannot):
// RandR resizing, and monitors added and removed.
class TResizableX {
 public:
  TResizableX() {
    QTemporaryFile number;
    number.open();
    // The display number comes on a descriptor of its own once the server takes clients.
    Process.setChildProcessModifier([fd = number.handle()] { ::dup2(fd, 3); });
    Process.start("Xvnc", {"-displayfd", "3", "-geometry", "1280x720", "-depth", "24", "-SecurityTypes", "None",
                           "-rfbport", "-1", "-nolisten", "tcp"});
    WaitFor([&] { return number.size() > 0 || Process.state() == QProcess::NotRunning; }, 10000);
    number.seek(0);
    const QByteArray n = number.readAll().trimmed();
    if (!n.isEmpty()) Display = ":" + QString::fromLatin1(n);
  }
  ~TResizableX() {
    Process.terminate();
    if (!Process.waitForFinished(3000)) Process.kill();
  }
  // Runs xrandr on this server; its exit status.
  int Xrandr(const QStringList& arguments) const {
    QProcess xrandr;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", Display);
    xrandr.setProcessEnvironment(env);
    xrandr.start("xrandr", arguments);
    return xrandr.waitForFinished(5000) ? xrandr.exitCode() : -1;
  }

  QString Display;
  QProcess Process;
};

// A Wayland desktop without a screen (weston's headless back end) that runs X11 programs through
// XWayland, as GNOME's Wayland session does.
class TWaylandDesktop {
 public:
  TWaylandDesktop() {
    QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", FRuntime.path());
    Process.setProcessEnvironment(env);
    Process.setProcessChannelMode(QProcess::MergedChannels);
    Process.start("weston", {"--backend=headless-backend.so", "--xwayland", "--socket=wayland-vireo", "--width=1280",
                             "--height=720", "--idle-time=0"});
    // It names the X display once XWayland's socket is up.
    static const QRegularExpression kListening(QStringLiteral("xserver listening on display (:\\d+)"));
    WaitFor(
        [&] {
          FOutput += Process.readAll();
          if (const auto match = kListening.match(QString::fromUtf8(FOutput)); match.hasMatch())
            X11Display = match.captured(1);
          return !X11Display.isEmpty() || Process.state() == QProcess::NotRunning;
        },
        10000);
    WaylandDisplay = FRuntime.filePath("wayland-vireo");
  }
  ~TWaylandDesktop() {
    Process.terminate();
    if (!Process.waitForFinished(3000)) Process.kill();
  }
  QString Output() const { return QString::fromUtf8(FOutput); }

  QString WaylandDisplay;  // a socket path: clients with another runtime folder find it too
  QString X11Display;
  QProcess Process;

 private:
  QTemporaryDir FRuntime;
  QByteArray FOutput;
};

// A tray host in the top right corner of the screen; its first icon sits at (1268, 12).
class TTrayHost {
 public:
  TTrayHost() {
    Process.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                             "--SetDockType", "false", "--SetPartialStrut", "false", "--transparent", "false"});
    Process.waitForStarted(5000);
  }
  ~TTrayHost() {
    Process.terminate();
    if (!Process.waitForFinished(3000)) Process.kill();
  }
  QProcess Process;
};

class OnScreen : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseXvfbDisplay()) << "needs the xvfb fixture";
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
};

TEST_F(OnScreen, WaitsInTheTrayPresentsATaskAndReturnsToTheTray) {
  const TRgb blue{0x20, 0x60, 0xE0};
  QTemporaryDir mediaDir;
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-loglevel", "error", "-f", "lavfi", "-i", "color=c=0x2060E0:s=320x180:r=25:d=30", "-c:v",
                          "libx264", "-pix_fmt", "yuv420p", "-movflags", "+faststart", mediaDir.filePath("blue.mp4")});
  ASSERT_TRUE(ffmpeg.waitForFinished(30000));
  QFile clip(mediaDir.filePath("blue.mp4"));
  ASSERT_TRUE(clip.open(QIODevice::ReadOnly));

  const json task = {
      {"scheduleId", 31}, {"type", 0}, {"start", 0}, {"end", 16}, {"data", {{"RTMP", "{media}/blue.mp4"}}}};
  const json scenario = {
      {"login", {{"username", "1001"}, {"password", "1234"}}},
      {"timeline",
       {{{"at", 4.5}, {"schedule", {{"tasks", {task}}}}}, {{"at", 16.5}, {"schedule", {{"tasks", {task}}}}}}}};
  TPlatformRun platform(scenario, {{"blue.mp4", clip.readAll()}});
  ASSERT_TRUE(platform.Started()) << platform.Stderr().toStdString();
  const TTrayHost tray;

  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort));
  terminal.Start();
  // Auto-hide: the window goes to the tray at once.
  QThread::msleep(2500);
  EXPECT_FALSE(WindowShown("VireoMainForm")) << terminal.Log().toStdString();

  ASSERT_TRUE(terminal.WaitForLog("PresentMsg Kind=0 ContentType=1 ScheduleId=31", 20000))
      << terminal.Log().toStdString();
  EXPECT_TRUE(WaitFor([&] { return WindowShown("VireoMainForm"); }, 5000));
  std::optional<TRgb> centre;
  EXPECT_TRUE(WaitFor([&] { return (centre = ScreenPixel(640, 300)) && Near(*centre, blue); }, 15000))
      << "centre " << (centre ? centre->R : -1) << "," << (centre ? centre->G : -1) << "," << (centre ? centre->B : -1);

  // What the IT staff see from a shell: the task, the video playing, the pages' processes; and
  // the screen as it is, the video on it.
  QByteArray out;
  json status;
  // libVLC counts the pictures shown about once a second.
  WaitFor(
      [&] {
        status = terminal.Remote({"status"}, &out) == 0 ? json::parse(out.toStdString(), nullptr, false) : json();
        return status.is_object() && status["video"][0]["framesShown"].get<int>() > 0;
      },
      5000);
  ASSERT_TRUE(status.is_object()) << out.toStdString();
  EXPECT_EQ(status["terminal"], "1001");
  EXPECT_EQ(status["connected"], true);
  EXPECT_EQ(status["loggedIn"], true);
  EXPECT_EQ(status["task"]["kind"], "live");
  EXPECT_EQ(status["task"]["scheduleId"], 31);
  EXPECT_EQ(status["video"][0]["state"], "playing");
  EXPECT_GT(status["video"][0]["framesShown"].get<int>(), 0) << out.toStdString();
  EXPECT_FALSE(status["lastMessageAt"].is_null());
  EXPECT_GT(status["memoryBytes"].get<double>(), 0);
  EXPECT_EQ(status["webViews"].size(), 4u);
  const QString shot = terminal.Path("screen.png");
  ASSERT_EQ(terminal.Remote({"screenshot", shot}), 0);
  const QImage screen(shot);
  ASSERT_EQ(screen.size(), QSize(1280, 720));
  EXPECT_TRUE(
      Near(TRgb{qRed(screen.pixel(640, 300)), qGreen(screen.pixel(640, 300)), qBlue(screen.pixel(640, 300))}, blue));

  // The end: the idle picture (light) for ten seconds, then the tray.
  ASSERT_TRUE(terminal.WaitForLog("PresentMsg Kind=4", 20000)) << terminal.Log().toStdString();
  QElapsedTimer sinceEnd;
  sinceEnd.start();
  EXPECT_TRUE(WaitFor([&] { return (centre = ScreenPixel(640, 120)) && centre->R > 200 && centre->G > 200; }, 5000));
  ASSERT_TRUE(WaitFor([&] { return !WindowShown("VireoMainForm"); }, 15000));
  EXPECT_GT(sinceEnd.elapsed(), 8500);

  // The tray icon brings it back.
  Xdotool({"mousemove", "1268", "12", "click", "1"});
  EXPECT_TRUE(WaitFor([&] { return WindowShown("VireoMainForm"); }, 5000));

  EXPECT_EQ(terminal.Remote({"exit"}), 0);
  ASSERT_TRUE(terminal.Process.waitForFinished(10000));
  EXPECT_TRUE(terminal.EndedWithCodeZero());
  EXPECT_TRUE(terminal.Log().endsWith(QStringLiteral("退出程序！！\r\n")));
  EXPECT_TRUE(terminal.ReadFile("Setting.ini").contains("AutoHide=1"));
}

TEST_F(OnScreen, AServiceManagersStopEndsTheTerminalUpOrInTheTray) {
  // A GUI application's quit asks its windows to close, and these windows only hide: the stop
  // must end the terminal anyway, with its window up or hidden in the tray.
  TPlatformRun platform(json{{"login", {{"username", "1001"}, {"password", "1234"}}}});
  ASSERT_TRUE(platform.Started());
  const TTrayHost tray;
  for (const bool autoHide : {false, true}) {
    SCOPED_TRACE(autoHide ? "in the tray" : "window up");
    TTerminalRun terminal;
    terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort) + (autoHide ? "" : "[APP]\r\nAutoHide=0\r\n"));
    terminal.Start();
    ASSERT_TRUE(terminal.WaitForLog(QStringLiteral("接收到-》"), 15000)) << "the login reply";
    QThread::msleep(2000);  // with auto-hide the window has gone to the tray by now
    EXPECT_EQ(WindowShown("VireoMainForm"), !autoHide);
    EXPECT_TRUE(terminal.Stop()) << "SIGTERM ends it by itself";
    EXPECT_EQ(terminal.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(terminal.Log().endsWith(QStringLiteral("退出程序！！\r\n"))) << terminal.Log().toStdString();
  }
}

// A desktop panel that restarts takes its tray with it: the window hidden there comes up, and
// the icon docks again in the next host, where a click brings the window back as before.
TEST_F(OnScreen, ALostTrayBringsTheWindowUpAndTheIconReturnsWithTheNextHost) {
  TPlatformRun platform(json{{"login", {{"username", "1001"}, {"password", "1234"}}}});
  ASSERT_TRUE(platform.Started());
  auto tray = std::make_optional<TTrayHost>();
  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort));
  terminal.Start();
  ASSERT_TRUE(terminal.WaitForLog(QStringLiteral("接收到-》"), 15000)) << "the login reply";
  ASSERT_TRUE(WaitFor([&] { return !WindowShown("VireoMainForm"); }, 5000)) << "hidden in the tray";

  tray.reset();
  EXPECT_TRUE(WaitFor([&] { return WindowShown("VireoMainForm"); }, 5000)) << terminal.Log().toStdString();
  EXPECT_TRUE(terminal.Log().contains(QStringLiteral("系统托盘已消失")));

  tray.emplace();
  ASSERT_TRUE(terminal.WaitForLog(QStringLiteral("系统托盘已恢复"), 5000)) << terminal.Log().toStdString();
  // Hidden with its own button (a first click shows the tools bar), then brought back by the icon.
  ClickAt(640, 300);
  QThread::msleep(500);
  ClickAt(924, 670);
  ASSERT_TRUE(WaitFor([&] { return !WindowShown("VireoMainForm"); }, 5000));
  QThread::msleep(500);
  ClickAt(1268, 12);
  EXPECT_TRUE(WaitFor([&] { return WindowShown("VireoMainForm"); }, 5000)) << "the icon is back";
  EXPECT_EQ(terminal.Remote({"exit"}), 0);
  EXPECT_TRUE(terminal.Process.waitForFinished(10000));
}

// The window covers its monitor whatever the monitors do: a resolution change, a second monitor,
// the chosen monitor unplugged (the first one then) and plugged in again (back to it).
TEST(ChangingScreens, TheWindowFollowsItsMonitor) {
  TResizableX x;
  ASSERT_FALSE(x.Display.isEmpty()) << "Xvnc did not start";
  const QByteArray oldDisplay = qgetenv("DISPLAY");
  qputenv("DISPLAY", x.Display.toLatin1());
  qputenv("QT_QPA_PLATFORM", "xcb");
  TPlatformRun platform(json{{"login", {{"username", "1001"}, {"password", "1234"}}}});
  ASSERT_TRUE(platform.Started());
  TTerminalRun terminal;  // no tray host: the window stays up
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort));
  terminal.Start();
  ASSERT_TRUE(terminal.WaitForLog(QStringLiteral("接收到-》"), 15000)) << "the login reply";

  std::optional<QRect> at;
  const auto covers = [&](const QRect& area) {
    return WaitFor([&] { return (at = WindowGeometry("VireoMainForm")) == area; }, 5000);
  };
  const auto shown = [&] {
    return at ? QStringLiteral("%1x%2+%3+%4").arg(at->width()).arg(at->height()).arg(at->x()).arg(at->y()).toStdString()
              : std::string("not shown");
  };
  EXPECT_TRUE(covers({0, 0, 1280, 720})) << shown();
  const struct {
    const char* name;
    std::vector<QStringList> xrandr;
    QRect area;
  } steps[] = {
      {"smaller", {{"-s", "1024x768"}}, {0, 0, 1024, 768}},
      {"larger", {{"-s", "1920x1080"}}, {0, 0, 1920, 1080}},
      {"split into two monitors",
       {{"--setmonitor", "L", "960/0x1080/0+0+0", "VNC-0"}, {"--setmonitor", "R", "960/0x1080/0+960+0", "none"}},
       {0, 0, 960, 1080}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (const QStringList& command : step.xrandr) ASSERT_EQ(x.Xrandr(command), 0);
    EXPECT_TRUE(covers(step.area)) << shown();
  }
  // The screen button takes it to the second monitor (a first click shows the tools bar).
  ClickAt(480, 400);
  QThread::msleep(500);
  ClickAt(960 - 97, 1080 - 50);
  EXPECT_TRUE(covers({960, 0, 960, 1080})) << shown();
  ASSERT_EQ(x.Xrandr({"--delmonitor", "R"}), 0);
  EXPECT_TRUE(covers({0, 0, 960, 1080})) << "on the first while its own is gone: " << shown();
  ASSERT_EQ(x.Xrandr({"--setmonitor", "R", "960/0x1080/0+960+0", "none"}), 0);
  EXPECT_TRUE(covers({960, 0, 960, 1080})) << "back on its own: " << shown();
  EXPECT_TRUE(terminal.Log().contains(QStringLiteral("显示器变化：2 个显示器，主窗口在显示器 1（960x1080+960+0）")))
      << terminal.Log().toStdString();

  EXPECT_EQ(terminal.Remote({"exit"}), 0);
  EXPECT_TRUE(terminal.Process.waitForFinished(10000));
  qputenv("DISPLAY", oldDisplay);
}

// The X server ends under the terminal (a display manager restarting it): the terminal ends with
// status 1, for its service manager to start it again, and its log says why.
TEST(ChangingScreens, AnXServerThatGoesAwayEndsTheTerminalWithAReasonInItsLog) {
  auto x = std::make_optional<TResizableX>();
  ASSERT_FALSE(x->Display.isEmpty()) << "Xvnc did not start";
  TPlatformRun platform(json{{"login", {{"username", "1001"}, {"password", "1234"}}}});
  ASSERT_TRUE(platform.Started());
  TTerminalRun terminal;
  terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort));
  terminal.AdjustEnvironment = [&](QProcessEnvironment& env) {
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", x->Display);
  };
  terminal.Start();
  ASSERT_TRUE(terminal.WaitForLog(QStringLiteral("接收到-》"), 15000)) << terminal.Log().toStdString();
  QThread::msleep(3000);  // settled: its web views and the video window made
  x.reset();
  ASSERT_TRUE(terminal.Process.waitForFinished(15000));
  EXPECT_EQ(terminal.Process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(terminal.Process.exitCode(), 1) << terminal.ReadFile("stderr.txt").right(3000).toStdString();
  EXPECT_TRUE(terminal.Log().contains(QStringLiteral("The X11 connection broke")))
      << terminal.Log().right(1500).toStdString();
}

// GNOME's default session: the terminal takes X11 through XWayland, where it can place itself;
// on a desktop with Wayland alone it runs too and logs what it cannot do there.
TEST(WaylandDesktop, TheTerminalLogsInCoversTheScreenAndPresents) {
  TWaylandDesktop desktop;
  ASSERT_FALSE(desktop.X11Display.isEmpty()) << desktop.Output().toStdString();
  const json task = {
      {"scheduleId", 41}, {"type", 2}, {"start", 0}, {"end", 30}, {"data", {{"CONTENT", "{http}/notice/hello"}}}};
  const json scenario = {{"login", {{"username", "1001"}, {"password", "1234"}}},
                         {"notices", {{"hello", {{"title", "Hello"}, {"text", "A notice"}}}}},
                         {"timeline", {{{"at", 1.0}, {"schedule", {{"tasks", {task}}}}}}}};
  for (const bool withX11 : {true, false}) {
    SCOPED_TRACE(withX11 ? "with XWayland" : "Wayland only");
    TPlatformRun platform(scenario);
    ASSERT_TRUE(platform.Started()) << platform.Stderr().toStdString();
    TTerminalRun terminal;
    terminal.WriteFile("Setting.ini", SettingsFor(platform.TcpPort) + "[APP]\r\nAutoHide=0\r\n");
    terminal.AdjustEnvironment = [&](QProcessEnvironment& env) {
      env.remove("QT_QPA_PLATFORM");  // the terminal's own choice
      env.insert("WAYLAND_DISPLAY", desktop.WaylandDisplay);
      if (withX11)
        env.insert("DISPLAY", desktop.X11Display);
      else
        env.remove("DISPLAY");
    };
    terminal.Start();
    ASSERT_TRUE(terminal.WaitForLog(QStringLiteral("接收到-》"), 20000)) << terminal.Log().toStdString();
    EXPECT_TRUE(terminal.WaitForLog(QStringLiteral("PresentMsg Kind=0 ContentType=3 ScheduleId=41"), 20000))
        << terminal.Log().toStdString();
    EXPECT_EQ(terminal.Log().contains(QStringLiteral("Wayland 桌面（无 X11）")), !withX11);
    if (withX11) {
      const QByteArray oldDisplay = qgetenv("DISPLAY");
      qputenv("DISPLAY", desktop.X11Display.toLatin1());
      std::optional<QRect> at;
      EXPECT_TRUE(WaitFor([&] { return (at = WindowGeometry("VireoMainForm")) == QRect(0, 0, 1280, 720); }, 10000))
          << (at ? QStringLiteral("%1x%2+%3+%4")
                       .arg(at->width())
                       .arg(at->height())
                       .arg(at->x())
                       .arg(at->y())
                       .toStdString()
                 : std::string("not shown"));
      qputenv("DISPLAY", oldDisplay);
    }
    EXPECT_EQ(terminal.Remote({"exit"}), 0);
    EXPECT_TRUE(terminal.Process.waitForFinished(15000));
    EXPECT_TRUE(terminal.EndedWithCodeZero()) << terminal.ReadFile("stderr.txt").right(2000).toStdString();
  }
}

TEST_F(OnScreen, TheLoginWindowLogsInWhenNoServerIsConfigured) {
  TPlatformRun platform(json{{"login", {{"username", "room7"}, {"password", "pw"}}}});
  ASSERT_TRUE(platform.Started());
  const TTrayHost tray;
  TTerminalRun terminal;
  terminal.Start();
  ASSERT_TRUE(WaitFor([&] { return WindowShown(QStringLiteral("登陆")); }, 15000));

  // The host edit first, as a user would: click it, type, and move on with the Tab key.
  QByteArray id;
  ASSERT_EQ(Xdotool({"search", "--onlyvisible", "--name", QStringLiteral("^登陆$")}, &id), 0);
  const QString window = QString::fromLatin1(id.trimmed().split('\n').first());
  Xdotool({"windowfocus", "--sync", window});
  const QString port = QString::number(platform.TcpPort);
  for (const QStringList& step : {QStringList{"type", "127.0.0.1"}, QStringList{"key", "Tab", "ctrl+a"},
                                  QStringList{"type", port}, QStringList{"key", "Tab"}, QStringList{"type", "room7"},
                                  QStringList{"key", "Tab"}, QStringList{"type", "pw"}, QStringList{"key", "Return"}}) {
    Xdotool(QStringList{step.first(), "--window", window} + step.mid(1));
    QThread::msleep(100);
  }
  ASSERT_TRUE(WaitFor([&] { return platform.Recorded().size() >= 1; }, 10000)) << terminal.Log().toStdString();
  EXPECT_EQ(platform.Recorded().front()["message"]["username"], "room7");
  EXPECT_TRUE(WaitFor([&] { return !WindowShown(QStringLiteral("登陆")); }, 10000)) << "a login closes the window";
  const QByteArray ini = terminal.ReadFile("Setting.ini");
  EXPECT_TRUE(ini.contains("Host=127.0.0.1")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("SvrUser=room7")) << ini.toStdString();
  EXPECT_EQ(terminal.Remote({"exit"}), 0);
  EXPECT_TRUE(terminal.Process.waitForFinished(10000));
}

}  // namespace
