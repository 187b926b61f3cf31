// The video view on a real X server, in one window with a web view, checked on the screen.

#include "VideoHarness.h"
#include "frames/TVlcPlayerView.h"
#include "frames/TWebView.h"
#include "support/FakeLog.h"
#include "support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <functional>

namespace {

using ::testing::IsEmpty;

// The terminal's window is a stack of frames, and a frame holds a video view and a web view on
// top of each other. When the video drew into a native child window on X11, the web pages of
// that window stayed stale or black after the first switch. Each switch must show, on the
// screen, what it switched to.
TEST(VideoViewOnX11, VideoAndWebPagesShareTheWindowAndEachShowsWhenSwitchedTo) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  QTemporaryDir dir;
  // Long enough to play through every switch: libVLC closes its output at the end.
  const QString clip = MakeClip(dir.path(), QStringLiteral("clip.mp4"), 30);
  ASSERT_FALSE(clip.isEmpty());
  TFakeLog log;
  QStackedWidget window;
  auto* frame = new QWidget(&window);  // a video view and a web view over each other
  auto* video = new TVlcPlayerView(log, frame);
  auto* framePage = new TWebView(log, frame);
  auto* otherPage = new TWebView(log, &window);  // another frame: a page only
  window.addWidget(frame);
  window.addWidget(otherPage);
  window.setGeometry(100, 80, 320, 240);
  for (QWidget* view : {static_cast<QWidget*>(video), static_cast<QWidget*>(framePage)})
    view->setGeometry(0, 0, 320, 240);
  framePage->hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  framePage->LoadUrl(QStringLiteral("data:text/html,<body style='background:%23fff8e0'></body>"));
  otherPage->LoadUrl(QStringLiteral("data:text/html,<body style='background:%23204060'></body>"));

  const QRect onScreen(window.mapToGlobal(QPoint(0, 0)), window.size());
  QImage screen;
  int step = 0;
  const auto shows = [&](const std::function<bool(QRgb centre)>& expected) {
    const bool shown = WaitFor(
        [&] {
          screen = window.screen()->grabWindow(0).toImage().copy(onScreen);
          return expected(screen.pixel(screen.width() / 2, screen.height() / 2));
        },
        30000);  // a first page under the sanitizers takes long to start its GPU context
    // What the screen showed instead, for whoever looks into a failure.
    if (const QString folder = qEnvironmentVariable("VIREO_SCREENSHOT_DIR"); !shown && !folder.isEmpty())
      screen.save(QDir(folder).filePath(QStringLiteral("video-xcb-step%1.png").arg(step)));
    ++step;
    return shown;
  };
  const auto cream = [](QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 210 && qBlue(c) < 240; };
  const auto blue = [](QRgb c) {
    return qRed(c) < 0x30 && qGreen(c) > 0x30 && qGreen(c) < 0x50 && qBlue(c) > 0x50 && qBlue(c) < 0x70;
  };
  const auto picture = [&](QRgb) { return LitShare(screen, screen.rect()) > 0.5 && !cream(screen.pixel(5, 5)); };

  TEventLog events(*video);
  video->PlayMedia(clip);
  const bool videoShown = shows(picture);
  if (const QString folder = qEnvironmentVariable("VIREO_SCREENSHOT_DIR"); !folder.isEmpty())
    screen.save(QDir(folder).filePath(QStringLiteral("video-xcb.png")));
  ASSERT_TRUE(videoShown) << "lit share " << LitShare(screen, screen.rect()) << ", last time " << events.LastTime();

  video->hide();
  framePage->show();
  EXPECT_TRUE(shows(cream)) << "the frame's page does not show in place of its video";
  window.setCurrentWidget(otherPage);
  EXPECT_TRUE(shows(blue)) << "the other frame's page does not show";
  window.setCurrentWidget(frame);
  EXPECT_TRUE(shows(cream)) << "the frame's page does not show again";
  framePage->hide();
  video->show();
  EXPECT_TRUE(shows(picture)) << "the video does not show again";
  // Outside the window the screen stays black.
  const QImage whole = window.screen()->grabWindow(0).toImage();
  EXPECT_LT(LitShare(whole, onScreen.translated(onScreen.width() + 10, 0)), 0.01);
  EXPECT_THAT(log.Errors, IsEmpty());
}

// A plain coloured widget.
QWidget* Panel(QWidget* parent, QColor colour) {
  auto* panel = new QWidget(parent);
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  return panel;
}

// Counts the mouse presses a widget gets.
struct TPressCount : QObject {
  int Presses = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++Presses;
    return false;
  }
};

// libVLC draws into an X window of its own over the view. What Qt draws over the view must stay
// over the video, clicks on the video must reach the view, and the video must survive its
// top-level getting a new X window.
TEST(VideoViewOnX11, TheVideoWindowStaysUnderWidgetsAboveTheViewAndFollowsItsTopLevel) {
  QTemporaryDir dir;
  const QString clip = MakeClip(dir.path(), QStringLiteral("clip.mp4"), 60);
  ASSERT_FALSE(clip.isEmpty());
  TFakeLog log;
  QWidget window;
  window.setGeometry(100, 80, 320, 240);
  auto* video = new TVlcPlayerView(log, &window);
  video->setGeometry(window.rect());
  const QColor toolsColour(0x20, 0x40, 0x60);
  QWidget* tools = Panel(&window, toolsColour);
  tools->setGeometry(0, 200, 320, 40);
  QWidget* notice = Panel(&window, QColor(0xe0, 0xc0, 0x20));
  notice->setGeometry(window.rect());
  notice->hide();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_NE(video->VideoWindow(), nullptr);

  QImage screen;
  const auto grab = [&] { screen = window.screen()->grabWindow(0).toImage().copy(QRect(window.pos(), window.size())); };
  const auto picture = [&] { return LitShare(screen, QRect(0, 0, 320, 200)) > 0.5; };
  const auto toolsOnTop = [&] {
    for (int x = 0; x < 320; x += 8)
      if (screen.pixelColor(x, 220) != toolsColour) return false;
    return true;
  };
  const auto shows = [&](const std::function<bool()>& expected) {
    return WaitFor(
        [&] {
          grab();
          return expected();
        },
        10000);
  };

  video->PlayMedia(clip);
  EXPECT_TRUE(shows([&] { return picture() && toolsOnTop(); })) << "lit share " << LitShare(screen, screen.rect());

  notice->show();
  notice->raise();
  EXPECT_TRUE(shows([&] { return screen.pixelColor(160, 100) == notice->palette().color(QPalette::Window); }))
      << "a panel raised over the view is under the video";
  EXPECT_FALSE(video->VideoWindow()->IsMapped());
  notice->hide();
  EXPECT_TRUE(shows([&] { return picture() && toolsOnTop(); })) << "the video does not come back";

  TPressCount presses;
  video->installEventFilter(&presses);
  const QPoint centre = window.mapToGlobal(QPoint(160, 100));
  QProcess xdotool;
  xdotool.start(QStringLiteral("xdotool"),
                {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
  ASSERT_TRUE(xdotool.waitForFinished(10000));
  EXPECT_TRUE(WaitFor([&] { return presses.Presses > 0; }, 5000)) << "a click on the video does not reach the view";

  // The first web view shown in a window makes Qt give the window a new X window, for OpenGL,
  // which takes its children with it.
  const WId before = window.winId();
  auto* page = new TWebView(log, &window);
  page->setGeometry(0, 0, 40, 40);
  page->show();
  page->LoadUrl(QStringLiteral("data:text/html,<body style='background:%23fff'></body>"));
  EXPECT_TRUE(WaitFor([&] { return window.winId() != before; }, 30000)) << "the window kept its X window";
  page->hide();
  EXPECT_TRUE(shows([&] { return picture() && toolsOnTop(); })) << "the video is lost with the old top-level";
  EXPECT_THAT(log.Errors, IsEmpty());
}

}  // namespace
