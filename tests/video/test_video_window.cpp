// Which part of a video view other widgets hide: what the X11 video window is cut to.

#include "frames/TVideoWindow.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <functional>
#include <memory>
#include <ostream>

namespace {

// A window like the terminal's: a body, two panels filling it, the video view in the first, a
// tools bar over the body's bottom.
struct TWindowTree {
  // Window is declared first because members are built in declaration order, and every widget
  // below is created with new under it, so it must exist before them; deleting it deletes them
  // all.
  QWidget Window;
  QWidget* Body = new QWidget(&Window);
  QWidget* VideoPanel = new QWidget(Body);
  QWidget* View = new QWidget(VideoPanel);
  // Created after VideoPanel, so it stacks above it among Body's children; Tools, created last, is
  // above both.
  QWidget* NoticePanel = new QWidget(Body);
  QWidget* Tools = new QWidget(Body);

  TWindowTree() {
    Window.resize(400, 300);
    Body->setGeometry(0, 0, 400, 300);
    VideoPanel->setGeometry(Body->rect());
    View->setGeometry(VideoPanel->rect());
    NoticePanel->setGeometry(Body->rect());
    // Hidden, so by default only the tools bar overlaps the view.
    NoticePanel->hide();
    Tools->setGeometry(0, 260, 400, 40);
  }
};

// Arrange changes the tree before the query; Hidden is the expected region in the view's own
// coordinates.
struct TCase {
  const char* Name;
  std::function<void(TWindowTree&)> Arrange;
  QRegion Hidden;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

// Each case builds a fresh tree, so no case's changes reach another.
class VideoWindowHidden : public ::testing::TestWithParam<TCase> {};

TEST_P(VideoWindowHidden, IsWhatWidgetsAboveAndParentsTakeAway) {
  TWindowTree tree;
  GetParam().Arrange(tree);
  EXPECT_EQ(TVideoWindow::Hidden(*tree.View), GetParam().Hidden);
}

// For the view moved to (100,200) with size 200x100, the tools bar's rows 260 to 300 become view
// rows 60 to 100, and its width is cut to the view's 200, giving QRegion(0, 60, 200, 40).
const TCase kCases[] = {
    {"ToolsBarOverTheBottom", [](TWindowTree&) {}, QRegion(0, 260, 400, 40)},
    {"ToolsBarHidden", [](TWindowTree& t) { t.Tools->hide(); }, QRegion()},
    {"PanelRaisedOverTheVideo",
     [](TWindowTree& t) {
       t.NoticePanel->show();
       // Now on top of Body's children, it covers the whole 400x300 view.
       t.NoticePanel->raise();
     },
     QRegion(0, 0, 400, 300)},
    {"PanelShownButBelowTheVideosPanel",
     [](TWindowTree& t) {
       t.NoticePanel->show();
       // Beneath VideoPanel it takes nothing away, and with Tools hidden the region is empty.
       t.NoticePanel->lower();
       t.Tools->hide();
     },
     QRegion()},
    {"ViewInTheMiddleOfItsPanel", [](TWindowTree& t) { t.View->setGeometry(100, 200, 200, 100); },
     QRegion(0, 60, 200, 40)},
    {"ViewPartlyOutsideItsParent",
     [](TWindowTree& t) {
       t.Tools->hide();
       // The view stays 300 rows tall inside a 200-row panel, so the parent cuts off its lower 100
       // rows.
       t.VideoPanel->setGeometry(0, 0, 400, 200);
     },
     QRegion(0, 200, 400, 100)},
    {"ChildOfTheViewCoversNothing",
     [](TWindowTree& t) {
       // With Tools hidden, only the view's own child is left over it, and it does not count as
       // hiding the view.
       t.Tools->hide();
       (new QWidget(t.View))->setGeometry(0, 0, 50, 50);
     },
     QRegion()},
};

INSTANTIATE_TEST_SUITE_P(Cases, VideoWindowHidden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
