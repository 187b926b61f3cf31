#pragma once
// The deck of content: the idle picture and the four frames, each on a panel of its own that
// fills the deck. It carries out what the main window's decisions ask of the frames, so the
// terminal and vireo-preview present content through the same code.

#include "frames/FrameWidgets.h"
#include "frames/uFrameContext.h"
#include "frames/uWebSDK.h"
#include "ui/uMainFormLogic.h"

#include <QJsonObject>
#include <QPixmap>
#include <QWidget>

class TFrameDeck final : public QWidget, public IMainFrames {
 public:
  // docPath: the folder for notice attachments, made if missing; empty for none.
  TFrameDeck(TFrameContext context, const TWebSDK& webSdk, const QString& docPath, QWidget* parent = nullptr);
  // The players stop while everything they report to still exists.
  ~TFrameDeck() override;

  void SetIdlePicture(const QPixmap& picture);
  QWidget* Panel(TPanelId panel) const;
  // Shows or hides one panel; a shown one goes on top of the others.
  void SetPanelVisible(TPanelId panel, bool visible);
  // The one panel shown, as a stack would: the others are hidden.
  void ShowOnly(TPanelId panel);
  // The panel on top among those shown, or None.
  TPanelId ShownPanel() const;

  TFrameDirectPlayerWidget& Live() const { return *FLive; }
  TFramePointPlayerWidget& Point() const { return *FPoint; }
  TFramePointPlayPageWidget& List() const { return *FList; }
  TFrameNotifyPageWidget& Notice() const { return *FNotice; }

  // For the IT staff's status query: both video players and the four web views.
  QJsonObject Status() const;

  // IMainFrames
  void LiveToDo(const TServerMsg& msg) override;
  void LiveStop() override;
  void LiveSetMuted(bool muted) override;
  bool LiveActive() const override;
  void SetLiveActive(bool active) override;
  void PointPlayTask(const TServerMsg& msg) override;
  void PointPause() override;
  void PointStop() override;
  void PointResume() override;
  void ListLoad() override;
  void ListLeave() override;
  void NoticeShow(const TServerMsg& msg) override;
  void NoticePreload(const TServerMsg& msg) override;
  void NoticeCancelPreload() override;
  void NoticeResume() override {}
  void NoticeLeave() override;

 protected:
  // Every panel and frame fills the deck; notice addresses get its size.
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* FPnlMainImg;
  QWidget* FImgMain;
  QWidget* FPnlDirectPlayer;
  QWidget* FPnlPointPlayer;
  QWidget* FPnlPointPlayPage;
  QWidget* FPnlNotifyPage;
  TFrameDirectPlayerWidget* FLive;
  TFramePointPlayerWidget* FPoint;
  TFramePointPlayPageWidget* FList;
  TFrameNotifyPageWidget* FNotice;
};
