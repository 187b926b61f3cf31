// The notice frame's preload and swap, with fake views.

#include "frames/FrameNotifyPages.h"
#include "support/FakeLog.h"
#include "support/FakeViews.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <optional>

namespace {

// Tests the notice frame, which owns two web views with their panels: one shown, and one that
// loads the next notice hidden. Notice builds a notice message for an address. ShowNotice swaps
// the two pairs when the preloaded address matches exactly, so the page appears without a new
// load, and releases the page shown before. Otherwise it loads the address, with the display size
// appended by SizedUrl, in the view already shown, and releases any unused preload. PageAlert
// forwards JavaScript alerts from whichever view raises them.
TServerMsg Notice(const QString& url) {
  TServerMsg msg;
  msg.ContentType = ctNotify;
  msg.Url = url;
  return msg;
}

struct SizeCase {
  const char* url;
  const char* loaded;
};

class SizedUrlTest : public ::testing::TestWithParam<SizeCase> {};

// The size goes after "?" when the address has none, and after "&" when it has one. An address
// ending in "?" therefore gives "?&w=…", and an empty address gives the query alone.
TEST_P(SizedUrlTest, AppendsTheDisplaySize) {
  EXPECT_EQ(TFrameNotifyPage::SizedUrl(GetParam().url, 1920, 980), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SizedUrlTest,
                         ::testing::Values(SizeCase{"http://h/n/1", "http://h/n/1?w=1920&h=980"},
                                           SizeCase{"http://h/n?id=1", "http://h/n?id=1&w=1920&h=980"},
                                           SizeCase{"http://h/n?", "http://h/n?&w=1920&h=980"},
                                           SizeCase{"", "?w=1920&h=980"}));

class NotifyPageTest : public ::testing::Test {
 protected:
  // SetPageSize supplies the 1920 and 980 that every in-place load appends.
  NotifyPageTest() {
    Frame.InitLayout();
    Frame.SetPageSize(1920, 980);
  }

  TIniParams Params;
  TAppStatus Status;
  TFakeLog Log;
  TFakeDebugLog Debug;
  TFakeWebView ViewA, ViewB;
  TFakeVisual PanelA{true}, PanelB{true};
  TFrameNotifyPage Frame{{ViewA, PanelA, ViewB, PanelB}, {Params, Status, Log, Debug}};
  // The spy is declared after Frame, so it connects to a frame that is already built.
  QSignalSpy Alerts{&Frame, &TFrameNotifyPage::PageAlert};
};

TEST_F(NotifyPageTest, PreloadedNoticeSwapsInWithoutANewLoad) {
  EXPECT_FALSE(PanelB.IsVisible());  // InitLayout hides the preload panel
  Frame.PreloadNotice(Notice("http://h/n/1"));
  // A preload uses the bare address. The size is added only when a notice is shown in place.
  EXPECT_EQ(ViewB.Loaded, QStringList{"http://h/n/1"});  // unchanged: no size
  EXPECT_TRUE(Frame.PreloadPending());

  Frame.ShowNotice(Notice("http://h/n/1"));
  EXPECT_TRUE(PanelB.IsVisible());
  EXPECT_FALSE(PanelA.IsVisible());
  // After the swap the roles are exchanged: ViewB is shown, and ViewA with PanelA becomes the
  // preload pair.
  EXPECT_EQ(&Frame.wbNotify(), &ViewB);
  EXPECT_EQ(&Frame.pnlPre(), &PanelA);
  EXPECT_EQ(ViewA.Loaded, QStringList{TFakeWebView::kReleased}) << "the page shown before stops running";
  EXPECT_EQ(ViewB.Loaded.size(), 1);
  EXPECT_FALSE(Frame.PreloadPending());
  EXPECT_EQ(Log.Hints, (QStringList{"******预加载公告 -》http://h/n/1", "******开始公告任务 -》http://h/n/1"}));

  // Shown again: loaded with its size into the view now shown.
  Frame.ShowNotice(Notice("http://h/n/1"));
  EXPECT_EQ(ViewB.Loaded.last(), "http://h/n/1?w=1920&h=980");
  EXPECT_TRUE(PanelB.IsVisible());
}

// The cases run in turn on one fixture. Each records the view shown at its start, and the address
// comparison is case-sensitive.
TEST_F(NotifyPageTest, NoticeNotPreloadedLoadsInPlace) {
  struct Case {
    const char* name;
    std::function<void()> before;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"no preload", [] {}, "http://h/n/1"},
      {"other address", [this] { Frame.PreloadNotice(Notice("http://h/n/2")); }, "http://h/n/1"},
      {"letter case differs", [this] { Frame.PreloadNotice(Notice("http://h/N/1")); }, "http://h/n/1"},
      {"cancelled",
       [this] {
         Frame.PreloadNotice(Notice("http://h/n/1"));
         Frame.CancelPreload();
       },
       "http://h/n/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IWebView* shown = &Frame.wbNotify();
    c.before();
    Frame.ShowNotice(Notice(c.shown));
    EXPECT_EQ(&Frame.wbNotify(), shown);
    // The notice loads in the view that was already shown, with the size appended.
    EXPECT_EQ(static_cast<TFakeWebView*>(shown)->Loaded.last(), QString(c.shown) + "?w=1920&h=980");
    EXPECT_FALSE(Frame.PreloadPending());
    EXPECT_EQ(static_cast<TFakeWebView&>(Frame.wbNotifyPre()).Loaded.last(), TFakeWebView::kReleased)
        << "a preload the notice did not use stops running";
  }
}

TEST_F(NotifyPageTest, LeavingTheNoticeLeavesNoPageRunning) {
  Frame.PreloadNotice(Notice("http://h/n/1"));
  Frame.ShowNotice(Notice("http://h/n/1"));
  Frame.PreloadNotice(Notice("http://h/n/2"));
  // LeaveNotice releases both views, the shown one and the pending preload, and drops the preload.
  Frame.LeaveNotice();
  EXPECT_EQ(ViewA.Loaded.last(), TFakeWebView::kReleased);
  EXPECT_EQ(ViewB.Loaded.last(), TFakeWebView::kReleased);
  EXPECT_FALSE(Frame.PreloadPending());
  // The next notice loads as any notice that was not preloaded.
  Frame.ShowNotice(Notice("http://h/n/2"));
  // ViewB is still the shown view after the earlier swap, so the notice loads there in place.
  EXPECT_EQ(ViewB.Loaded.last(), "http://h/n/2?w=1920&h=980");
}

TEST_F(NotifyPageTest, AlertsOfBothViewsReachTheHandler) {
  Frame.PreloadNotice(Notice("http://h/n/1"));
  // The hidden view's alert is forwarded just like the shown one's, in the order the alerts are
  // raised.
  emit ViewB.Events.JsAlert("from the hidden page");
  emit ViewA.Events.JsAlert("from the shown page");
  ASSERT_EQ(Alerts.size(), 2);
  EXPECT_EQ(Alerts[0][0].toString(), "from the hidden page");
  EXPECT_EQ(Alerts[1][0].toString(), "from the shown page");
  // The frame goes first: the views it listened to raise into nothing.
  std::optional<TFrameNotifyPage> alone(std::in_place, TNotifyPageParts{ViewA, PanelA, ViewB, PanelB},
                                        TFrameContext{Params, Status, Log, Debug});
  // A second frame connected to the same fakes is destroyed. Its connections go with it, so only
  // the fixture's frame counts the next alert.
  alone.reset();
  emit ViewA.Events.JsAlert("nobody listens");
  EXPECT_EQ(Alerts.size(), 3);  // the fixture's frame still listens
}

TEST_F(NotifyPageTest, ClosingIgnoresShowButNotPreload) {
  // While closing, a show loads nothing, but a preload still loads into ViewB.
  Status.Closing = true;
  Frame.ShowNotice(Notice("http://h/n/1"));
  EXPECT_TRUE(ViewA.Loaded.isEmpty());
  Frame.PreloadNotice(Notice("http://h/n/2"));
  EXPECT_EQ(ViewB.Loaded, QStringList{"http://h/n/2"});
}

}  // namespace
