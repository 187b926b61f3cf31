#include "ui/FrmMains.h"

#include "core/uAppStatus.h"
#include "frames/uUtils.h"
#include "platform/uFileVersion.h"
#include "ui/FrmLogins.h"
#include "ui/FrmSettings.h"
#include "ui/FrmTips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>

#include <exception>

namespace {

QIcon AppIcon() {
  QIcon icon;
  for (const int size : {16, 22, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/ui/pictures/app-icon-%1.png").arg(size), QSize(size, size));
  return icon;
}

QString AppDir() { return QCoreApplication::applicationDirPath() + QLatin1Char('/'); }

}  // namespace

TVireoMainForm::TVireoMainForm(TDM& dm, TDebugForm& debugForm, IMessageBoxes& messageBoxes, QString versionText)
    : FDM(dm),
      FDebugForm(debugForm),
      FMessageBoxes(messageBoxes),
      FWebSDK(dm.IniParams()),
      FVersionText(std::move(versionText)) {
  setObjectName(QStringLiteral("VireoMainForm"));
  setWindowTitle(QStringLiteral("VireoMainForm"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setWindowIcon(AppIcon());

  const TFrameContext context{dm.IniParams(), AppStatus, dm.Log(), debugForm};
  FDeck = new TFrameDeck(context, FWebSDK, AppDir() + QStringLiteral("doc/"), this);
  QPixmap picture(AppDir() + QStringLiteral("main.jpg"));
  if (picture.isNull()) picture.load(QStringLiteral(":/ui/pictures/main.png"));
  FDeck->SetIdlePicture(picture);

  CreateTools();
  FDeck->installEventFilter(this);
  FPnlDown->installEventFilter(this);
  // Every press of a mouse button on the window counts as the activating click (X11 has no
  // activation query); presses on the video and web views reach the application's filter too.
  qApp->installEventFilter(this);

  FLogic =
      std::make_unique<TMainFormLogic>(TMainFormContext{dm.IniParams(), AppStatus, dm.TaskList(), dm.Log(), debugForm},
                                       static_cast<IMainFormView&>(*this), static_cast<IMainFrames&>(*FDeck), this);

  // Creation, in the window's order: monitor, frames, tools, settings, events, tray, version.
  if (QGuiApplication::screens().size() < 2) FBtnChange->hide();
  FMonitorIndex = 0;
  MoveToMonitor();
  FDeck->setGeometry(rect());
  LayoutTools();
  FSettingForm = std::make_unique<TSettingForm>(dm.IniParams(), dm, messageBoxes);

  TFramePointPlayPage& listPage = FDeck->List().Frame();
  connect(&listPage, &TFramePointPlayPage::PlayRequest, this,
          [this](const TServerMsg& msg) { Guarded([&] { FLogic->PointPlaySelected(msg); }); });
  connect(&listPage, &TFramePointPlayPage::PlayRequestFailed, this, [this] { FLogic->PointPlayRequestFailed(); });
  connect(&FDeck->Notice().Frame(), &TFrameNotifyPage::PageAlert, this,
          [this](const QString& text) { FLogic->PageAlert(text); });
  connect(&FDeck->Point().ShowPlayer().Events, &TVideoEvents::MediaPlayerEndReached, this,
          [this] { Guarded([&] { FLogic->PointPlayerEndReached(); }); });
  FMonitorWatch = new TMonitorWatch([this] { Guarded([&] { MonitorsChanged(); }); }, this);

  CreateTray();
  FLbVer->setText(FVersionText);
  FLbVer->adjustSize();

  FLogic->FormCreate();
  FShowMainForm = false;
  // The window is up from its creation; its first showing decides whether it hides to the tray.
  ShowWindow();
}

TVireoMainForm::~TVireoMainForm() {
  qApp->removeEventFilter(this);
  // The players stop while everything they report to still exists.
  FDeck->PointStop();
  FDeck->Live().ShowPlayer().Stop();
  delete FTrayIcon;  // the icon leaves the tray with the window
  FTrayIcon = nullptr;
}

template <typename F>
void TVireoMainForm::Guarded(F&& work) {
  try {
    work();
  } catch (const std::exception& e) {
    FDM.Log().LogHint(QStringLiteral("主窗口异常：") + QString::fromUtf8(e.what()));
  }
}

void TVireoMainForm::CreateTools() {
  FPnlDown = ColouredPanel(FDeck, Qt::white);
  FPnlDown->setFont(UiFont(14, true));
  FPnlDown->resize(width(), kToolsHeight);
  FPanel1 = ColouredPanel(FPnlDown, QColor(0xC5, 0xC5, 0xC5));

  FBtnLogo = new TClickLabel(FPnlDown);
  FBtnLogo->setPixmap(QPixmap(QStringLiteral(":/ui/pictures/logo.png")));
  FBtnLogo->setGeometry(54, 24, 98, 50);
  FLbVer = new TClickLabel(FPnlDown);
  FLbVer->setFont(UiFont(14, true));
  FLbVer->setStyleSheet(QStringLiteral("color: #3388FF;"));
  FLbVer->move(54 + 98 + 4, FBtnLogo->y());
  for (TClickLabel* label : {FBtnLogo, FLbVer})
    connect(label, &TClickLabel::doubleClicked, this, [this] {
      FDebugForm.show();
      FDebugForm.raise();
    });

  FBtnDirectPlay = new TImageButton(QStringLiteral(":/ui/pictures/btn-live.png"), FPnlDown);
  FBtnPointPlayPage = new TImageButton(QStringLiteral(":/ui/pictures/btn-vod.png"), FPnlDown);
  FBtnNotify = new TImageButton(QStringLiteral(":/ui/pictures/btn-notice.png"), FPnlDown);
  FBtnExit = new TImageButton(QStringLiteral(":/ui/pictures/btn-hide.png"), FPnlDown);
  for (TImageButton* button : {FBtnDirectPlay, FBtnPointPlayPage, FBtnNotify, FBtnExit}) button->resize(95, 32);
  connect(FBtnDirectPlay, &TImageButton::clicked, this, [this] { Guarded([&] { FLogic->btnDirectPlayClick(); }); });
  connect(FBtnPointPlayPage, &TImageButton::mouseReleased, this,
          [this] { Guarded([&] { FLogic->btnPointPlayPageMouseUp(); }); });
  connect(FBtnNotify, &TImageButton::clicked, this, [this] { Guarded([&] { FLogic->btnNotifyClick(); }); });
  connect(FBtnExit, &TImageButton::clicked, this, [this] { FLogic->btnCloseClick(); });

  FBtnLoginState = new QLabel(FPnlDown);
  FBtnLoginState->setPixmap(QPixmap(QStringLiteral(":/ui/pictures/login-state.png")));
  FBtnLoginState->resize(27, 27);
  // Shown as drawn, not greyed: it takes no input, but it is no disabled control either.
  FBtnLoginState->setAttribute(Qt::WA_TransparentForMouseEvents);
  FLblLoginState = new QLabel(FPnlDown);
  FLblLoginState->setFont(UiFont(16, true));
  FLblLoginState->setStyleSheet(QStringLiteral("color: #808080;"));
  FLblLoginState->resize(104, 22);

  FBtnChange = new TImageButton(QStringLiteral(":/ui/pictures/btn-change.png"), FPnlDown);
  FBtnChange->resize(26, 25);
  FBtnChange->setToolTip(QStringLiteral("切换屏幕"));
  connect(FBtnChange, &TImageButton::mouseReleased, this, [this] { btnChangeMouseUp(); });
  FBtnSetting = new TImageButton(QStringLiteral(":/ui/pictures/btn-setting.png"), FPnlDown);
  FBtnSetting->resize(25, 25);
  connect(FBtnSetting, &TImageButton::clicked, this, [this] { FLogic->btnSettingClick(); });

  FPnlPowerOff = ColouredPanel(FPnlDown, Qt::white);
  FPnlPowerOff->resize(23, 23);
  FPmPowerOff = new QMenu(this);
  FPmPowerOff->setFont(UiFont(14));
  connect(FPmPowerOff->addAction(QStringLiteral("Power Off")), &QAction::triggered, this, [this] { N1Click(); });
  FPnlPowerOff->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FPnlPowerOff, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPmPowerOff->popup(FPnlPowerOff->mapToGlobal(at)); });
}

void TVireoMainForm::CreateTray() {
  FTrayIcon = new TTrayIcon(AppIcon(), this);
  connect(FTrayIcon, &TTrayIcon::SettingsChosen, this, [this] { FLogic->btnSettingClick(); });
  connect(FTrayIcon, &TTrayIcon::CloseChosen, this, [this] { FLogic->N4Click(); });
  connect(FTrayIcon, &TTrayIcon::Clicked, this, [this] { Guarded([&] { FLogic->CoolTrayIcon1Click(); }); });
}

bool TVireoMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == FDeck) pnlBodyResize();
    if (watched == FPnlDown) LayoutTools();
  } else if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // A press travels up the parents of the widget under the mouse; it counts once.
    const ulong stamp = static_cast<QMouseEvent*>(event)->timestamp();
    if (widget && widget->window() == this && stamp != FLastPress) {
      FLastPress = stamp;
      FLogic->MouseActivate();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TVireoMainForm::pnlBodyResize() {
  // The deck lays out its panels itself; the tools bar lies over its bottom.
  FPnlDown->setGeometry(0, FDeck->height() - FPnlDown->height(), FDeck->width(), FPnlDown->height());
  FPnlDown->raise();
}

void TVireoMainForm::LayoutTools() {
  const int w = width();
  const int top = (FPnlDown->height() - 32) / 2;
  FPanel1->setGeometry(0, 0, FPnlDown->width(), 1);
  int left = (FPnlDown->width() - 665) / 2;
  for (TImageButton* button : {FBtnDirectPlay, FBtnPointPlayPage, FBtnNotify, FBtnExit}) {
    button->move(left, top);
    left += 190;
  }
  // The label may need more room than its 104 pixels for a long terminal number.
  FLblLoginState->setGeometry(w - 260, top + 6, std::max(104, FLblLoginState->sizeHint().width()), 22);
  FBtnLoginState->move(FLblLoginState->x() - 30, top + 4);
  FBtnChange->move(w - 110, top + 4);
  FBtnSetting->move(w - 50, top + 4);
  FPnlPowerOff->move(FPnlDown->width() - FPnlPowerOff->width(), 10);
}

void TVireoMainForm::MoveToMonitor() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  QScreen* screen = screens.value(FMonitorIndex, screens.first());
  // A window manager (a desktop's, or XWayland's on a Wayland desktop) places a new window where
  // it likes: the full-screen state is what makes it cover the monitor. It is dropped for a move
  // to another monitor, since a manager keeps a full-screen window where it is.
  if (screen != this->screen() && isFullScreen()) setWindowState(windowState() & ~Qt::WindowFullScreen);
  setScreen(screen);
  setGeometry(screen->geometry());
  setWindowState(windowState() | Qt::WindowFullScreen);
}

void TVireoMainForm::MonitorsChanged() {
  const QList<QScreen*> screens = QGuiApplication::screens();
  FBtnChange->setVisible(screens.size() >= 2);
  MoveToMonitor();  // the deck and the tools bar follow through their resize events
  const QRect area = geometry();
  FDM.Log().LogHint(QStringLiteral("显示器变化：%1 个显示器，主窗口在显示器 %2（%3x%4+%5+%6）")
                        .arg(screens.size())
                        .arg(screens.value(FMonitorIndex) ? FMonitorIndex : 0)
                        .arg(area.width())
                        .arg(area.height())
                        .arg(area.x())
                        .arg(area.y()));
}

void TVireoMainForm::btnChangeMouseUp() {
  const int count = static_cast<int>(QGuiApplication::screens().size());
  if (count == 0) return;
  const int next = (FMonitorIndex + 1) % count;
  if (next == FMonitorIndex) return;
  FMonitorIndex = next;
  MoveToMonitor();  // the deck and the tools bar follow through their resize events
}

void TVireoMainForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FDeck->setGeometry(rect());
}

void TVireoMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FLogic->FormShow();
}

void TVireoMainForm::closeEvent(QCloseEvent* event) {
  // The window is never closed by the user; it only hides.
  event->ignore();
  FLogic->FormCloseQuery();
}

void TVireoMainForm::N1Click() {
  FLogic->btnCloseClick();
  close();
}

void TVireoMainForm::PresentMsg(const TServerMsg& msg) {
  if (msg.Kind == mkTask) FPresentedAt = QDateTime::currentDateTime();
  Guarded([&] { FLogic->PresentMsg(msg); });
}

namespace {

QLatin1String ContentName(TContentType type) {
  switch (type) {
    case ctDirectPlay: return QLatin1String("live");
    case ctPointPlay: return QLatin1String("on-demand");
    case ctNotify: return QLatin1String("notice");
    default: return QLatin1String("none");
  }
}

}  // namespace

QJsonObject TVireoMainForm::PresentationStatus() {
  QJsonObject status;
  const TServerMsg& task = FLogic->CurMsg();
  if (task.Valid) {
    status.insert(QStringLiteral("task"), QJsonObject{{QStringLiteral("kind"), ContentName(task.ContentType)},
                                                      {QStringLiteral("address"), task.Url},
                                                      {QStringLiteral("scheduleId"), task.ScheduleId},
                                                      {QStringLiteral("since"), FPresentedAt.toString(Qt::ISODate)}});
  } else {
    status.insert(QStringLiteral("task"), QJsonValue::Null);
  }
  status.insert(QStringLiteral("windowShown"), isVisible());
  const QJsonObject frames = FDeck->Status();
  for (auto it = frames.begin(); it != frames.end(); ++it) status.insert(it.key(), it.value());
  return status;
}

QImage TVireoMainForm::Screenshot() const {
  if (QScreen* shown = screen()) {
    const QRect area = shown->geometry();
    const QImage image = shown->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    // Platforms that cannot read the screen (offscreen, Wayland) give nothing or an empty picture.
    if (!image.isNull() && image.size() == area.size() * image.devicePixelRatio()) return image;
  }
  return const_cast<TVireoMainForm*>(this)->grab().toImage();
}

bool TVireoMainForm::IsNewVersion(const QString& version) const {
  return ::IsNewVersion(version, FDM.IniParams().UpdateVersion);
}

TImageButton* TVireoMainForm::Button(TButtonId button) const {
  switch (button) {
    case TButtonId::DirectPlay: return FBtnDirectPlay;
    case TButtonId::PointPlayPage: return FBtnPointPlayPage;
    case TButtonId::Notify: return FBtnNotify;
    case TButtonId::None: break;
  }
  return nullptr;
}

void TVireoMainForm::SetPanelVisible(TPanelId panel, bool visible) {
  FDeck->SetPanelVisible(panel, visible);
  FPnlDown->raise();
}

void TVireoMainForm::SetButtonMarked(TButtonId button, bool marked) {
  if (TImageButton* widget = Button(button)) widget->SetMarked(marked);
}

void TVireoMainForm::PostPresentRequest(int code) {
  QMetaObject::invokeMethod(
      this, [this, code] { Guarded([&] { FLogic->PresentRequest(code); }); }, Qt::QueuedConnection);
}

void TVireoMainForm::Delay(std::chrono::milliseconds wait) { ::Delay(static_cast<std::int32_t>(wait.count())); }

void TVireoMainForm::Sleep(std::chrono::milliseconds wait) {
  QThread::msleep(static_cast<unsigned long>(wait.count()));
}

void TVireoMainForm::ShowTip(const QString& text) {
  if (!FTipForm) FTipForm = std::make_unique<TTipForm>(this, FDM.Log());
  FTipForm->ShowTip(text);
}

void TVireoMainForm::ShowWindow() {
  // Without a window manager a full-screen request alone leaves the window at its default size;
  // the geometry of the monitor is set as well.
  MoveToMonitor();
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  update();
}

void TVireoMainForm::GiveUpActivation() {
  // Nothing to hand over on X11: every press on the window already counts as an activating
  // click, whether or not the window is active.
}

bool TVireoMainForm::SettingsVisible() const { return FSettingForm->isVisible(); }

void TVireoMainForm::ShowSettings() {
  FSettingForm->show();
  FSettingForm->raise();
  FSettingForm->activateWindow();
}

bool TVireoMainForm::LoggedIn() const { return FDM.LoginForm() && FDM.LoginForm()->LoggedIn(); }

void TVireoMainForm::ShowLoginWindow() {
  if (FDM.LoginForm()) FDM.LoginForm()->Show();
}

void TVireoMainForm::SetLoginState(bool visible, const QString& text) {
  FLblLoginState->setText(text);
  FLblLoginState->setVisible(visible);
  FBtnLoginState->setVisible(visible);
  LayoutTools();
}

bool TVireoMainForm::TrayAvailable() const { return TTrayIcon::Available(); }

void TVireoMainForm::Terminate() { QCoreApplication::exit(0); }

bool TVireoMainForm::LiveActive() const { return FDeck->LiveActive(); }

TVireoWindowFactory::TVireoWindowFactory(const IClock& clock, const QString& fileVersion)
    : FClock(clock), FVersionText(VersionTextOf(fileVersion)) {}

TVireoWindowFactory::~TVireoWindowFactory() = default;

std::unique_ptr<ILoginWindow> TVireoWindowFactory::CreateLoginForm(TDM& dm) {
  return std::make_unique<TLoginForm>(dm.IniParams(), dm, FMessageBoxes, FVersionText);
}

IMainWindow* TVireoWindowFactory::CreateMainForm(TDM& dm) {
  // The debug window exists from start-up on, hidden; its memos fill while nobody looks.
  FDebugForm = std::make_unique<TDebugForm>(dm.Log(), FClock);
  FMainForm = std::make_unique<TVireoMainForm>(dm, *FDebugForm, FMessageBoxes, FVersionText);
  return FMainForm.get();
}
