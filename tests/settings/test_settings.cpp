/*
 * Checks how LoadSettings and SaveSettings move TIniParams to and from the INI file at the
 * fixture's Path(): Put writes raw bytes there and Bytes reads them back, so tests compare whole
 * files byte for byte. Loading starts from Unusual() or a default object, and
 * ExpectLoadedFieldsEqual compares the thirteen fields that matter. AutoHideCaption always loads
 * as kAutoHideCaption whatever the file holds. UpdateVersion is read but never written.
 */
#include "core/uIniParams.h"
#include "platform/TProfileFile.h"
#include "support/FileSizeLimit.h"
#include "support/QtPrinters.h"
#include "support/TempIni.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each test gets FFile bound to the temporary path; the base fixture is built first, so Path() is
// ready when FFile is made.
class SettingsTest : public TempIniTest {
 protected:
  // Every loaded field away from its default, so a field that loading skips shows.
  static TIniParams Unusual() {
    TIniParams p;
    p.LoopPointPlay = false;
    p.WebPort = 8080;
    p.SvrHost = QStringLiteral("10.1.2.3");
    p.SvrPort = 9100;
    // The non-ASCII user name and a password holding '=', '#' and ';' must pass through the file
    // verbatim, so the key splits at the first '=' and neither '#' nor ';' starts a comment inside
    // a value.
    p.SvrUser = QStringLiteral("教室01");
    p.SvrPassword = QStringLiteral("p=w#;d");
    p.IsFirstUse = false;
    p.AutoHide = false;
    p.AutoHideCaption = QStringLiteral("x");
    p.DirectPlayMsg.Url = QStringLiteral("rtmp://live/a?b=1&c=2");
    p.DirectPlayMsg.Title = QStringLiteral("直播");
    p.NotifyPageMsg.Url = QStringLiteral("http://notice/n.html");
    p.UpdateVersion = QStringLiteral("3.0");
    return p;
  }

  // Only these thirteen fields are compared; any other TIniParams member goes unchecked.
  static void ExpectLoadedFieldsEqual(const TIniParams& actual, const TIniParams& expected) {
    EXPECT_EQ(actual.LoopPointPlay, expected.LoopPointPlay);
    EXPECT_EQ(actual.WebPort, expected.WebPort);
    EXPECT_EQ(actual.SvrHost, expected.SvrHost);
    EXPECT_EQ(actual.SvrPort, expected.SvrPort);
    EXPECT_EQ(actual.SvrUser, expected.SvrUser);
    EXPECT_EQ(actual.SvrPassword, expected.SvrPassword);
    EXPECT_EQ(actual.IsFirstUse, expected.IsFirstUse);
    EXPECT_EQ(actual.AutoHide, expected.AutoHide);
    EXPECT_EQ(actual.AutoHideCaption, expected.AutoHideCaption);
    EXPECT_EQ(actual.DirectPlayMsg.Url, expected.DirectPlayMsg.Url);
    EXPECT_EQ(actual.DirectPlayMsg.Title, expected.DirectPlayMsg.Title);
    EXPECT_EQ(actual.NotifyPageMsg.Url, expected.NotifyPageMsg.Url);
    EXPECT_EQ(actual.UpdateVersion, expected.UpdateVersion);
  }

  TProfileFile FFile{Path()};
};

// Loading with no file resets every field to its default rather than keeping what the object held
// before: port 9000, an empty host, version "2.6". Loading also does not create the file.
TEST_F(SettingsTest, NoFileGivesTheDefaults) {
  TIniParams params = Unusual();
  LoadSettings(FFile, params);

  TIniParams expected;
  expected.AutoHideCaption = kAutoHideCaption;
  ExpectLoadedFieldsEqual(params, expected);
  EXPECT_EQ(params.SvrPort, 9000);
  EXPECT_TRUE(params.SvrHost.isEmpty());
  EXPECT_EQ(params.UpdateVersion, "2.6");
  EXPECT_FALSE(QFile::exists(Path()));
}

// Sections are in the reverse of the order that save writes, so keys are found by name, not by
// position. The non-ASCII bytes load as the strings that Unusual() holds.
TEST_F(SettingsTest, LoadsEveryKeyAndLeavesIsFirstUseAsStored) {
  Put("[update]\r\nversion=3.0\r\n"
      "[NotifyPage]\r\nUrl=http://notice/n.html\r\n"
      "[DirectPlay]\r\nUrl=rtmp://live/a?b=1&c=2\r\nTitle=\xD6\xB1\xB2\xA5\r\n"  // 直播
      "[Svr]\r\nHost=10.1.2.3\r\nPort=9100\r\nSvrUser=\xBD\xCC\xCA\xD2"
      "01\r\nPassword=p=w#;d\r\n"  // 教室01
      "[Web]\r\nPort=8080\r\n"
      "[APP]\r\nLoopPointPlay=0\r\nIsFirstUse=0\r\nAutoHide=0\r\n");
  TIniParams params;
  LoadSettings(FFile, params);

  TIniParams expected = Unusual();
  expected.AutoHideCaption = kAutoHideCaption;
  ExpectLoadedFieldsEqual(params, expected);
}

// 0x2329 is 9001 and $1F90 is 8080, so both "0x" and "$" mark hex. Text that is not a number gives
// 9000.
TEST_F(SettingsTest, ServerPortReadsHexAndFallsBackOnGarbage) {
  // A hex value other than the default, so a broken hex reading cannot pass as the fallback.
  const std::pair<QByteArray, std::int32_t> cases[] = {{"0x2329", 9001}, {"abc", 9000}, {"$1F90", 8080}};
  for (const auto& [value, port] : cases) {
    SCOPED_TRACE(value.toStdString());
    Put("[Svr]\r\nPort=" + value + "\r\n");
    TIniParams params;
    // Starting at 1 makes a load that leaves the field untouched fail the check.
    params.SvrPort = 1;
    LoadSettings(FFile, params);
    EXPECT_EQ(params.SvrPort, port);
  }
}

// The [update] section already in the file stays as it was, and UpdateVersion is not written. The
// new sections are appended in the order APP, Web, Svr, DirectPlay, NotifyPage, each after a blank
// CRLF line, for 3+1+4+2+1 = 11 keys.
TEST_F(SettingsTest, SaveWritesTheElevenKeysInOrderAndLeavesTheVersion) {
  Put("[update]\r\nversion=3.1\r\n");
  TIniParams params = Unusual();
  params.UpdateVersion = QStringLiteral("9.9");
  SaveSettings(FFile, params);

  const QByteArray expected =
      "[update]\r\nversion=3.1\r\n"
      "\r\n[APP]\r\nLoopPointPlay=0\r\nIsFirstUse=0\r\nAutoHide=0\r\n"
      "\r\n[Web]\r\nPort=8080\r\n"
      "\r\n[Svr]\r\nHost=10.1.2.3\r\nPort=9100\r\nSvrUser=\xBD\xCC\xCA\xD2"
      "01\r\nPassword=p=w#;d\r\n"
      "\r\n[DirectPlay]\r\nUrl=rtmp://live/a?b=1&c=2\r\nTitle=\xD6\xB1\xB2\xA5\r\n"
      "\r\n[NotifyPage]\r\nUrl=http://notice/n.html\r\n";
  EXPECT_EQ(Bytes(), expected);

  // A second save replaces every value where it stands.
  params.SvrPort = 9000;
  SaveSettings(FFile, params);
  QByteArray afterSecond = expected;
  // Only [Svr] has "Port=9100", since [Web] holds 8080. The file must otherwise stay identical,
  // with no duplicate key appended.
  afterSecond.replace("Port=9100", "Port=9000");
  EXPECT_EQ(Bytes(), afterSecond);
}

// AutoHideCaption and UpdateVersion do not survive a save and load; every other compared field
// does.
TEST_F(SettingsTest, SavedSettingsLoadBackUnchanged) {
  const TIniParams saved = Unusual();
  SaveSettings(FFile, saved);

  TIniParams loaded;
  LoadSettings(FFile, loaded);
  TIniParams expected = saved;
  expected.AutoHideCaption = kAutoHideCaption;
  expected.UpdateVersion = QStringLiteral("2.6");  // never saved
  ExpectLoadedFieldsEqual(loaded, expected);
}

// The expected bytes show the write order: LoopPointPlay, Web Port=80, Host, Svr Port=9000, then
// SvrUser, whose write throws. IsFirstUse and AutoHide, which a full save puts under [APP], come
// later and never get written. Keys already written stay in the file; nothing is rolled back.
TEST_F(SettingsTest, FailedSaveKeepsTheKeysWrittenBeforeIt) {
  TIniParams params;
  params.SvrHost = QStringLiteral("h");
  params.SvrUser = QString(1000, u'u');  // this key's write outgrows the limit
  {
    // The limit lasts only for this block, so the Bytes() read below runs without it.
    const TFileSizeLimit limit(512);
    EXPECT_THROW(SaveSettings(FFile, params), EProfileWriteError);
  }
  EXPECT_EQ(Bytes(), QByteArray("[APP]\r\nLoopPointPlay=1\r\n"
                                "\r\n[Web]\r\nPort=80\r\n"
                                "\r\n[Svr]\r\nHost=h\r\nPort=9000\r\n"));
}

}  // namespace
