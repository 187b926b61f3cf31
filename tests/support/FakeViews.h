/*
 * Fakes for the interfaces in uMediaViews.h. Each fake keeps what it is told in public fields and
 * appends call names to string lists, so a test can check both values and call order. Query
 * methods return fields that a test sets directly, such as PosMs, Created and Visible. The fakes
 * share no state with each other.
 */
#pragma once
// Views that record what the frames ask of them and let a test raise their events.

#include "frames/uMediaViews.h"
#include "support/FakeDebugLog.h"

#include <QStringList>

class TFakeVisual : public IVisual {
 public:
  explicit TFakeVisual(bool visible = true) : Visible(visible) {}
  void SetVisible(bool visible) override { Visible = visible; }
  bool IsVisible() const override { return Visible; }
  bool Visible;
};

class TFakeVideoView final : public IVideoView {
 public:
  void SetVisible(bool visible) override { Visible = visible; }
  bool IsVisible() const override { return Visible; }
  // Only PlayMedia and Stop change Playing. Pause and Resume are just recorded, so IsPlaying stays
  // true after a Pause.
  void PlayMedia(const QString& address) override {
    Calls << "PlayMedia " + address;
    Playing = true;
  }
  void Pause() override { Calls << QStringLiteral("Pause"); }
  void Resume() override { Calls << QStringLiteral("Resume"); }
  void Stop() override {
    Calls << QStringLiteral("Stop");
    Playing = false;
  }
  bool IsPlaying() const override { return Playing; }
  void SetAudioMute(bool mute) override { Muted = mute; }
  // The length is always 0, and the position is whatever the test puts in PosMs.
  std::int64_t GetVideoLenInMs() const override { return 0; }
  std::int64_t GetVideoPosInMs() const override { return PosMs; }

  bool Visible = true;
  bool Playing = false;
  std::int64_t PosMs = 0;
  // An empty optional means SetAudioMute was never called, which a test can tell apart from an
  // explicit false.
  std::optional<bool> Muted;
  QStringList Calls;
};

class TFakePlayList final : public IPlayList {
 public:
  void Clear() override { Items.clear(); }
  void Add(const QString& address) override { Items << address; }
  int Count() const override { return static_cast<int>(Items.size()); }
  void SetPlaybackMode(TPlaybackMode mode) override { Mode = mode; }
  // QStringList::value returns an empty string for an index out of range, so a bad index records
  // "" in Played instead of crashing.
  void PlayItem(int index) override { Played << Items.value(index); }

  QStringList Items;
  std::optional<TPlaybackMode> Mode;
  QStringList Played;
};

class TFakeWebView final : public IWebView {
 public:
  // What Loaded shows for a release.
  static inline const QString kReleased = QStringLiteral("(released)");

  void SetVisible(bool visible) override { Visible = visible; }
  bool IsVisible() const override { return Visible; }
  void LoadUrl(const QString& url) override { Loaded << url; }
  // Releases go into the same list as loads, so the order of loads and releases can be checked.
  void Release() override { Loaded << kReleased; }
  void RunScript(const QString& script) override { Scripts << script; }
  void SetFrameLoadScript(const QString& script) override { FrameLoadScript = script; }
  void SetBackgroundBlack() override { Black = true; }
  bool BrowserCreated() const override { return Created; }

  bool Visible = true;
  // A test sets this to false to make BrowserCreated report that no browser exists.
  bool Created = true;
  bool Black = false;
  QStringList Loaded;
  QStringList Scripts;
  QString FrameLoadScript;
};

// The on-demand player's bottom bar.
class TFakePlayerBar final : public IPlayerBar {
 public:
  void SetNowTime(const QString& text) override { NowTime = text; }
  void SetDuration(const QString& text) override { Duration = text; }
  void SetProgressMax(std::int32_t max) override { Max = max; }
  void SetProgressValue(std::int32_t value) override { Value = value; }
  QString NowTime, Duration;
  // Both start at -1, so a test can tell a call that set 0 from no call at all.
  std::int32_t Max = -1, Value = -1;
};
