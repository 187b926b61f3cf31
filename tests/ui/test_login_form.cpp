// The login window: the checks before a login starts, what it stores, the progress the controller
// reports back, and the modal wait that outlives a trip to the tray.

#include "support/QtPrinters.h"
#include "support/UiFakes.h"
#include "ui/FrmLogins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives TLoginForm against a fake control and a fake message sink. Each test types into the
// edits, then triggers btnOkClick or a key, and reads back the messages shown, the calls the
// control recorded and the settings it saved. A login runs as SaveSettings and then ConnectTo. The
// controller's reports (Connected, LoginSucceeded, LoginFailed, ConnectFailed) then move the
// status text and enable or disable the OK button, and tmrCheckSvr releases a login left waiting.
// The form copies FParams into its edits on every Show. ShowLoginModal waits in a nested loop that
// survives hiding and showing and ends on a login or on application exit.
TIniParams StoredSettings() {
  TIniParams params;
  params.SvrHost = QStringLiteral("10.0.0.1");
  params.SvrPort = 9000;
  params.SvrUser = QStringLiteral("t01");
  params.SvrPassword = QStringLiteral("pw");
  params.AutoHide = true;
  params.AutoHideCaption = kAutoHideCaption;
  return params;
}

class LoginFormTest : public ::testing::Test {
 protected:
  // Fills the four edits as a person would have typed them.
  void Type(const QString& host, const QString& port, const QString& user, const QString& password) {
    FForm.edtHost()->setText(host);
    FForm.edtPort()->setText(port);
    FForm.edtUser()->setText(user);
    FForm.edtPassword()->setText(password);
  }

  // Reads the status as empty while the panel is hidden, so tests can tell a hidden panel from one
  // still holding stale text.
  QString Status() const { return FForm.pnlStatus()->isHidden() ? QString() : FForm.pnlStatus()->text(); }

  // Declared first because members are built in declaration order, and FControl and FForm are
  // constructed from it.
  TIniParams FParams = StoredSettings();
  TFakeControl FControl{FParams};
  TFakeMessages FMessages;
  // The version argument comes back in lbVer with a leading v, as the first test checks.
  TLoginForm FForm{FParams, FControl, FMessages, QStringLiteral("2.6.0.41")};
};

TEST_F(LoginFormTest, StartsFilledFromTheSettingsHiddenWithNoLogin) {
  EXPECT_EQ(FForm.edtHost()->text(), "10.0.0.1");
  EXPECT_EQ(FForm.edtPort()->text(), "9000");
  EXPECT_EQ(FForm.edtUser()->text(), "t01");
  EXPECT_EQ(FForm.edtPassword()->text(), "pw");
  EXPECT_EQ(FForm.edtPassword()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(FForm.cbAppAutoHide()->isChecked());
  EXPECT_EQ(FForm.cbAppAutoHide()->text(), kAutoHideCaption);
  EXPECT_EQ(FForm.lbVer()->text(), "v2.6.0.41");
  // The form starts at this fixed position and, though created, stays hidden until Show.
  EXPECT_EQ(FForm.pos(), QPoint(812, 200));
  EXPECT_FALSE(FForm.IsVisible());
  EXPECT_FALSE(FForm.LoggedIn());
  EXPECT_FALSE(FForm.tmrCheckSvr()->isActive());
  // The server check timer is set to five seconds but does not run until a connection is reported.
  EXPECT_EQ(FForm.tmrCheckSvr()->interval(), 5000);
}

struct RejectCase {
  const char* host;
  const char* port;
  const char* user;
  const char* message;
};

// Lets gtest name a failing parameter by its three fields instead of dumping raw bytes.
void PrintTo(const RejectCase& c, std::ostream* os) {
  *os << '"' << c.host << "\" \"" << c.port << "\" \"" << c.user << '"';
}

class LoginRejectTest : public LoginFormTest, public ::testing::WithParamInterface<RejectCase> {};

// The password is the same in every row because none of the checks looks at it; on rejection no
// control call happens, the button stays enabled and the settings keep their stored host and user.
TEST_P(LoginRejectTest, ShowsTheFirstFailedCheckAndStartsNothing) {
  const RejectCase& c = GetParam();
  FForm.Show();
  Type(c.host, c.port, c.user, QStringLiteral("x"));
  FForm.btnOkClick();
  EXPECT_THAT(FMessages.Texts, ElementsAre(QString::fromUtf8(c.message)));
  EXPECT_THAT(FControl.Calls, IsEmpty());
  EXPECT_TRUE(FForm.btnOk()->isEnabled());
  EXPECT_EQ(FParams.SvrHost, "10.0.0.1");
  EXPECT_EQ(FParams.SvrUser, "t01");
}

// Checks run in the order host, port, user and stop at the first failure, so the row with all
// three wrong shows only the host message, and a leading space fails the host check rather than
// being trimmed.
INSTANTIATE_TEST_SUITE_P(Fields, LoginRejectTest,
                         ::testing::Values(RejectCase{"10.0.0.256", "9000", "t01", "IP填写错误！"},
                                           RejectCase{"10.0.1", "9000", "t01", "IP填写错误！"},
                                           RejectCase{"server.local", "0", "",
                                                      "IP填写错误！"},  // the first failure only
                                           RejectCase{" 10.0.0.1", "9000", "t01", "IP填写错误！"},
                                           RejectCase{"10.0.0.1", "0", "t01", "端口填写错误！"},
                                           RejectCase{"10.0.0.1", "65535", "t01", "端口填写错误！"},
                                           RejectCase{"10.0.0.1", "abc", "t01", "端口填写错误！"},
                                           RejectCase{"10.0.0.1", "9000", "   ", "用户名不能为空！"}));

TEST_F(LoginFormTest, BlankUserIsSelectedAndFocusedForRetyping) {
  FForm.Show();
  // Focus only moves inside an active window, so without this wait hasFocus below would be false
  // whatever the form did.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&FForm));
  FForm.edtHost()->setFocus();
  Type(QStringLiteral("10.0.0.1"), QStringLiteral("9000"), QStringLiteral("  "), QString());
  FForm.btnOkClick();
  EXPECT_THAT(FMessages.Texts, ElementsAre("用户名不能为空！"));
  EXPECT_TRUE(FForm.edtUser()->hasFocus());
  // The blank user is selected as a whole, so the next typing replaces the spaces.
  EXPECT_EQ(FForm.edtUser()->selectedText(), "  ");
}

TEST_F(LoginFormTest, ValidFieldsAreStoredTrimmedSavedAndConnected) {
  FForm.Show();
  // Set to true so that the saved false can only come from unchecking the box.
  FParams.AutoHide = true;
  // " t02 " is stored as "t02" and the one-space password as an empty string, so both are trimmed;
  // 65534 is the highest port accepted.
  Type(QStringLiteral("192.168.10.254"), QStringLiteral("65534"), QStringLiteral(" t02 "), QStringLiteral(" "));
  FForm.cbAppAutoHide()->setChecked(false);
  FForm.btnOkClick();

  EXPECT_THAT(FMessages.Texts, IsEmpty());
  // Settings are saved before connecting, and the connection uses the typed host and port, which
  // the form also keeps as LastHost and LastPort.
  EXPECT_THAT(FControl.Calls, ElementsAre("SaveSettings", "ConnectTo 192.168.10.254:65534"));
  ASSERT_EQ(FControl.Saved.size(), 1u);
  const TIniParams& saved = FControl.Saved[0];
  EXPECT_EQ(saved.SvrHost, "192.168.10.254");
  EXPECT_EQ(saved.SvrPort, 65534);
  EXPECT_EQ(saved.SvrUser, "t02");
  EXPECT_EQ(saved.SvrPassword, "");  // an empty password is allowed
  EXPECT_FALSE(saved.AutoHide);
  EXPECT_EQ(FForm.LastHost(), "192.168.10.254");
  EXPECT_EQ(FForm.LastPort(), 65534);
  // The button stays disabled until a report from the controller releases it.
  EXPECT_FALSE(FForm.btnOk()->isEnabled());
  EXPECT_EQ(Status(), "连接中......");
}

TEST_F(LoginFormTest, ProgressReportsSetTheStatusAndReleaseTheButton) {
  FForm.Show();
  FForm.btnOkClick();
  ASSERT_FALSE(FForm.btnOk()->isEnabled());

  // Connected moves the status on and starts tmrCheckSvr, but keeps the button disabled until a
  // final report arrives.
  FForm.Connected();
  EXPECT_EQ(Status(), "登录中......");
  EXPECT_FALSE(FForm.btnOk()->isEnabled());
  ASSERT_TRUE(FForm.tmrCheckSvr()->isActive());
  const int timerId = FForm.tmrCheckSvr()->timerId();
  FForm.Connected();  // a running check is not restarted
  EXPECT_EQ(FForm.tmrCheckSvr()->timerId(), timerId);

  // LoginFailed coming after LoginSucceeded still releases the button and clears LoggedIn.
  FForm.LoginSucceeded();
  FForm.LoginFailed(QStringLiteral("密码错误"));
  EXPECT_EQ(Status(), "登陆服务器失败！ 密码错误");
  EXPECT_TRUE(FForm.btnOk()->isEnabled());
  EXPECT_FALSE(FForm.LoggedIn()) << "a refused login ends the session";

  FForm.btnOkClick();
  // The connect error code is shown in the status exactly as given, 10061 here.
  FForm.ConnectFailed(10061);
  EXPECT_EQ(Status(), "连接服务器失败！错误代码 10061");
  EXPECT_TRUE(FForm.btnOk()->isEnabled());
  EXPECT_FALSE(FForm.LoggedIn());
}

TEST_F(LoginFormTest, CheckTimerReleasesOnlyALoginStillWaiting) {
  FForm.Show();
  FForm.btnOkClick();
  FForm.Connected();
  // Calls the handler by hand: the timer stops, the waiting login is released and the status
  // changes to the no-answer text.
  FForm.tmrCheckSvrTimer();
  EXPECT_FALSE(FForm.tmrCheckSvr()->isActive());
  EXPECT_TRUE(FForm.btnOk()->isEnabled());
  EXPECT_EQ(Status(), "服务器未响应");

  // The button already released by a failure: the failure's text stays.
  FForm.btnOkClick();
  FForm.LoginFailed(QStringLiteral("x"));
  FForm.tmrCheckSvrTimer();
  EXPECT_EQ(Status(), "登陆服务器失败！ x");

  // Logged in: nothing to release.
  FForm.btnOkClick();
  FForm.Connected();
  FForm.LoginSucceeded();
  // After a success the tick only stops the timer; the button stays disabled and the login status
  // remains.
  FForm.tmrCheckSvrTimer();
  EXPECT_FALSE(FForm.tmrCheckSvr()->isActive());
  EXPECT_FALSE(FForm.btnOk()->isEnabled());
  EXPECT_EQ(Status(), "登录中......");
}

TEST_F(LoginFormTest, ShowingAgainDiscardsTypingAndPlacesTheWindow) {
  FForm.Show();
  FForm.move(500, 300);
  Type(QStringLiteral("1.1.1.1"), QStringLiteral("1"), QStringLiteral("typed"), QStringLiteral("typed"));
  FForm.SetStatus(QStringLiteral("连接中......"));
  FForm.close();  // the system close only hides
  EXPECT_FALSE(FForm.IsVisible());
  // Hiding moves the window off screen to y -10000 while keeping x; Show returns it to y 200 at
  // the same x, which is 500 here.
  EXPECT_EQ(FForm.pos(), QPoint(500, -10000));

  FForm.Show();
  EXPECT_TRUE(FForm.IsVisible());
  EXPECT_EQ(FForm.pos(), QPoint(500, 200));
  // Show reloads the edits from FParams, so the values typed before are gone.
  EXPECT_EQ(FForm.edtHost()->text(), "10.0.0.1");
  EXPECT_EQ(FForm.edtUser()->text(), "t01");
  EXPECT_EQ(Status(), "连接中......");  // a configured host keeps its last status

  FForm.Hide();
  // With no stored host, Show hides the status panel and releases the button instead of keeping
  // the last status.
  FParams.SvrHost.clear();
  FForm.Show();
  EXPECT_EQ(FForm.edtHost()->text(), "");
  EXPECT_TRUE(FForm.pnlStatus()->isHidden());
  EXPECT_TRUE(FForm.btnOk()->isEnabled());
}

TEST_F(LoginFormTest, ModalWaitOutlivesHidingAndEndsWithTheLogin) {
  QStringList steps;
  // The zero-delay timer fires inside the loop that ShowLoginModal runs, which shows the window is
  // visible by then; hiding to the tray does not end the wait.
  QTimer::singleShot(0, &FForm, [&] {
    steps << QStringLiteral("visible=%1").arg(FForm.IsVisible());
    FForm.Hide();  // to the tray
    QTimer::singleShot(20, &FForm, [&] {
      steps << QStringLiteral("hidden=%1").arg(!FForm.IsVisible());
      FForm.Show();  // back from the tray
      FForm.btnOkClick();
      FForm.Connected();
      // Only this success ends the wait, with true, and the window is hidden afterwards.
      QTimer::singleShot(20, &FForm, [&] { FForm.LoginSucceeded(); });
    });
  });
  EXPECT_TRUE(FForm.ShowLoginModal());
  EXPECT_THAT(steps, ElementsAre("visible=1", "hidden=1"));
  EXPECT_TRUE(FForm.LoggedIn());
  EXPECT_FALSE(FForm.IsVisible());
  // A further SaveSettings comes after the connect once the login completes.
  EXPECT_THAT(FControl.Calls, ElementsAre("SaveSettings", "ConnectTo 10.0.0.1:9000", "SaveSettings"));
}

TEST_F(LoginFormTest, EnterReleasedInAnEditStartsTheLogin) {
  FForm.Show();
  // A release alone is enough, because the edit acts on the key release and not on the press.
  QTest::keyRelease(FForm.edtPassword(), Qt::Key_Return);
  EXPECT_THAT(FControl.Calls, ElementsAre("SaveSettings", "ConnectTo 10.0.0.1:9000"));
  // Also while a login is already under way (the button is disabled then).
  QTest::keyRelease(FForm.edtHost(), Qt::Key_Enter);
  // Four calls mean a second save-and-connect pair, although the disabled button itself could not
  // have been clicked.
  EXPECT_EQ(FControl.Calls.size(), 4);
  EXPECT_EQ(Status(), "连接中......");
}

TEST_F(LoginFormTest, EnterThatClosedAMessageDoesNotRepeatIt) {
  FForm.Show();
  FForm.edtHost()->setText(QStringLiteral("bad"));
  // keyClick sends a press and a release; the release fails the host check and shows the message
  // once.
  QTest::keyClick(FForm.edtHost(), Qt::Key_Return);
  // The message box took the press; its release reaches the edit.
  QTest::keyRelease(FForm.edtHost(), Qt::Key_Return);
  // The single release that follows a message is swallowed, so the Enter that closed the box does
  // not raise it again; the next full click checks again.
  EXPECT_THAT(FMessages.Texts, ElementsAre("IP填写错误！"));
  QTest::keyClick(FForm.edtHost(), Qt::Key_Return);
  EXPECT_EQ(FMessages.Texts.size(), 2);
}

TEST_F(LoginFormTest, ModalWaitEndsWhenTheApplicationExits) {
  QTimer::singleShot(0, &FForm, [] { QCoreApplication::exit(0); });
  // An exit requested during the wait ends it with false, because no login happened.
  EXPECT_FALSE(FForm.ShowLoginModal());
  // Outside QCoreApplication::exec an exit stays in force and every later loop returns at once;
  // exec clears it, so the cases after this one in the same process can wait again.
  QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

}  // namespace
