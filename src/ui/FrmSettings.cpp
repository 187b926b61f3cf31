/*
 * Builds and runs the frameless, always-on-top settings window. The rows are stacked from the top:
 * the server host and port, a separator, the account rows, the two check boxes, then the OK and
 * Cancel buttons. Each non-spontaneous show centres the window the first time and reloads the
 * fields from the stored settings. Closing the window only hides it. OK checks the server fields,
 * stores and saves everything, and starts a new login only when the host, port, user or password
 * changed.
 */
#include "ui/FrmSettings.h"

#include "ui/uSkinControls.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>

using namespace SkinnedDialog;

namespace {

constexpr int kWidth = 385;
constexpr int kHeight = 345;
constexpr int kAccountHeight = 136;
constexpr int kBottomHeight = 80;
// The server band gets whatever height the title, account and bottom bands leave over.
constexpr int kServerHeight = kHeight - kTitleHeight - kAccountHeight - kBottomHeight;

}  // namespace

TSettingForm::TSettingForm(TIniParams& iniParams, IConnectionControl& control, IMessageBoxes& messages, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FIniParams(iniParams),
      FControl(control),
      FMessages(messages) {
  FBtnClose = Dress(this, QStringLiteral("设置"), QStringLiteral("设置"), QSize(kWidth, kHeight));

  const int serverTop = kTitleHeight;
  // This is the blank space above the two server rows: half of what remains after two rows and
  // their 6-pixel gap, which centres the pair in the band.
  const int serverRows = (kServerHeight - 2 * kRowHeight - 6) / 2;
  FFields.Host = AddRowEdit(this, QStringLiteral("服务器IP："), serverTop + serverRows);
  FFields.Port = AddRowEdit(this, QStringLiteral("通讯端口："), serverTop + serverRows + kRowHeight + 6);

  const int accountTop = serverTop + kServerHeight;
  AddSeparator(this, accountTop);
  FFields.User = AddRowEdit(this, QStringLiteral("终端编号："), accountTop + 8);
  FFields.Password = AddRowEdit(this, QStringLiteral("密码："), accountTop + 46);
  FFields.Password->setEchoMode(QLineEdit::Password);
  FFields.AutoHide = AddRowCheckBox(this, FIniParams.AutoHideCaption, accountTop + 84);
  FCbLoopPointPlay = AddRowCheckBox(this, QStringLiteral("循环播放点播"), accountTop + 110);

  const int bottomTop = accountTop + kAccountHeight;
  constexpr int kGap = 30;
  // This centres the 111- and 113-pixel buttons and their 30-pixel gap: (385 − 111 − 30 − 113) / 2
  // = 65.
  const int buttonsLeft = (kWidth - 111 - kGap - 113) / 2;
  FBtnOK = new TImageButton(QStringLiteral(":/ui/pictures/btn-ok.png"), this);
  // This centres the 41-pixel buttons vertically in the 80-pixel bottom band: (80 − 41) / 2 = 19.
  FBtnOK->setGeometry(buttonsLeft, bottomTop + (kBottomHeight - 41) / 2, 111, 41);
  FBtnCancel = new TImageButton(QStringLiteral(":/ui/pictures/btn-cancel.png"), this);
  FBtnCancel->setGeometry(buttonsLeft + 111 + kGap, bottomTop + (kBottomHeight - 41) / 2, 113, 41);

  connect(FBtnOK, &TImageButton::clicked, this, &TSettingForm::btnOkClick);
  connect(FBtnCancel, &TImageButton::clicked, this, &TSettingForm::btnCancelClick);
  connect(FBtnClose, &TImageButton::clicked, this, &TSettingForm::btnCancelClick);
}

void TSettingForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;
  if (!FCentred) {
    FCentred = true;
    // The window is centred only on its first show; later shows keep whatever position it has by
    // then.
    if (const QScreen* screen = this->screen()) move(screen->geometry().center() - rect().center());
  }
  // Each time the window comes back it shows the stored settings, not what was typed and left.
  FBtnOK->setEnabled(true);
  FFields.AutoHide->setText(FIniParams.AutoHideCaption);
  FFields.Fill(FIniParams);
  FCbLoopPointPlay->setChecked(FIniParams.LoopPointPlay);
}

void TSettingForm::closeEvent(QCloseEvent* event) {
  // The close is refused and the window is hidden instead, so the same object can be shown again
  // later.
  event->ignore();
  hide();
}

void TSettingForm::btnCancelClick() { hide(); }

void TSettingForm::btnOkClick() {
  if (const QString error = FFields.ServerError(); !error.isEmpty()) {
    FMessages.ShowMessage(this, error);
    return;
  }
  // The old connection values are kept so they can be compared after Store overwrites them.
  const QString oldHost = FIniParams.SvrHost;
  const QString oldUser = FIniParams.SvrUser;
  const QString oldPassword = FIniParams.SvrPassword;
  const int oldPort = FIniParams.SvrPort;
  FFields.Store(FIniParams);
  FIniParams.LoopPointPlay = FCbLoopPointPlay->isChecked();
  FControl.SaveSettings();
  hide();
  // When only the options changed, the settings are saved and nothing else happens.
  if (FIniParams.SvrHost == oldHost && FIniParams.SvrPort == oldPort && FIniParams.SvrUser == oldUser &&
      FIniParams.SvrPassword == oldPassword)
    return;
  // The running tasks are stopped before the new login starts.
  FControl.StopTasks();
  FControl.Relogin();
}
