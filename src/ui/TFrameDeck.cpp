/*
 * Holds the idle picture and the four content frames on five stacked panels that all fill this
 * widget, and forwards the main-form logic's calls to the frame each call concerns. The
 * constructor creates every panel hidden, with each frame a child of its own panel.
 * SetPanelVisible, ShowOnly and NoticeShow change which panel is visible and which is on top, and
 * ShownPanel reads that back from the children's stacking order. resizeEvent keeps all panels and
 * frames the deck's size, and Status gathers the reports of the two players and the four web
 * views.
 */
#include "ui/TFrameDeck.h"

#include "ui/uSkinControls.h"

#include <QDir>
#include <QJsonArray>
#include <QPainter>
#include <QResizeEvent>

namespace {

// The idle picture, stretched over its panel.
class TStretchedImage final : public QWidget {
 public:
  // The paint event covers every pixel with the picture, so Qt need not clear the background
  // before painting.
  explicit TStretchedImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void SetPicture(const QPixmap& picture) {
    FPicture = picture;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is scaled to the whole widget without keeping its aspect ratio.
    painter.drawPixmap(rect(), FPicture);
  }

 private:
  QPixmap FPicture;
};

// Builds one JSON entry per player, tagged with the given name. The frame counters are cast to
// qint64 so that each has a QJsonValue constructor to match.
QJsonObject VideoStatus(TVlcPlayerView& view, const char* name) {
  const TVlcSession::TPlaybackStats stats = view.Session().Stats();
  return {{QStringLiteral("name"), QLatin1String(name)},
          {QStringLiteral("state"), stats.State},
          {QStringLiteral("address"), stats.Address},
          {QStringLiteral("visible"), view.isVisible()},
          {QStringLiteral("framesShown"), static_cast<qint64>(stats.FramesShown)},
          {QStringLiteral("framesDropped"), static_cast<qint64>(stats.FramesDropped)}};
}

}  // namespace

TFrameDeck::TFrameDeck(TFrameContext context, const TWebSDK& webSdk, const QString& docPath, QWidget* parent)
    : QWidget(parent),
      FPnlMainImg(new QWidget(this)),
      FImgMain(new TStretchedImage(FPnlMainImg)),
      FPnlDirectPlayer(ColouredPanel(this, Qt::black)),
      FPnlPointPlayer(ColouredPanel(this, Qt::black)),
      FPnlPointPlayPage(ColouredPanel(this, Qt::white)),
      FPnlNotifyPage(ColouredPanel(this, Qt::white)),
      FLive(new TFrameDirectPlayerWidget(context, FPnlDirectPlayer)),
      FPoint(new TFramePointPlayerWidget(context, FPnlPointPlayer)),
      FList(new TFramePointPlayPageWidget(webSdk, context.Log, FPnlPointPlayPage)),
      FNotice(new TFrameNotifyPageWidget(context, FPnlNotifyPage)) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::black);
  setPalette(palette);
  setAutoFillBackground(true);
  // Every panel starts hidden, so nothing is on view until the logic picks a panel, and ShownPanel
  // reports None until then.
  for (QWidget* panel : {FPnlMainImg, FPnlDirectPlayer, FPnlPointPlayer, FPnlPointPlayPage, FPnlNotifyPage})
    panel->hide();
  FLive->Frame().InitLayout();
  FNotice->Frame().InitLayout();
  if (!docPath.isEmpty()) {
    FNotice->Frame().DocPath = docPath;
    // mkpath also makes any missing parent folders and succeeds when the folder already exists;
    // its result is not checked.
    QDir().mkpath(docPath);
  }
}

TFrameDeck::~TFrameDeck() {
  // The stop calls run here, in the body, because the frames and players are child widgets that
  // QWidget's destructor deletes only after this body returns.
  FPoint->Frame().StopPlay();
  FLive->ShowPlayer().Stop();
}

void TFrameDeck::SetIdlePicture(const QPixmap& picture) {
  // The cast holds because the constructor made FImgMain a TStretchedImage.
  static_cast<TStretchedImage*>(FImgMain)->SetPicture(picture);
}

QWidget* TFrameDeck::Panel(TPanelId panel) const {
  switch (panel) {
    case TPanelId::MainImg: return FPnlMainImg;
    case TPanelId::DirectPlayer: return FPnlDirectPlayer;
    case TPanelId::PointPlayer: return FPnlPointPlayer;
    case TPanelId::PointPlayPage: return FPnlPointPlayPage;
    case TPanelId::NotifyPage: return FPnlNotifyPage;
    case TPanelId::None: break;
  }
  // None, or any value outside the five panels, maps to no widget, and SetPanelVisible then does
  // nothing.
  return nullptr;
}

void TFrameDeck::SetPanelVisible(TPanelId panel, bool visible) {
  if (QWidget* widget = Panel(panel)) {
    widget->setVisible(visible);
    if (visible) widget->raise();
  }
}

// ShowOnly(TPanelId::None) hides all five panels and shows none, because SetPanelVisible ignores
// None.
void TFrameDeck::ShowOnly(TPanelId panel) {
  for (const TPanelId other : {TPanelId::MainImg, TPanelId::DirectPlayer, TPanelId::PointPlayer,
                               TPanelId::PointPlayPage, TPanelId::NotifyPage})
    if (other != panel) SetPanelVisible(other, false);
  SetPanelVisible(panel, true);
}

TPanelId TFrameDeck::ShownPanel() const {
  // The children are kept in stacking order, bottom first.
  const QObjectList& order = children();
  // Walking from the last child backwards finds the topmost panel first, and hidden panels are
  // skipped. With NotifyPage on top but hidden and DirectPlayer shown below it, DirectPlayer is
  // returned.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    for (const TPanelId panel : {TPanelId::MainImg, TPanelId::DirectPlayer, TPanelId::PointPlayer,
                                 TPanelId::PointPlayPage, TPanelId::NotifyPage})
      if (*it == Panel(panel) && !Panel(panel)->isHidden()) return panel;
  }
  return TPanelId::None;
}

QJsonObject TFrameDeck::Status() const {
  QJsonArray pages;
  for (const TWebView* view :
       {&FLive->Chromium1(), &FList->wbPointPlay(), &FNotice->wbNotify(), &FNotice->wbNotifyPre()})
    pages.append(view->Status());
  // The answer has two members. video lists the live player and then the on-demand player.
  // webViews lists the four pages' reports in the order named above.
  return {{QStringLiteral("video"),
           QJsonArray{VideoStatus(FLive->ShowPlayer(), "live"), VideoStatus(FPoint->ShowPlayer(), "on-demand")}},
          {QStringLiteral("webViews"), pages}};
}

void TFrameDeck::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  for (QWidget* panel : {FPnlMainImg, FPnlDirectPlayer, FPnlPointPlayer, FPnlPointPlayPage, FPnlNotifyPage})
    panel->setGeometry(rect());
  // The picture is a child of FPnlMainImg, which now sits at the deck's origin with the deck's
  // size, so the deck's rect fits the picture exactly.
  FImgMain->setGeometry(rect());
  for (QWidget* frame : std::initializer_list<QWidget*>{FLive, FPoint, FList, FNotice}) frame->setGeometry(rect());
  FNotice->Frame().SetPageSize(width(), height());
}

void TFrameDeck::LiveToDo(const TServerMsg& msg) { FLive->Frame().ToDo(msg); }
void TFrameDeck::LiveStop() { FLive->Frame().StopLive(); }
void TFrameDeck::LiveSetMuted(bool muted) { FLive->Frame().SetMuted(muted); }
bool TFrameDeck::LiveActive() const { return FLive->Frame().LiveActive; }
void TFrameDeck::SetLiveActive(bool active) { FLive->Frame().LiveActive = active; }
void TFrameDeck::PointPlayTask(const TServerMsg& msg) { FPoint->Frame().PlayTask(msg); }
void TFrameDeck::PointPause() { FPoint->Frame().PausePlay(); }
void TFrameDeck::PointStop() { FPoint->Frame().StopPlay(); }
// Resume goes to the on-demand player itself, not through its frame as the pause and stop above
// do.
void TFrameDeck::PointResume() { FPoint->ShowPlayer().Resume(); }
void TFrameDeck::ListLoad() { FList->Frame().LoadListPage(); }
void TFrameDeck::ListLeave() { FList->Frame().LeaveListPage(); }

void TFrameDeck::NoticeShow(const TServerMsg& msg) {
  // The notice panel appears a second after this request. Shown now beneath the current panel,
  // its page is already drawn when the panel is raised; a web view that becomes visible only then
  // takes a few hundred milliseconds more to draw its first picture.
  if (FPnlNotifyPage->isHidden()) {
    // Only a hidden panel is lowered; a panel already shown keeps its place in the stack.
    FPnlNotifyPage->lower();
    FPnlNotifyPage->show();
  }
  FNotice->Frame().ShowNotice(msg);
}

void TFrameDeck::NoticePreload(const TServerMsg& msg) { FNotice->Frame().PreloadNotice(msg); }
void TFrameDeck::NoticeCancelPreload() { FNotice->Frame().CancelPreload(); }
void TFrameDeck::NoticeLeave() { FNotice->Frame().LeaveNotice(); }
