/*
 * Keeps a libVLC media list and its list player, made on first use from the bound session's
 * instance, and plays the list's items through the session's own player. Construction registers
 * the list with the session so the session can call Unbind before its player goes. After that,
 * EnsureList fails and every operation does nothing.
 */
#include "frames/TVlcMediaList.h"

#include "frames/TVlcSession.h"

TVlcMediaList::TVlcMediaList(TVlcSession& session, ILogSink& log) : FSession(&session), FLog(log) {
  FSession->Bind(*this);
}

TVlcMediaList::~TVlcMediaList() {
  if (FSession != nullptr) FSession->Unbind(*this);
  Release();
}

void TVlcMediaList::Unbind() {
  Release();
  FSession = nullptr;
}

// Both objects are set or both are null: if either cannot be made, Release frees the other. This
// fails while the session's libVLC is unusable or after Unbind.
bool TVlcMediaList::EnsureList() {
  if (FList != nullptr) return true;
  if (FSession == nullptr) return false;
  libvlc_instance_t* instance = FSession->Instance();
  if (instance == nullptr) return false;
  FList = libvlc_media_list_new(instance);
  FListPlayer = FList != nullptr ? libvlc_media_list_player_new(instance) : nullptr;
  if (FListPlayer == nullptr) {
    Release();
    FLog.LogError(QStringLiteral("libVLC could not create a play list"));
    return false;
  }
  libvlc_media_list_player_set_media_list(FListPlayer, FList);
  return true;
}

void TVlcMediaList::Release() {
  if (FListPlayer != nullptr) {
    // The list player is stopped and freed before the list it plays.
    libvlc_media_list_player_stop(FListPlayer);
    libvlc_media_list_player_release(FListPlayer);
    FListPlayer = nullptr;
  }
  if (FList != nullptr) {
    libvlc_media_list_release(FList);
    FList = nullptr;
  }
}

void TVlcMediaList::Clear() {
  if (!EnsureList()) return;
  libvlc_media_list_lock(FList);
  // Removes from the last index down so the indices still to remove do not shift; an empty list
  // skips the loop.
  for (int i = libvlc_media_list_count(FList) - 1; i >= 0; --i) libvlc_media_list_remove_index(FList, i);
  libvlc_media_list_unlock(FList);
}

void TVlcMediaList::Add(const QString& address) {
  if (!EnsureList()) return;
  libvlc_media_t* media = TVlcSession::NewMedia(FSession->Instance(), address);
  if (media == nullptr) {
    FLog.LogError(QStringLiteral("libVLC cannot open the address %1").arg(address));
    return;
  }
  // Items play from start to end, so none of the live stream caching applies.
  for (const QString& option : TVlcSession::DeinterlaceOptions())
    libvlc_media_add_option(media, option.toUtf8().constData());
  libvlc_media_list_lock(FList);
  libvlc_media_list_add_media(FList, media);
  libvlc_media_list_unlock(FList);
  // Drops this function's own reference once the list has taken the media.
  libvlc_media_release(media);
}

int TVlcMediaList::Count() const {
  // Before the list is first made this reports 0 without creating it.
  if (FList == nullptr) return 0;
  libvlc_media_list_lock(FList);
  const int count = libvlc_media_list_count(FList);
  libvlc_media_list_unlock(FList);
  return count;
}

void TVlcMediaList::SetPlaybackMode(TPlaybackMode mode) {
  if (!EnsureList()) return;
  libvlc_media_list_player_set_playback_mode(
      FListPlayer, mode == TPlaybackMode::Loop ? libvlc_playback_mode_loop : libvlc_playback_mode_default);
}

void TVlcMediaList::PlayItem(int index) {
  if (!EnsureList()) return;
  // Playing through the session's player makes the session's events report on the items. PlayOther
  // lets the current media go without an end event.
  libvlc_media_list_player_set_media_player(FListPlayer, FSession->Player());
  const bool played =
      FSession->PlayOther([&] { return libvlc_media_list_player_play_item_at_index(FListPlayer, index) == 0; });
  // A nonzero result, such as for an index past the end, is only a hint.
  if (!played) FLog.LogHint(QStringLiteral("The play list has no item %1 to play").arg(index));
}
