// The frame buffers between libVLC's video thread and the surface, driven through libVLC's own
// callbacks without libVLC, and where the surface puts a picture.

#include "frames/TVideoFrames.h"
#include "frames/TVideoSurface.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QTest>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

struct TFitCase {
  const char* Name;
  QSizeF Shape;
  QSize Target;
  QSize Expected;
};

void PrintTo(const TFitCase& c, std::ostream* os) { *os << c.Name; }

class FittedSize : public ::testing::TestWithParam<TFitCase> {};

TEST_P(FittedSize, FillsOneSideOfTheTargetKeepingTheShape) {
  EXPECT_EQ(TVideoFrames::FittedSize(GetParam().Shape, GetParam().Target), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Frames, FittedSize,
                         ::testing::Values(TFitCase{"Same", {1920, 1080}, {1920, 1080}, {1920, 1080}},
                                           TFitCase{"Upscaled", {1280, 720}, {1920, 1080}, {1920, 1080}},
                                           TFitCase{"PalWidePixels", {768, 576}, {1920, 1080}, {1440, 1080}},
                                           TFitCase{"Downscaled", {1920, 1080}, {1024, 768}, {1024, 576}},
                                           TFitCase{"Portrait", {1080, 1920}, {1920, 1080}, {608, 1080}},
                                           TFitCase{"NoTarget", {853.3, 480}, {0, 0}, {853, 480}},
                                           TFitCase{"NoShape", {0, 0}, {1920, 1080}, {}},
                                           TFitCase{"Sliver", {4000, 1}, {1920, 1080}, {1920, 1}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Frames set up as libVLC does when its output starts: RV32 at the fitted size.
class Frames : public ::testing::Test {
 protected:
  void StartOutput(QSize target, unsigned width = 320, unsigned height = 240) {
    F.SetTargetSize(target);
    void* opaque = &F;
    char chroma[5] = "I420";
    unsigned pitches[4] = {};
    unsigned lines[4] = {};
    ASSERT_EQ(TVideoFrames::Setup(&opaque, chroma, &width, &height, pitches, lines), 1u);
    EXPECT_EQ(std::string(chroma, 4), "RV32");
    Width = width;
    Height = height;
    Pitch = pitches[0];
    EXPECT_GE(Pitch, Width * 4);
    EXPECT_EQ(lines[0], Height);
  }
  // One picture as libVLC writes it: every pixel the value; returns the buffer written.
  uchar* Picture(quint32 value) {
    void* planes[4] = {};
    void* id = TVideoFrames::Lock(&F, planes);
    auto* buffer = static_cast<uchar*>(planes[0]);
    for (unsigned y = 0; y < Height; ++y)
      for (unsigned x = 0; x < Width; ++x) std::memcpy(buffer + y * Pitch + x * 4, &value, 4);
    TVideoFrames::Display(&F, id);
    return buffer;
  }

  TVideoFrames F;
  unsigned Width = 0, Height = 0, Pitch = 0;
};

TEST_F(Frames, TheLatestPictureIsShownWithoutACopyAndNeverWrittenWhileHeld) {
  int raised = 0;
  F.OnFrame = [&] { ++raised; };
  ASSERT_NO_FATAL_FAILURE(StartOutput({640, 360}));
  EXPECT_EQ(QSize(Width, Height), QSize(480, 360)) << "the 4:3 picture fits the 16:9 target";
  EXPECT_TRUE(F.Latest().isNull()) << "nothing decoded yet";
  EXPECT_TRUE(F.LatestSize().isEmpty());

  const uchar* first = Picture(0xff102030);
  EXPECT_EQ(raised, 1);
  const QImage held = F.Latest();
  ASSERT_EQ(held.size(), QSize(480, 360));
  EXPECT_EQ(held.constBits(), first) << "the buffer itself, not a copy";
  EXPECT_EQ(F.LatestSize(), held.size());
  EXPECT_EQ(held.pixel(479, 359), 0xff102030);

  // libVLC goes on while the picture is drawn: it must write elsewhere, and the next latest
  // picture must be a buffer of its own too.
  std::set<const uchar*> written;
  for (quint32 i = 0; i < 10; ++i) {
    const uchar* buffer = Picture(0xff000000 | i);
    EXPECT_NE(buffer, first);
    written.insert(buffer);
  }
  EXPECT_EQ(written.size(), 2u) << "the other two buffers in turn";
  EXPECT_EQ(held.pixel(0, 0), 0xff102030) << "the held picture was overwritten";
  EXPECT_EQ(F.Latest().pixel(0, 0), 0xff000009);
}

TEST_F(Frames, AHeldPictureOutlivesANewOutputAndTheEnd) {
  ASSERT_NO_FATAL_FAILURE(StartOutput({320, 240}));
  Picture(0xff445566);
  const QImage held = F.Latest();

  ASSERT_NO_FATAL_FAILURE(StartOutput({1920, 1080}, 1920, 1088));
  EXPECT_EQ(QSize(Width, Height), QSize(1906, 1080)) << "without a known shape the decoded one counts";
  EXPECT_TRUE(F.Latest().isNull()) << "the new output has shown nothing yet";
  Picture(0xff000000);
  int raised = 0;
  F.OnFrame = [&] { ++raised; };
  TVideoFrames::Cleanup(&F);
  EXPECT_EQ(raised, 1) << "the surface repaints black";
  EXPECT_TRUE(F.Latest().isNull());
  EXPECT_TRUE(F.LatestSize().isEmpty());
  // Read after both outputs let go of their buffers (the sanitizers see a freed one).
  EXPECT_EQ(held.pixel(319, 239), 0xff445566);
}

TEST_F(Frames, TheShapeOfThePictureDecidesItsSize) {
  // A picture decoded 1088 lines tall whose tracks say 1920x1080: scaled to the visible shape.
  F.SourceShape = [] { return QSizeF(1920, 1080); };
  ASSERT_NO_FATAL_FAILURE(StartOutput({1280, 720}, 1920, 1088));
  EXPECT_EQ(QSize(Width, Height), QSize(1280, 720));
}

TEST_F(Frames, APaintOnTheImageNeverReachesTheBuffer) {
  ASSERT_NO_FATAL_FAILURE(StartOutput({320, 240}));
  const uchar* buffer = Picture(0xff000000);
  QImage image = F.Latest();
  image.setPixel(0, 0, 0xffffffff);
  EXPECT_NE(image.constBits(), buffer);
  EXPECT_EQ(F.Latest().pixel(0, 0), 0xff000000);
}

// A surface that records what it was asked to repaint.
class TRecordingSurface final : public TVideoSurface {
 public:
  std::vector<QRegion> Painted;

 protected:
  void paintEvent(QPaintEvent* event) override {
    Painted.push_back(event->region());
    TVideoSurface::paintEvent(event);
  }
};

// A 640x360 surface on screen, showing the fixture's frames.
void Show(TRecordingSurface& surface, TVideoFrames& frames) {
  surface.resize(640, 360);
  surface.ShowFrames(frames);
  surface.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
}

TEST_F(Frames, ASurfaceRepaintsOnlyThePictureOncePerBurstOfFrames) {
  TRecordingSurface surface;
  ASSERT_NO_FATAL_FAILURE(Show(surface, F));
  ASSERT_NO_FATAL_FAILURE(StartOutput(surface.DeviceSize()));
  const QRect picture(80, 0, 480, 360);

  Picture(0xff808080);
  QTest::qWait(50);
  ASSERT_FALSE(surface.Painted.empty());
  EXPECT_EQ(surface.Painted.back(), QRegion(surface.rect())) << "the first picture paints the bars too";
  EXPECT_EQ(surface.grab().toImage().pixel(79, 180), 0xff000000);
  EXPECT_EQ(surface.grab().toImage().pixel(80, 180), 0xff808080);

  // A burst from libVLC's thread, faster than the GUI thread paints: one repaint, of the picture.
  surface.Painted.clear();
  std::thread([&] {
    for (quint32 i = 0; i < 50; ++i) Picture(0xff000000 | i);
  }).join();
  QTest::qWait(50);
  ASSERT_EQ(surface.Painted.size(), 1u);
  EXPECT_EQ(surface.Painted.front(), QRegion(picture));
}

// A transport stream's tracks are known only after libVLC's output started: its buffer then
// held the 240-line picture stretched to 258 lines, and the surface must still show it 4:3.
TEST_F(Frames, ASurfaceShowsAPictureInItsOwnShapeWhenLibVlcLearnedItLate) {
  TRecordingSurface surface;
  ASSERT_NO_FATAL_FAILURE(Show(surface, F));
  bool known = false;
  F.SourceShape = [&] { return known ? QSizeF(320, 240) : QSizeF(); };
  ASSERT_NO_FATAL_FAILURE(StartOutput(surface.DeviceSize(), 320, 258));
  known = true;

  Picture(0xff808080);
  QTest::qWait(50);
  const QImage shown = surface.grab().toImage();
  EXPECT_EQ(shown.pixel(79, 180), 0xff000000);
  EXPECT_EQ(shown.pixel(80, 180), 0xff808080);
  EXPECT_EQ(shown.pixel(559, 180), 0xff808080);
  EXPECT_EQ(shown.pixel(560, 180), 0xff000000);
}

struct TPlaceCase {
  const char* Name;
  QSize Picture;
  QSize Surface;
  QRect Expected;
};

void PrintTo(const TPlaceCase& c, std::ostream* os) { *os << c.Name; }

class PictureRect : public ::testing::TestWithParam<TPlaceCase> {};

TEST_P(PictureRect, CentresAtWholePixelsOneToOneWhenItFits) {
  EXPECT_EQ(TVideoSurface::PictureRect(GetParam().Picture, GetParam().Surface), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Surface, PictureRect,
    ::testing::Values(TPlaceCase{"Whole", {1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}},
                      TPlaceCase{"BarsBeside", {1440, 1080}, {1920, 1080}, {240, 0, 1440, 1080}},
                      TPlaceCase{"OddBars", {1919, 1079}, {1920, 1080}, {0, 0, 1919, 1079}},
                      TPlaceCase{"SmallerNotEnlarged", {320, 240}, {1920, 1080}, {800, 420, 320, 240}},
                      TPlaceCase{"LargerScaledDown", {1920, 1080}, {1280, 1024}, {0, 152, 1280, 720}},
                      TPlaceCase{"NoPicture", {}, {1920, 1080}, {}}, TPlaceCase{"NoSurface", {1920, 1080}, {}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
