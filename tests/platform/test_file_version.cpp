// The executable's version: what the build embeds, read back from ELF files made here and by
// other tools, its short form, and the rule for a new update offer.

#include "platform/uFileVersion.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A copy of /bin/true with the version section added by binutils, not by our build.
QString StampedByObjcopy(const QTemporaryDir& dir, const QByteArray& text) {
  QFile section(dir.filePath("section"));
  if (!section.open(QIODevice::WriteOnly)) return {};
  section.write(text);
  section.close();
  const QString out = dir.filePath("stamped");
  const int status =
      QProcess::execute("objcopy", {"--add-section", ".vireo.fileversion=" + section.fileName(), "/bin/true", out});
  return status == 0 ? out : QString();
}

TEST(FileVersion, ReadsTheStampWhoeverPutItThereAndNothingElse) {
  // This test program carries the stamp as the terminal does.
  EXPECT_EQ(ReadFileVersionText(QStringLiteral("/proc/self/exe")), VIREO_FILE_VERSION);
  EXPECT_TRUE(QString(VIREO_FILE_VERSION).contains(QRegularExpression(R"(^\d+\.\d+\.\d+\.\d+$)")));

  QTemporaryDir dir;
  const QString stamped = StampedByObjcopy(dir, QByteArray("3.1.4.15\0garbage", 16));
  ASSERT_FALSE(stamped.isEmpty()) << "objcopy failed";
  EXPECT_EQ(ReadFileVersionText(stamped), "3.1.4.15") << "the text ends at its NUL";
  const QString unterminated = dir.filePath("unterminated");
  QFile::copy(StampedByObjcopy(dir, "9.8.7.6"), unterminated);
  EXPECT_EQ(ReadFileVersionText(unterminated), "9.8.7.6") << "a section without NUL ends with the section";

  QFile text(dir.filePath("notes.txt"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write(".vireo.fileversion 9.9.9.9\n");
  text.close();
  QFile original("/bin/true");
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  QFile cut(dir.filePath("cut"));
  ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
  cut.write(original.read(64));  // an ELF header and nothing after it
  cut.close();
  for (const QString& path :
       {QStringLiteral("/bin/sh"), text.fileName(), cut.fileName(), dir.filePath("missing"), dir.path()})
    EXPECT_EQ(ReadFileVersionText(path), QString()) << path.toStdString();
}

TEST(FileVersion, ShortFormIsTheSecondAndThirdParts) {
  const std::pair<const char*, const char*> cases[] = {
      {"1.2.53.3", "2.53"}, {"2.6.0.148", "6.0"}, {"1.2.3", "2.3"}, {"1.2", ""}, {"", ""}, {"7", ""},
  };
  for (const auto& [version, text] : cases) EXPECT_EQ(VersionTextOf(version), text) << version;
}

TEST(FileVersion, AnOfferIsNewWhenItNamesAnotherVersionThanTheLastHandedOver) {
  EXPECT_TRUE(IsNewVersion("2.7.0.1", "2.6.0.148"));
  EXPECT_TRUE(IsNewVersion("2.6.0.148", ""));
  EXPECT_FALSE(IsNewVersion("2.6.0.148", "2.6.0.148"));
  // Another version is new even when it is older: the platform decides what is offered.
  EXPECT_TRUE(IsNewVersion("2.5.0.1", "2.6.0.148"));
}

}  // namespace
