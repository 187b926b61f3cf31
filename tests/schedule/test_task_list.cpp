// The task list: what each 7-second tick preloads, presents or ends, and how a schedule that
// repeats a schedule id is merged.

#include "schedule/uTaskList.h"
#include "support/QtPrinters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Lets gtest print a record in failure messages. It shows the four fields that IsRecord compares,
// plus Valid, with the enums as plain integers.
inline void PrintTo(const TServerMsg& m, std::ostream* os) {
  *os << "{Kind " << int(m.Kind) << ", ContentType " << int(m.ContentType) << ", Url \"" << m.Url.toStdString()
      << "\", ScheduleId " << m.ScheduleId << ", Valid " << m.Valid << "}";
}

namespace {

using ::testing::Optional;

// The extreme int64 values feed rows where the difference of two times would leave the 64-bit
// range, so those rows pin down how the comparisons behave at the edges.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Short aliases for the three task types that MakeTask and the case tables switch on. Values such
// as 5 or -1 match none of them.
constexpr std::int32_t kLive = ttDirectPlay;
constexpr std::int32_t kPoint = ttPointPlay;
constexpr std::int32_t kNotice = ttNotify;

// The address goes into the field that the task's type shows.
std::shared_ptr<TTask> MakeTask(std::int32_t type, std::int32_t id, std::int64_t start, std::int64_t send,
                                std::int64_t end, const QString& url = {}) {
  auto task = std::make_shared<TTask>();
  task->TaskType = type;
  task->ScheduleId = id;
  task->StartTime = start;
  task->SendTime = send;
  task->EndTime = end;
  // A type other than these three fills no address field, so the url argument is dropped.
  if (type == kLive) task->Data.DirectPlayUrl = url;
  if (type == kPoint) task->Data.PointPlayUrl = url;
  if (type == kNotice) task->Data.Content = url;
  return task;
}

// Started before it was sent and still running.
std::shared_ptr<TTask> Running(std::int32_t type, std::int32_t id, const QString& url) {
  // Sent at 1000, before its end at 60000, so TaskToMsg marks it Valid and CheckEnded leaves it in
  // place. Its start at 0 comes before the send, so a notice made this way is already due for
  // preload: 0 - 1000 = -1000, which is at most 20000.
  return MakeTask(type, id, 0, 1000, 60000, url);
}

// Sent after its end.
std::shared_ptr<TTask> Ended(std::int32_t type, std::int32_t id, const QString& url) {
  // Sent at 61000, past its end at 60000, so CheckEnded removes it and TaskToMsg gives Valid
  // false. A send at exactly 60000 would not count as ended.
  return MakeTask(type, id, 0, 61000, 60000, url);
}

// Matches the four fields that identify a record. Url must be equal exactly, case included. Valid
// and Attachment are checked separately where they matter.
MATCHER_P4(IsRecord, kind, contentType, url, scheduleId, "") {
  return arg.Kind == kind && arg.ContentType == contentType && arg.Url == QString(url) && arg.ScheduleId == scheduleId;
}

// Returns the schedule ids in list order, so tests can check which tasks remain and that merging
// or ending kept their order.
std::vector<std::int32_t> Ids(const TTaskList& list) {
  std::vector<std::int32_t> ids;
  for (const auto& t : list.Items()) ids.push_back(t->ScheduleId);
  return ids;
}

// ---------------------------------------------------------------------------------------------
// Conversions

struct ToMsgCase {
  std::string name;
  std::int32_t type;
  // send and end decide Valid. contentType and url are what TaskToMsg must produce for the type.
  std::int64_t send;
  std::int64_t end;
  TContentType contentType;
  QString url;
  bool valid;
};
// Names the row in gtest output instead of dumping its bytes.
void PrintTo(const ToMsgCase& c, std::ostream* os) { *os << c.name; }

class TaskListToMsg : public ::testing::TestWithParam<ToMsgCase> {};

TEST_P(TaskListToMsg, ShowsTheAddressOfItsTypeAndIsValidOnlyWhenSentBeforeItsEnd) {
  const ToMsgCase& c = GetParam();
  TTask task;
  task.TaskType = c.type;
  task.ScheduleId = 42;
  task.SendTime = c.send;
  task.EndTime = c.end;
  // Each address field holds a distinct value, so the expected url shows which field TaskToMsg
  // read. The Live and Point rows confirm the aggregate order: point, live, notice, attachment.
  task.Data = {"http://vod", "rtmp://live", "http://notice", {"a.pdf", "pdf", "http://a"}};

  TServerMsg msg;
  // For any type, TaskToMsg sets Kind to mkTask and copies the schedule id. A type outside the
  // three gets ctNone and an empty url.
  TTaskList::TaskToMsg(&task, msg);

  EXPECT_THAT(msg, IsRecord(mkTask, c.contentType, c.url, 42));
  // Valid holds only when send is strictly before end: 1000 against 2000 is valid, while 2000
  // against 2000 is not. The kMin and kMax rows give the same answer as a direct comparison, with
  // no wrap-around.
  EXPECT_EQ(msg.Valid, c.valid);
  // Only a notice record carries the task's attachment. Every other content type leaves it
  // default.
  EXPECT_EQ(msg.Attachment, c.contentType == ctNotify ? task.Data.Attachment : TATTACHMENT{});
}

// Row names become test-name suffixes, so each must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, TaskListToMsg,
    ::testing::Values(ToMsgCase{"Live", kLive, 1000, 2000, ctDirectPlay, "rtmp://live", true},
                      ToMsgCase{"Point", kPoint, 1000, 2000, ctPointPlay, "http://vod", true},
                      ToMsgCase{"Notice", kNotice, 1000, 2000, ctNotify, "http://notice", true},
                      ToMsgCase{"UnknownType5", 5, 1000, 2000, ctNone, "", true},
                      ToMsgCase{"NegativeType", -1, 1000, 2000, ctNone, "", true},
                      ToMsgCase{"SentAtItsEnd", kLive, 2000, 2000, ctDirectPlay, "rtmp://live", false},
                      ToMsgCase{"SentAfterItsEnd", kLive, 2001, 2000, ctDirectPlay, "rtmp://live", false},
                      ToMsgCase{"ExtremeRunning", kLive, kMin, kMax, ctDirectPlay, "rtmp://live", true},
                      ToMsgCase{"ExtremeEnded", kLive, kMax, kMin, ctDirectPlay, "rtmp://live", false}),
    [](const auto& info) { return info.param.name; });

TEST(TaskListToMsgInto, UsedRecordKeepsWhatTheTaskDoesNotSet) {
  TServerMsg msg;
  msg.Kind = mkOther;
  msg.ContentType = ctNotify;
  msg.Url = "stale";
  msg.ScheduleId = 9;
  msg.Valid = true;

  // A null task sets ContentType to ctNone and Valid to false. It leaves Kind, Url and ScheduleId
  // as they were.
  TTaskList::TaskToMsg(nullptr, msg);
  EXPECT_THAT(msg, IsRecord(mkOther, ctNone, "stale", 9));
  EXPECT_FALSE(msg.Valid);

  // Type 5, sent at 0 before its end at 1. Kind becomes mkTask and the id becomes 7, but the url,
  // which no branch sets for this type, stays "stale".
  TTaskList::TaskToMsg(MakeTask(5, 7, 0, 0, 1).get(), msg);
  EXPECT_THAT(msg, IsRecord(mkTask, ctNone, "stale", 7));
}

struct SameCase {
  std::string name;
  // change edits the copy b. same is the answer SameMsg must give.
  std::function<void(TServerMsg&)> change;
  bool same;
};
void PrintTo(const SameCase& c, std::ostream* os) { *os << c.name; }

class TaskListSameMsg : public ::testing::TestWithParam<SameCase> {};

TEST_P(TaskListSameMsg, ComparesAddressKindAndContentTypeOnly) {
  TServerMsg a;
  a.Url = "http://a/Page";
  a.ContentType = ctNotify;
  a.ScheduleId = 1;
  TServerMsg b = a;
  GetParam().change(b);
  // Both argument orders are checked, so SameMsg must be symmetric.
  EXPECT_EQ(TTaskList::SameMsg(a, b), GetParam().same);
  EXPECT_EQ(TTaskList::SameMsg(b, a), GetParam().same);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TaskListSameMsg,
    ::testing::Values(SameCase{"Identical", [](TServerMsg&) {}, true},
                      SameCase{"UrlCase", [](TServerMsg& m) { m.Url = "http://a/page"; }, false},
                      SameCase{"Kind", [](TServerMsg& m) { m.Kind = mkNoticePreload; }, false},
                      SameCase{"ContentType", [](TServerMsg& m) { m.ContentType = ctPointPlay; }, false},
                      SameCase{"ScheduleId", [](TServerMsg& m) { m.ScheduleId = 2; }, true},
                      SameCase{"Valid", [](TServerMsg& m) { m.Valid = true; }, true},
                      SameCase{"Attachment", [](TServerMsg& m) { m.Attachment.Uri = "http://x"; }, true}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// The tick, as the controller runs it

class TaskListTick : public ::testing::Test {
 protected:
  // ReplaceTasks swaps the listed tasks. Current is held apart from the list and survives the
  // swap, as CurrentOutlivesTheScheduleThatHeldIt shows.
  void Schedule(const TTasks& tasks) { list.ReplaceTasks(tasks); }

  // The record the tick presents, or none.
  std::optional<TServerMsg> Tick() {
    TServerMsg msg;
    // RunTaskTick returns true only when the tick produced a record to send. The fixture turns
    // that into an optional so tests can compare with nullopt.
    if (RunTaskTick(list, msg, noticePageUrl)) return msg;
    return std::nullopt;
  }

  TTaskList list;
  // A sentinel that the tick overwrites only when it presents a notice, so tests can tell whether
  // the page address was touched.
  QString noticePageUrl = "unset";
};

TEST_F(TaskListTick, EmptyScheduleEndsOnEveryTickAndDropsCurrent) {
  Schedule({Running(kLive, 1, "rtmp://a")});
  ASSERT_TRUE(Tick());
  // Clear empties the list but, as the checks below show, keeps Current.
  list.Clear();

  TServerMsg msg;
  // On an empty list neither step produces a record, and SelectCurrent does not drop Current.
  list.CheckNoticePreload(msg);
  EXPECT_FALSE(msg.Valid);
  list.SelectCurrent(msg);
  EXPECT_FALSE(msg.Valid);
  EXPECT_NE(list.CurrentTask(), nullptr);

  // An empty schedule ends on every tick, not just the first, so two ticks are checked. Each
  // returns a blank mkTaskEnd (ctNone, empty url, id 0), drops Current and resets the remembered
  // preload to mkOther with no url.
  for (int tick = 0; tick < 2; ++tick) {
    EXPECT_THAT(Tick(), Optional(IsRecord(mkTaskEnd, ctNone, "", 0)));
    EXPECT_EQ(list.CurrentTask(), nullptr);
    EXPECT_EQ(list.LastPreloadMsg().Kind, mkOther);
    EXPECT_EQ(list.LastPreloadMsg().Url, "");
  }
}

TEST_F(TaskListTick, FirstTaskIsPresentedOnceAndTheNextWaits) {
  Schedule({Running(kLive, 1, "rtmp://a"), Running(kNotice, 2, "http://b")});

  // The first listed task becomes Current and is presented. CurrentMsg rebuilds its record, which
  // is Valid because the task was sent before its end.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctDirectPlay, "rtmp://a", 1)));
  TServerMsg current;
  list.CurrentMsg(current);
  EXPECT_TRUE(current.Valid);
  EXPECT_EQ(current.ContentType, ctDirectPlay);

  // Task 1 is still first and current, so nothing is presented and the second task waits. The
  // notice page address stays untouched.
  EXPECT_EQ(Tick(), std::nullopt);
  EXPECT_EQ(noticePageUrl, "unset");
}

TEST_F(TaskListTick, NoticeIsPreloadedOneTickBeforeItIsPresented) {
  // Starts 5000 ms after it was sent (15000 - 10000), inside the 20 s lead, so the first tick
  // preloads it.
  Schedule({MakeTask(kNotice, 3, 15000, 10000, 90000, "http://n")});

  // A preload record neither makes the notice Current nor writes the page address.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkNoticePreload, ctNotify, "http://n", 3)));
  EXPECT_EQ(list.CurrentTask(), nullptr);
  EXPECT_EQ(noticePageUrl, "unset");

  // The next tick presents it and only now writes the page address. A third tick has nothing new.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 3)));
  EXPECT_EQ(noticePageUrl, "http://n");

  EXPECT_EQ(Tick(), std::nullopt);
}

TEST_F(TaskListTick, NoticeAfterAnEndedPredecessorIsPresentedWithoutPreload) {
  // The notice starts 119000 ms after it was sent, far beyond the lead, so the first tick just
  // presents the live task.
  Schedule({Running(kLive, 1, "rtmp://a"), MakeTask(kNotice, 2, 120000, 1000, 180000, "http://n")});
  ASSERT_THAT(Tick(), Optional(IsRecord(mkTask, ctDirectPlay, "rtmp://a", 1)));

  // The platform resends both; the live broadcast is over, the notice starts in a minute.
  Schedule({MakeTask(kLive, 1, 0, 60500, 60000, "rtmp://a"), MakeTask(kNotice, 2, 120500, 60500, 180000, "http://n")});
  // The end record carries the ended task's own type and address, and Current is dropped with it.
  // The notice is 120500 - 60500 = 60000 ms ahead, still beyond the lead.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTaskEnd, ctDirectPlay, "rtmp://a", 1)));
  EXPECT_EQ(list.CurrentTask(), nullptr);

  // With nothing current, the notice is presented directly, without a preload record, and writes
  // the page address.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 2)));
  EXPECT_EQ(noticePageUrl, "http://n");
  EXPECT_EQ(Tick(), std::nullopt);
}

TEST_F(TaskListTick, NoticeFirstSeenBeyondTheLeadIsNotPreloadedOnAResend) {
  // 61000 - 1000 = 60000 ms ahead, beyond the lead, so the notice is presented at once.
  Schedule({MakeTask(kNotice, 2, 61000, 1000, 180000, "http://n")});
  ASSERT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 2)));

  // Closer to its start now, but already examined and on screen.
  Schedule({MakeTask(kNotice, 2, 61000, 51000, 180000, "http://n")});
  // Now 61000 - 51000 = 10000 ms ahead, within the lead, yet the tick neither preloads nor
  // re-presents it.
  EXPECT_EQ(Tick(), std::nullopt);
}

TEST_F(TaskListTick, LiveSentAfterItsEndIsPresentedThenEndedThenNextTaskFollows) {
  Schedule({Ended(kLive, 1, "rtmp://a"), Running(kPoint, 2, "http://v")});

  // The ended live task is still presented first. Ending it waits for the next tick.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctDirectPlay, "rtmp://a", 1)));
  TServerMsg current;
  list.CurrentMsg(current);
  EXPECT_FALSE(current.Valid);  // current, but no longer running when sent

  // The next tick ends it, drops Current and removes it from the list, leaving only task 2.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTaskEnd, ctDirectPlay, "rtmp://a", 1)));
  EXPECT_EQ(list.CurrentTask(), nullptr);
  EXPECT_EQ(Ids(list), std::vector<std::int32_t>{2});

  // With Current gone, the remaining task is presented on the third tick.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctPointPlay, "http://v", 2)));
}

TEST_F(TaskListTick, LastTaskEndingLetsTheSameNoticeBePreloadedAgain) {
  Schedule({Running(kNotice, 4, "http://n")});
  // Start 0 is before send 1000, so the notice is already due and is preloaded before it is
  // presented.
  ASSERT_THAT(Tick(), Optional(IsRecord(mkNoticePreload, ctNotify, "http://n", 4)));
  ASSERT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 4)));

  Schedule({Ended(kNotice, 4, "http://n")});
  // Sent at 61000, past its end at 60000, so the only task ends.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTaskEnd, ctNotify, "http://n", 4)));

  Schedule({Running(kNotice, 4, "http://n")});
  // The same notice is preloaded again rather than presented directly, because ending the last
  // task emptied the list and reset the remembered preload.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkNoticePreload, ctNotify, "http://n", 4)));
}

TEST_F(TaskListTick, EachStepStartsFromAFreshRecord) {
  Schedule({MakeTask(kNotice, 1, 90000, 1000, 180000, "http://n")});
  // 89000 ms ahead, so it is presented directly and writes the page address.
  ASSERT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 1)));

  // An unknown type shows nothing; what the caller's record held before must not leak into it.
  Schedule({MakeTask(5, 9, 0, 1000, 60000)});
  TServerMsg msg;
  msg.Url = "stale";
  msg.Attachment.Uri = "http://stale";
  // Called directly to pass in a used record. RunTaskTick starts from a fresh record, so url and
  // attachment come back empty rather than stale, unlike TaskToMsg alone.
  ASSERT_TRUE(RunTaskTick(list, msg, noticePageUrl));
  EXPECT_THAT(msg, IsRecord(mkTask, ctNone, "", 9));
  EXPECT_EQ(msg.Attachment, TATTACHMENT{});
  // A non-notice task leaves the page address set by the earlier notice.
  EXPECT_EQ(noticePageUrl, "http://n");
}

TEST_F(TaskListTick, CurrentOutlivesTheScheduleThatHeldIt) {
  Schedule({Running(kLive, 1, "rtmp://a")});
  ASSERT_TRUE(Tick());
  // The weak pointer owns nothing, so it expires exactly when neither the list nor Current holds
  // the task.
  std::weak_ptr<TTask> first = list.CurrentTask();

  Schedule({Running(kPoint, 2, "http://v")});
  // ReplaceTasks drops task 1 from the list, but Current still holds it and CurrentMsg still
  // describes it.
  ASSERT_FALSE(first.expired());
  TServerMsg current;
  list.CurrentMsg(current);
  EXPECT_THAT(current, IsRecord(mkTask, ctDirectPlay, "rtmp://a", 1));
  EXPECT_TRUE(current.Valid);

  // This tick makes task 2 current, releasing the last owner of task 1.
  EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctPointPlay, "http://v", 2)));
  EXPECT_TRUE(first.expired());  // neither listed nor current any more
}

// Preload is due when the notice starts at most 20 s after it was sent, or has started.
struct LeadCase {
  std::string name;
  std::int64_t start;
  std::int64_t send;
  // Whether the first tick yields mkNoticePreload rather than mkTask.
  bool preloaded;
};
void PrintTo(const LeadCase& c, std::ostream* os) { *os << c.name; }

// Reuses the tick fixture with a row parameter.
class TaskListPreloadLead : public TaskListTick, public ::testing::WithParamInterface<LeadCase> {};

TEST_P(TaskListPreloadLead, FirstTickPreloadsOnlyWithinTheLead) {
  const LeadCase& c = GetParam();
  // End kMax means the notice never counts as ended, since send can never exceed it, so only start
  // against send decides.
  Schedule({MakeTask(kNotice, 1, c.start, c.send, kMax, "http://n")});
  EXPECT_THAT(Tick(), Optional(IsRecord(c.preloaded ? mkNoticePreload : mkTask, ctNotify, "http://n", 1)));
}

// 95000 - 100000 = -5000 (already started) and exactly 20000 are preloaded, while 20001 and 60000
// are not. Where start - send would leave int64, a start at kMax against a send at kMin counts as
// beyond the lead, and kMin against kMax counts as started. kMax against kMax gives 0.
INSTANTIATE_TEST_SUITE_P(Rows, TaskListPreloadLead,
                         ::testing::Values(LeadCase{"AlreadyStarted", 95000, 100000, true},
                                           LeadCase{"AtTheLead", 120000, 100000, true},
                                           LeadCase{"JustBeyondTheLead", 120001, 100000, false},
                                           LeadCase{"AMinuteAhead", 160000, 100000, false},
                                           LeadCase{"DifferenceOverflowsUp", kMax, kMin, false},
                                           LeadCase{"DifferenceOverflowsDown", kMin, kMax, true},
                                           LeadCase{"BothMax", kMax, kMax, true}),
                         [](const auto& info) { return info.param.name; });

// A new first task that shows the same thing as Current is not presented again.
struct SameShowCase {
  std::string name;
  std::int32_t type;
  QString url;
  bool presented;
};
void PrintTo(const SameShowCase& c, std::ostream* os) { *os << c.name; }

class TaskListSameShow : public TaskListTick, public ::testing::WithParamInterface<SameShowCase> {};

TEST_P(TaskListSameShow, OnlyAChangeOfAddressOrContentTypeIsPresented) {
  const SameShowCase& c = GetParam();
  Schedule({Running(kLive, 1, "rtmp://a")});
  ASSERT_TRUE(Tick());

  Schedule({Running(c.type, 2, c.url)});
  // Task 2 becomes current either way. Only a different content type or url, per SameMsg, makes
  // the tick present it.
  EXPECT_EQ(Tick().has_value(), c.presented);
  ASSERT_NE(list.CurrentTask(), nullptr);
  EXPECT_EQ(list.CurrentTask()->ScheduleId, 2);
}

INSTANTIATE_TEST_SUITE_P(Rows, TaskListSameShow,
                         ::testing::Values(SameShowCase{"OtherIdOnly", kLive, "rtmp://a", false},
                                           SameShowCase{"OtherType", kPoint, "rtmp://a", true},
                                           SameShowCase{"UrlCase", kLive, "RTMP://a", true},
                                           SameShowCase{"OtherUrl", kLive, "rtmp://b", true}),
                         [](const auto& info) { return info.param.name; });

// The controller clears the schedule when the connection drops (after ResetCurrent) and when
// tasks are stopped (without it). The last preload is remembered either way.
class TaskListClear : public TaskListTick, public ::testing::WithParamInterface<bool> {};

TEST_P(TaskListClear, SameNoticeAfterwardsIsPresentedOnlyWhenCurrentWasReset) {
  const bool resetCurrent = GetParam();
  Schedule({MakeTask(kNotice, 1, 15000, 10000, 90000, "http://n")});
  ASSERT_THAT(Tick(), Optional(IsRecord(mkNoticePreload, ctNotify, "http://n", 1)));
  // Same timing as the preload test: 5000 ms ahead, so preload, then present.
  ASSERT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 1)));

  if (resetCurrent) list.ResetCurrent();
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear alone keeps Current. Only ResetCurrent drops it.
  EXPECT_EQ(list.CurrentTask() != nullptr, !resetCurrent);

  Schedule({MakeTask(kNotice, 1, 15000, 10000, 90000, "http://n")});
  if (resetCurrent) {
    // With Current reset, the notice is presented directly, without a second preload, because the
    // last preload is still remembered.
    EXPECT_THAT(Tick(), Optional(IsRecord(mkTask, ctNotify, "http://n", 1)));
  } else {
    // Current still shows this notice, so nothing new is presented.
    EXPECT_EQ(Tick(), std::nullopt);
  }
}

// The lambda returns a C string, which converts to the std::string gtest expects.
INSTANTIATE_TEST_SUITE_P(Rows, TaskListClear, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ResetFirst" : "ClearOnly"; });

// ---------------------------------------------------------------------------------------------
// Ending

TEST(TaskListEnd, OneEndedTaskPerCallInListOrder) {
  TTaskList list;
  list.ReplaceTasks({Running(kLive, 1, "rtmp://a"), Ended(kPoint, 2, "http://p"), Running(kNotice, 3, "http://n"),
                     Ended(kLive, 4, "rtmp://d")});
  TServerMsg msg;
  // SelectCurrent makes the first listed task, id 1, current.
  list.SelectCurrent(msg);
  ASSERT_EQ(list.CurrentTask()->ScheduleId, 1);

  // Each CheckEnded call removes only the first ended task in list order and describes it.
  list.CheckEnded(msg);
  EXPECT_THAT(msg, IsRecord(mkTaskEnd, ctPointPlay, "http://p", 2));
  // Valid here means a task was ended. TaskToMsg alone would mark this task invalid for being sent
  // after its end.
  EXPECT_TRUE(msg.Valid);

  // A fresh record, so the second result cannot be left over from the first.
  TServerMsg second;
  list.CheckEnded(second);
  EXPECT_THAT(second, IsRecord(mkTaskEnd, ctDirectPlay, "rtmp://d", 4));
  EXPECT_TRUE(second.Valid);

  TServerMsg none;
  list.CheckEnded(none);
  // With no ended task left, Valid stays false.
  EXPECT_FALSE(none.Valid);
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{1, 3}));
  ASSERT_NE(list.CurrentTask(), nullptr);  // the ended tasks were not current
  EXPECT_EQ(list.CurrentTask()->ScheduleId, 1);
}

struct EndedCase {
  std::string name;
  std::int64_t send;
  std::int64_t end;
  bool ended;
};
void PrintTo(const EndedCase& c, std::ostream* os) { *os << c.name; }

class TaskListEndedWhen : public ::testing::TestWithParam<EndedCase> {};

TEST_P(TaskListEndedWhen, EndsOnlyWhenSentAfterItsEnd) {
  const EndedCase& c = GetParam();
  TTaskList list;
  // Task 2 is running, so the count shows whether task 1 alone was removed.
  list.ReplaceTasks({MakeTask(kLive, 1, 0, c.send, c.end, "rtmp://a"), Running(kPoint, 2, "v")});
  TServerMsg msg;
  list.CheckEnded(msg);
  EXPECT_EQ(msg.Valid, c.ended);
  EXPECT_EQ(list.Count(), c.ended ? 1 : 2);
}

// Ending needs send strictly after end: 2001 against 2000 ends, 2000 against 2000 does not. kMax
// against kMin ends, and kMin against kMax does not.
INSTANTIATE_TEST_SUITE_P(Rows, TaskListEndedWhen,
                         ::testing::Values(EndedCase{"Running", 1000, 2000, false},
                                           EndedCase{"SentAtItsEnd", 2000, 2000, false},
                                           EndedCase{"SentAfterItsEnd", 2001, 2000, true},
                                           EndedCase{"ExtremeEnded", kMax, kMin, true},
                                           EndedCase{"ExtremeRunning", kMin, kMax, false}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Merging a repeated schedule id

TEST(TaskListMerge, RepeatedIdKeepsTheFirstEntryWithTheLaterTimesAndItsOwnDetails) {
  auto first = MakeTask(kNotice, 1, 100, 50, 200, "http://old");
  first->ErrorCode = "e1";
  first->Message = "m1";
  first->Data.Attachment = {"a.pdf", "pdf", "http://a"};
  // Same id 1 later in the list, with later start and end, a later send and a different address.
  auto repeat = MakeTask(kNotice, 1, 150, 99, 300, "http://new");
  repeat->ErrorCode = "e2";
  repeat->Message = "m2";
  repeat->Data.Attachment = {"b.pdf", "pdf", "http://b"};
  // Owns nothing, so it shows whether the list kept the repeat once the test's own pointers are
  // gone.
  std::weak_ptr<TTask> repeatAlive = repeat;

  TTaskList list;
  {
    TTasks tasks{first, Running(kLive, 2, "rtmp://b"), repeat};
    // Drops the test's own owner. The vector's copy goes when the block ends.
    repeat.reset();
    list.ReplaceTasks(tasks);
  }

  // The repeat merges into the first entry instead of being listed again. The first entry keeps
  // its position and its object.
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{1, 2}));
  ASSERT_EQ(list.Items().front(), first);
  EXPECT_EQ(first->StartTime, 150);
  EXPECT_EQ(first->EndTime, 300);
  EXPECT_EQ(first->Data.Content, "http://new");
  EXPECT_EQ(first->SendTime, 50);
  EXPECT_EQ(first->ErrorCode, "e1");
  EXPECT_EQ(first->Message, "m1");
  EXPECT_EQ(first->Data.Attachment, (TATTACHMENT{"a.pdf", "pdf", "http://a"}));
  // Expired, so nothing in the list kept the repeated object.
  EXPECT_TRUE(repeatAlive.expired());
}

TEST(TaskListMerge, ReplacingWithItsOwnItemsKeepsThem) {
  TTaskList list;
  list.ReplaceTasks({Running(kLive, 1, "rtmp://a"), Running(kPoint, 2, "http://v")});
  // The list's own items are passed back in. Each id appears once, so order stays 1, 2.
  list.ReplaceTasks(list.Items());
  EXPECT_EQ(Ids(list), (std::vector<std::int32_t>{1, 2}));
}

// The kept task takes the type and the address that the new type shows; other addresses stay.
struct MergeTypeCase {
  std::string name;
  // Raw type values: 0 live, 1 point and 2 notice, as the row names put them, and 5 for none.
  // direct, point and content are the expected address fields after the merge.
  std::int32_t keptType;
  std::int32_t newType;
  QString direct;
  QString point;
  QString content;
};
void PrintTo(const MergeTypeCase& c, std::ostream* os) { *os << c.name; }

class TaskListMergeType : public ::testing::TestWithParam<MergeTypeCase> {};

TEST_P(TaskListMergeType, TakesTheAddressOfTheNewType) {
  const MergeTypeCase& c = GetParam();
  auto kept = MakeTask(c.keptType, 1, 0, 1000, 60000);
  // Aggregate order is point, live, notice, attachment. Suffix 0 marks the kept task's values and
  // suffix 1 the repeat's.
  kept->Data = {"p0", "d0", "c0", {}};
  auto repeat = MakeTask(c.newType, 1, 0, 1000, 60000);
  repeat->Data = {"p1", "d1", "c1", {}};

  TTaskList list;
  list.ReplaceTasks({kept, repeat});

  ASSERT_EQ(list.Count(), 1);
  // The kept task always takes the new type, even one with no address field.
  EXPECT_EQ(kept->TaskType, c.newType);
  EXPECT_EQ(kept->Data.DirectPlayUrl, c.direct);
  EXPECT_EQ(kept->Data.PointPlayUrl, c.point);
  EXPECT_EQ(kept->Data.Content, c.content);
}

// Only the field the new type shows is copied. LiveToPoint takes p1 and keeps d0, PointToUnknown
// copies nothing, and UnknownToPoint takes p1.
INSTANTIATE_TEST_SUITE_P(Rows, TaskListMergeType,
                         ::testing::Values(MergeTypeCase{"LiveToLive", 0, 0, "d1", "p0", "c0"},
                                           MergeTypeCase{"PointToPoint", 1, 1, "d0", "p1", "c0"},
                                           MergeTypeCase{"NoticeToNotice", 2, 2, "d0", "p0", "c1"},
                                           MergeTypeCase{"LiveToPoint", 0, 1, "d0", "p1", "c0"},
                                           MergeTypeCase{"LiveToNotice", 0, 2, "d0", "p0", "c1"},
                                           MergeTypeCase{"NoticeToLive", 2, 0, "d1", "p0", "c0"},
                                           MergeTypeCase{"PointToUnknown", 1, 5, "d0", "p0", "c0"},
                                           MergeTypeCase{"UnknownToPoint", 5, 1, "d0", "p1", "c0"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
