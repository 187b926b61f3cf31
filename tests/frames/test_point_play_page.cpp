// The on-demand list page frame: the alert bridge and the list page load.

#include "frames/FramePointPlayPages.h"
#include "support/FakeLog.h"
#include "support/FakeViews.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Tests the on-demand list page frame, which reads the JSON text of its web view's JavaScript
// alerts. ExtractPlayUrl takes the first non-empty value of data.RTMP, data.RTMP_H and
// data.RTMP_SH, reading non-string values as text. An alert with an address raises PlayRequest
// with a point-play task. One without an address raises PlayRequestFailed with the whole alert
// text. Every alert is logged first, and LoadListPage loads Params.VideoUrl only once the view
// reports that it has been created.
struct ExtractCase {
  const char* text;
  const char* address;
};

class ExtractPlayUrlTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractPlayUrlTest, TakesTheFirstNonEmptyAddress) {
  EXPECT_EQ(TFramePointPlayPage::ExtractPlayUrl(QString::fromUtf8(GetParam().text)), GetParam().address);
}

// The address is not trimmed. A top-level RTMP, a "data" that is not an object, text that is not
// JSON, and empty text all give "".
INSTANTIATE_TEST_SUITE_P(Alerts, ExtractPlayUrlTest,
                         ::testing::Values(ExtractCase{R"({"data":{"RTMP":"a","RTMP_H":"b","RTMP_SH":"c"}})", "a"},
                                           ExtractCase{R"({"data":{"RTMP":"","RTMP_H":"b","RTMP_SH":"c"}})", "b"},
                                           ExtractCase{R"({"data":{"RTMP_SH":"c"}})", "c"},
                                           ExtractCase{R"({"data":{"RTMP":" rtmp://x/视频 "}})", " rtmp://x/视频 "},
                                           ExtractCase{R"({"data":{"RTMP":5}})", "5"},  // other types read as text
                                           ExtractCase{R"({"RTMP":"a"})", ""},
                                           ExtractCase{R"({"data":{"RTMP":"","RTMP_H":""}})", ""},
                                           ExtractCase{R"({"data":"a"})", ""}, ExtractCase{"hello", ""},
                                           ExtractCase{"", ""}));

class PointPlayPageTest : public ::testing::Test {
 protected:
  PointPlayPageTest() {
    // The lambda captures this, and the connection lives as long as Page.
    QObject::connect(&Page, &TFramePointPlayPage::PlayRequest,
                     [this](const TServerMsg& msg) { Requests.push_back(msg); });
  }

  TIniParams Params;
  // WebSDK reads Params, so it is declared after Params and before Page, which uses it.
  TWebSDK WebSDK{Params};
  TFakeLog Log;
  TFakeWebView Web;
  TFramePointPlayPage Page{Web, WebSDK, Log};
  std::vector<TServerMsg> Requests;
  QSignalSpy Failures{&Page, &TFramePointPlayPage::PlayRequestFailed};
};

TEST_F(PointPlayPageTest, AlertWithAnAddressRequestsAPlay) {
  Params.VideoUrl = "x";  // nothing of the settings goes into the request
  emit Web.Events.JsAlert(R"({"data":{"RTMP_H":"http://h/b.mp4"}})");
  ASSERT_EQ(Requests.size(), 1u);
  const TServerMsg& msg = Requests[0];
  EXPECT_EQ(msg.Kind, mkTask);
  EXPECT_EQ(msg.ContentType, ctPointPlay);
  EXPECT_EQ(msg.Url, "http://h/b.mp4");
  // The request carries no schedule id and is not marked valid. Only the kind, content type and
  // address are set.
  EXPECT_EQ(msg.ScheduleId, 0);
  EXPECT_FALSE(msg.Valid);
  EXPECT_TRUE(Failures.isEmpty());
  EXPECT_EQ(Log.Hints, QStringList{R"(点击点播列表回传参数 -》{"data":{"RTMP_H":"http://h/b.mp4"}})"});
}

TEST_F(PointPlayPageTest, AlertWithoutAnAddressFailsWithTheWholeText) {
  // Both texts lack an address: one is not JSON, the other has RTMP outside "data".
  for (const QString& text : {QStringLiteral("hello"), QStringLiteral(R"({"RTMP":"a"})")}) {
    emit Web.Events.JsAlert(text);
    EXPECT_EQ(Failures.last().at(0).toString(), text);
    EXPECT_EQ(Log.Hints.last(), "点击点播列表回传参数 -》" + text);
  }
  EXPECT_TRUE(Requests.empty());
}

TEST_F(PointPlayPageTest, AFrameThatIsGoneHearsNothingMore) {
  {
    TFakeLog otherLog;
    // This frame listens on the same fake view as the fixture's frame and is destroyed at the end
    // of the block.
    TFramePointPlayPage other{Web, WebSDK, otherLog};
    emit Web.Events.JsAlert("hello");
    EXPECT_EQ(otherLog.Hints.size(), 1);
  }
  emit Web.Events.JsAlert(R"({"data":{"RTMP":"a"}})");  // reaches only the fixture's frame
  EXPECT_EQ(Requests.size(), 1u);
  // There are two hints, "hello" and the later alert. The destroyed frame added neither.
  EXPECT_EQ(Log.Hints.size(), 2);
}

TEST_F(PointPlayPageTest, LoadListPageLoadsTheAddressOnceTheBrowserExists) {
  Params.VideoUrl = "http://h/list";
  // When the view is not created, LoadListPage loads nothing, and the call is not remembered for
  // later.
  Web.Created = false;
  Page.LoadListPage();
  EXPECT_TRUE(Web.Loaded.isEmpty());
  Web.Created = true;
  Page.LoadListPage();
  Page.LoadListPage();  // reloaded every time
  EXPECT_EQ(Web.Loaded, (QStringList{"http://h/list", "http://h/list"}));
  Page.LeaveListPage();
  EXPECT_EQ(Web.Loaded.last(), TFakeWebView::kReleased);
}

}  // namespace
