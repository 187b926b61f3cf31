/*
 * Builds the real Qt widgets of the four frames. Each frame widget creates its children parented
 * to itself and registers those that should cover it through Filling. resizeEvent re-applies the
 * geometry. After the children exist, each frame widget constructs its logic object with
 * references to them. Among siblings, ones created later paint above earlier ones unless raised.
 */
#include "frames/FrameWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>

namespace {

// A palette colour only paints as the background when autoFillBackground is set. The white text
// colour is what the labels on the black panels use.
void PaintBlack(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::black);
  palette.setColor(QPalette::WindowText, Qt::white);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Returns the same pointer, so that creation, naming and Filling chain in one expression.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

TPlayerBar::TPlayerBar(QWidget* parent) : TPanel(parent) {
  PaintBlack(this);
  setFixedHeight(kHeight);
  FNowTime = Named(new QLabel(QStringLiteral("00:00:00"), this), "lbNowTime");
  FProgress = Named(new QProgressBar(this), "pbPlayer");
  FProgress->setTextVisible(false);
  // A 0..0 range makes QProgressBar show a busy indicator until SetProgressMax gives it a real
  // maximum.
  FProgress->setRange(0, 0);
  FDuration = Named(new QLabel(QStringLiteral("00:00:00"), this), "lbDuration");
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  layout->addWidget(FNowTime);
  // Stretch 1 gives the bar all the width the two time labels leave.
  layout->addWidget(FProgress, 1);
  layout->addWidget(FDuration);
}

void TPlayerBar::SetNowTime(const QString& text) { FNowTime->setText(text); }
void TPlayerBar::SetDuration(const QString& text) { FDuration->setText(text); }
void TPlayerBar::SetProgressMax(std::int32_t max) { FProgress->setMaximum(max); }
void TPlayerBar::SetProgressValue(std::int32_t value) { FProgress->setValue(value); }

TFrameWidget::TFrameWidget(QWidget* parent) : QWidget(parent) { PaintBlack(this); }

void TFrameWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutChildren();
}

void TFrameWidget::LayoutChildren() {
  // Every registered child is given the frame's whole rectangle. Stacking order is untouched, so
  // visibility decides what shows.
  for (QWidget* child : FFilling) child->setGeometry(rect());
}

TFrameDirectPlayerWidget::TFrameDirectPlayerWidget(TFrameContext context, QWidget* parent) : TFrameWidget(parent) {
  setObjectName(QStringLiteral("FrameDirectPlayer"));
  // The logic object's members are declared after the widget pointers, so they are destroyed
  // before QWidget's destructor deletes the children. The references it holds stay valid for its
  // whole life.
  FShowPlayer = Filling(Named(new TVlcPlayerView(context.Log, this), "ShowPlayer"));
  FErrorPanel =
      Filling(Named(new TErrorPanel(QStringLiteral(":/frames/pictures/live-error.png"), this), "pnlErrorVideo"));
  FErrorPanel->hide();
  // At creation the (blank) web view is visible and on top.
  FChromium1 = Filling(Named(new TWebView(context.Log, this), "Chromium1"));
  FChromium1->raise();
  FFrame = std::make_unique<TFrameDirectPlayer>(TDirectPlayerParts{*FShowPlayer, *FErrorPanel, *FChromium1}, context);
  FFrame->InitLayout();
  LayoutChildren();
}

TFramePointPlayerWidget::TFramePointPlayerWidget(TFrameContext context, QWidget* parent) : TFrameWidget(parent) {
  setObjectName(QStringLiteral("FramePointPlayer"));
  FShowPlayer = Filling(Named(new TVlcPlayerView(context.Log, this), "ShowPlayer"));
  FErrorPanel =
      Filling(Named(new TErrorPanel(QStringLiteral(":/frames/pictures/video-error.png"), this), "pnlErrorVideo"));
  FErrorPanel->hide();
  FPanel5 = Named(new TPlayerBar(this), "Panel5");
  FPanel5->hide();  // kept up to date, never shown
  // The play list is built on the player view's session, so it must be created after the view.
  FPlayList = std::make_unique<TVlcMediaList>(FShowPlayer->Session(), context.Log);
  FFrame =
      std::make_unique<TFramePointPlayer>(TPointPlayerParts{*FShowPlayer, *FPlayList, *FErrorPanel, *FPanel5}, context);
  // Unlike the direct player, the point player's logic has no InitLayout step.
  LayoutChildren();
}

void TFramePointPlayerWidget::LayoutChildren() {
  TFrameWidget::LayoutChildren();
  // Panel5 is not a filling child. For example, at height 720 it sits at y 679 with height 41,
  // across the full width.
  FPanel5->setGeometry(0, height() - TPlayerBar::kHeight, width(), TPlayerBar::kHeight);
}

TFramePointPlayPageWidget::TFramePointPlayPageWidget(const TWebSDK& webSdk, ILogSink& log, QWidget* parent)
    : TFrameWidget(parent) {
  setObjectName(QStringLiteral("FramePointPlayPage"));
  FWbPointPlay = Filling(Named(new TWebView(log, this), "wbPointPlay"));
  // The logic object gets no Qt parent, so the unique_ptr alone owns it.
  FFrame = std::make_unique<TFramePointPlayPage>(*FWbPointPlay, webSdk, log);
  LayoutChildren();
}

TFrameNotifyPageWidget::TFrameNotifyPageWidget(TFrameContext context, QWidget* parent) : TFrameWidget(parent) {
  setObjectName(QStringLiteral("FrameNotifyPage"));
  // The attachment download display sits centred behind the pages; nothing starts a download.
  FDownLoad = Named(new QProgressBar(this), "pbDownLoad");
  FDownLoad->setFixedWidth(320);
  FDownLoadLabel = Named(new QLabel(QStringLiteral("正在下载附件...   "), this), "lbDownLoad");
  const char* panelNames[2] = {"pnlCur", "pnlPre"};
  const char* viewNames[2] = {"wbNotify", "wbNotifyPre"};
  // Each view sits in its own panel with zero margins, so the view covers the panel and the panel
  // covers the frame. The second panel is created last and would lie on top, but InitLayout hides
  // it.
  for (int i = 0; i < 2; ++i) {
    FPanels[i] = Filling(Named(new TPanel(this), panelNames[i]));
    PaintBlack(FPanels[i]);
    FViews[i] = Named(new TWebView(context.Log, FPanels[i]), viewNames[i]);
    auto* layout = new QHBoxLayout(FPanels[i]);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FViews[i]);
  }
  FFrame =
      std::make_unique<TFrameNotifyPage>(TNotifyPageParts{*FViews[0], *FPanels[0], *FViews[1], *FPanels[1]}, context);
  FFrame->InitLayout();
  LayoutChildren();
}

void TFrameNotifyPageWidget::LayoutChildren() {
  TFrameWidget::LayoutChildren();
  const QSize bar = FDownLoad->sizeHint();
  // The bar is centred. For example, in 1280×720 with a 23-pixel bar it goes to x 480, y 348.
  FDownLoad->setGeometry((width() - 320) / 2, (height() - bar.height()) / 2, 320, bar.height());
  // The label's top is placed 20 pixels below the bar's top.
  FDownLoadLabel->move(FDownLoad->x(), FDownLoad->y() + 20);
}

// The cast holds because only the two TWebViews created here were handed to the logic object.
// Swaps only exchange them.
TWebView& TFrameNotifyPageWidget::wbNotify() { return static_cast<TWebView&>(FFrame->wbNotify()); }
TWebView& TFrameNotifyPageWidget::wbNotifyPre() { return static_cast<TWebView&>(FFrame->wbNotifyPre()); }
