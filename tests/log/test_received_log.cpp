// What the log says of received bodies: each in full once, a repeat of the last body of its key
// as one short line.

#include "core/uReceivedLog.h"

#include <gtest/gtest.h>

namespace {

const QString kSchedule = QStringLiteral(R"({"key":"002","data":{"lockscreen":false,"tasks":[]},"success":true})");
const QString kOtherSchedule = QStringLiteral(R"({"key":"002","data":{"lockscreen":true,"tasks":[]},"success":true})");
const QString kHeartbeat = QStringLiteral(R"({"key":"003","success":true})");

TEST(ReceivedLog, ABodyIsWrittenOnceInFullAndItsRepeatsAsOneCountedLine) {
  TReceivedLog log;
  EXPECT_EQ(log.Entry(kSchedule), kSchedule);
  const QString repeat = log.Entry(kSchedule);
  EXPECT_EQ(repeat, QStringLiteral("（与上一条相同：key 002，%1 字节，第 1 次重复）").arg(kSchedule.toUtf8().size()));
  EXPECT_TRUE(log.Entry(kSchedule).contains(QStringLiteral("第 2 次重复")));
  // What is logged after it points back instead of writing the body again.
  log.Entry(kHeartbeat);
  EXPECT_EQ(log.Mention(), QStringLiteral("（接收内容见上一条：key 003，%1 字节）").arg(kHeartbeat.toUtf8().size()));
}

TEST(ReceivedLog, EachKeyRepeatsOnItsOwnAndAChangeIsWrittenInFull) {
  TReceivedLog log;
  // The platform answers heartbeats and sends schedules in between: the two do not reset each other.
  ASSERT_EQ(log.Entry(kSchedule), kSchedule);
  ASSERT_EQ(log.Entry(kHeartbeat), kHeartbeat);
  EXPECT_TRUE(log.Entry(kSchedule).contains(QStringLiteral("key 002")));
  EXPECT_TRUE(log.Entry(kHeartbeat).contains(QStringLiteral("key 003")));
  // A changed schedule in full, and the old one in full again when it comes back.
  EXPECT_EQ(log.Entry(kOtherSchedule), kOtherSchedule);
  EXPECT_EQ(log.Entry(kSchedule), kSchedule);
  EXPECT_TRUE(log.Entry(kSchedule).contains(QStringLiteral("第 1 次重复")));
}

TEST(ReceivedLog, SizeIsTheBodysBytesAsSent) {
  TReceivedLog log;
  const QString chinese = QStringLiteral(R"({"key":"002","message":"课程直播"})");
  log.Entry(chinese);
  EXPECT_TRUE(log.Entry(chinese).contains(QStringLiteral("%1 字节").arg(chinese.toUtf8().size())));
}

}  // namespace
