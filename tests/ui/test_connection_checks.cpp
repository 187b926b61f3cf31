// The checks of the server address and port that the login and settings windows share.

#include "support/QtPrinters.h"
#include "ui/uConnectionFields.h"

#include <gtest/gtest.h>

namespace {

// Checks IsIPv4Text and IsPortText with tables, where each case pairs an input string with the
// verdict it should get. Both suites share TextCase. The IPv4 rows fix the edges: each octet runs
// from 0 to 255, there must be exactly four octets with one trailing dot allowed, and spaces,
// signs and names are refused. Ports are accepted from 1 through 65534.
struct TextCase {
  const char* text;
  bool valid;
};

class IPv4TextTest : public ::testing::TestWithParam<TextCase> {};
// The input is streamed into the failure message, so a failing row names itself.
TEST_P(IPv4TextTest, Reads) { EXPECT_EQ(IsIPv4Text(GetParam().text), GetParam().valid) << GetParam().text; }
// One trailing dot passes ("1.2.3.4.") but two do not, and a leading space is not trimmed away
// here.
INSTANTIATE_TEST_SUITE_P(Texts, IPv4TextTest,
                         ::testing::Values(TextCase{"255.255.255.255", true}, TextCase{"127.0.0.1", true},
                                           TextCase{"1.2.3.4.", true}, TextCase{"0.0.0.0", true},
                                           TextCase{"256.1.1.1", false}, TextCase{"1.2.3.4.5", false},
                                           TextCase{"1..3.4", false}, TextCase{"1.2.3", false},
                                           TextCase{"1.2.3.4..", false}, TextCase{"", false},
                                           TextCase{"a.b.c.d", false}, TextCase{"-1.2.3.4", false},
                                           TextCase{" 1.2.3.4", false}, TextCase{"host.example", false}));

class PortTextTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(PortTextTest, Reads) { EXPECT_EQ(IsPortText(GetParam().text), GetParam().valid) << GetParam().text; }
// 65534 is the highest port accepted, and the twenty-digit row checks that a number too large for
// any integer is refused too.
INSTANTIATE_TEST_SUITE_P(Texts, PortTextTest,
                         ::testing::Values(TextCase{"1", true}, TextCase{"9000", true}, TextCase{"65534", true},
                                           TextCase{"0", false}, TextCase{"65535", false}, TextCase{"99999", false},
                                           TextCase{"abc", false}, TextCase{"", false}, TextCase{"-1", false},
                                           TextCase{"99999999999999999999", false}));

}  // namespace
