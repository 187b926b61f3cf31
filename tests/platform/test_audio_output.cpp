// Whether the machine has somewhere to send sound, from the places a player would use.

#include "platform/uAudioOutput.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Each case sets up the card list, an ALSA configuration file, the session socket and the server
// environment text inside a temporary directory, then states whether HasAudioOutput should find an
// output.
struct TAudioCase {
  const char* Name;
  const char* Cards;   // the card list's text; nullptr: no such file
  bool Config;         // an ALSA configuration file exists
  bool Socket;         // the session's sound server socket exists
  const char* Server;  // the sound server named in the environment
  bool Expected;
};

// gtest finds this overload by argument lookup and prints a failing case by its Name instead of
// its raw bytes.
void PrintTo(const TAudioCase& c, std::ostream* os) { *os << c.Name; }

class AudioOutput : public ::testing::TestWithParam<TAudioCase> {};

TEST_P(AudioOutput, IsFoundWhereAPlayerWouldSendSound) {
  const TAudioCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The QFile closes when the lambda returns, so the text is on disk before HasAudioOutput looks.
  const auto write = [&](const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  };
  // Every path lies inside the temporary directory, so the real machine's sound setup cannot
  // change the outcome; the second configuration path is under "none", which is never created.
  TAudioPlaces places{dir.filePath("cards"),
                      {dir.filePath("asound.conf"), dir.filePath("none/.asoundrc")},
                      dir.filePath("native"),
                      QString::fromUtf8(c.Server)};
  if (c.Cards) write("cards", c.Cards);
  if (c.Config) write("asound.conf", "pcm.!default { type pulse }\n");
  // An empty regular file is enough here; the case expects its mere presence to count, so no real
  // socket is needed.
  if (c.Socket) write("native", "");

  EXPECT_EQ(HasAudioOutput(places), c.Expected);
}

// kNoCards is read as no output, like a missing or empty list, while the single card entry in
// kHdmi is enough on its own.
constexpr const char* kNoCards = "--- no soundcards ---\n";
constexpr const char* kHdmi =
    " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
    "                      HDA Intel PCH at 0xf7f10000 irq 31\n";

// A configuration file, a socket or a named server each turns a list with no cards into true. The
// last case has no card list at all, so the environment alone is enough. The lambda makes each
// case's Name its test name.
INSTANTIATE_TEST_SUITE_P(Places, AudioOutput,
                         ::testing::Values(TAudioCase{"NothingAtAll", nullptr, false, false, "", false},
                                           TAudioCase{"KernelSaysNoCards", kNoCards, false, false, "", false},
                                           TAudioCase{"EmptyCardList", "", false, false, "", false},
                                           TAudioCase{"HdmiCard", kHdmi, false, false, "", true},
                                           TAudioCase{"OwnAlsaConfiguration", kNoCards, true, false, "", true},
                                           TAudioCase{"SessionSoundServer", kNoCards, false, true, "", true},
                                           TAudioCase{"SoundServerInEnvironment", nullptr, false, false, "tcp:10.0.0.5",
                                                      true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
