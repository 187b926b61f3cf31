#pragma once
// A libVLC play list that plays through one session's player, so the session's events report
// on its items too.

#include "frames/uMediaViews.h"
#include "platform/uLogSink.h"

#include <vlc/vlc.h>

class TVlcSession;

class TVlcMediaList final : public IPlayList {
 public:
  TVlcMediaList(TVlcSession& session, ILogSink& log);
  ~TVlcMediaList() override;
  TVlcMediaList(const TVlcMediaList&) = delete;
  TVlcMediaList& operator=(const TVlcMediaList&) = delete;

  void Clear() override;
  void Add(const QString& address) override;
  int Count() const override;
  void SetPlaybackMode(TPlaybackMode mode) override;
  void PlayItem(int index) override;

  // The session is going: stop using its player for good.
  void Unbind();

 private:
  bool EnsureList();
  void Release();

  TVlcSession* FSession;
  ILogSink& FLog;
  libvlc_media_list_t* FList = nullptr;
  libvlc_media_list_player_t* FListPlayer = nullptr;
};
