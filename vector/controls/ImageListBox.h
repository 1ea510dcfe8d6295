#pragma once
// The photo list: one item per picture file, whose picture is decoded by a load started on the item's first
// paint. Loads run on a small pool of loader threads, so memory follows the pool and not how many items a paint
// meets; each hands its picture to the main thread synchronously.
#include <memory>
#include <string>
#include <vector>

#include "controls/ListBox.h"
#include "foundation/Bitmap.h"

class TvxImage;
namespace plat::ui {
class HandOverToken;
}

// One load; freed when its work is done. Only its decoded bitmap is touched by the loader; the target is touched
// only in the hand-over, on the main thread, and only while it still exists.
class TvxImageThread {
 public:
  // Main thread. Queues a load for ATarget, taken by a loader thread as one comes free; the target's size is
  // taken now, for the thumbnail. False when no loader thread can be had: nothing was queued.
  static bool Start(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail);

  // Loads queued or running and not yet ended, in any thread.
  static int Running();
  // Main thread. Drops the queued loads and cancels every pending hand-over (those loads deliver nothing), then
  // waits up to ATimeoutMs for the running ones to end; true when none is left. Loaders never wait for the main
  // thread once cancelled.
  static bool CancelAll(int ATimeoutMs);
  // Main thread. Loader threads at most, about the core count unless set; loads beyond them wait in the queue.
  // With 0 no load starts; loads already queued still run.
  static int PoolSize();
  static void SetPoolSize(int Value);

  ~TvxImageThread();

 struct TTargetLink;

 private:
  TvxImageThread(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail);
  // A loader thread: runs queued loads until none is left.
  static void* LoaderMain(void* AUnused);
  static void Unlink(TTargetLink* ALink);
  // On a loader thread: decodes, hands over, and frees the load.
  void Execute();
  void Deliver();

  TTargetLink* FTarget;  // main thread only
  const std::string FFileName;
  const bool FThumbnail;
  const float FWidth;
  const float FHeight;
  std::unique_ptr<TvxBitmap> FBitmap;
  std::shared_ptr<plat::ui::HandOverToken> FToken;
};

// Tag is 1 until a paint has started its load, TagString the file, TagObject its picture.
class TvxImageListBoxItem : public TvxListBoxItem {
  DECLARE_CLASS(TvxImageListBoxItem, TvxListBoxItem)

 public:
  explicit TvxImageListBoxItem(TComponent* AOwner);

 protected:
  ~TvxImageListBoxItem() override = default;
  // Shows the "textborder" part only with ShowFileName, and the file's name in the "text" part.
  void ApplyStyle() override;
};

class TvxImageListBox : public TvxListBox {
  DECLARE_CLASS(TvxImageListBox, TvxListBox)
  static void DescribeClass(TClassBuilder<TvxImageListBox>& c);

 public:
  explicit TvxImageListBox(TComponent* AOwner);

  bool UseThumbnails() const { return FUseThumbnails; }
  void SetUseThumbnails(bool Value) { FUseThumbnails = Value; }
  bool ShowFileName() const { return FShowFileName; }
  // Items already listed follow at their next style application.
  void SetShowFileName(bool Value) { FShowFileName = Value; }

  // Adds a regular file whose lower-cased extension is exactly one of the codec's types; the first item is selected.
  void AddFile(const std::string& AFileName);
  // AddFile for each, in order, laid out once at the end; the first item is selected once all are listed.
  void AddFiles(const std::vector<std::string>& AFileNames);
  // Adds the folder's picture files, not its sub-folders, and selects the first item.
  void AddFolder(const std::string& AFolder);
  // Adds an item showing ABitmap at once, without a loader: fitted into a square of the list's Height when
  // UseThumbnails, else copied whole.
  void AddBitmap(const std::string& AFileName, TvxBitmap& ABitmap);
  // Empty when nothing is selected.
  std::string GetSelectedFileName() const;
  TvxImage* GetSelectedImage() const;
  TvxImage* GetImage(int Index) const;
  // Every item takes the new height at once, with one realign at the end.
  void SetItemHeight(float Value) override;
  // No waiting item starts its loader afterwards; loaders already running deliver nothing.
  void Clear() override;
  // Drags the selected item's picture; nothing without a selection.
  void BeginAutoDrag() override;

 protected:
  ~TvxImageListBox() override = default;

 private:
  // A new item for AFileName with its picture set up, last in the list.
  TvxImageListBoxItem* NewItem(const std::string& AFileName);
  // A waiting item for a picture file, unselected; false for anything else.
  bool AddPictureItem(const std::string& AFileName);
  void ItemAdded();
  // The style decides the room the items are laid out in: a list listing many before its first paint takes its
  // style first, rather than lay every item out again when the style comes.
  void StyleBeforeListing();
  void ItemPaint(TPersistent* Sender, TvxCanvas* Canvas, const TvxRect& ARect);
  bool FUseThumbnails = true;
  bool FShowFileName = false;
};

// Items side by side, each ItemWidth wide and as high as the list.
class TvxHorzImageListBox : public TvxImageListBox {
  DECLARE_CLASS(TvxHorzImageListBox, TvxImageListBox)
  static void DescribeClass(TClassBuilder<TvxHorzImageListBox>& c);

 public:
  explicit TvxHorzImageListBox(TComponent* AOwner);

 protected:
  ~TvxHorzImageListBox() override = default;
};

class TvxHudImageListBox : public TvxImageListBox {
  DECLARE_CLASS(TvxHudImageListBox, TvxImageListBox)

 public:
  explicit TvxHudImageListBox(TComponent* AOwner);

 protected:
  ~TvxHudImageListBox() override = default;
};

class TvxHudHorzImageListBox : public TvxHorzImageListBox {
  DECLARE_CLASS(TvxHudHorzImageListBox, TvxHorzImageListBox)

 public:
  explicit TvxHudHorzImageListBox(TComponent* AOwner);

 protected:
  ~TvxHudHorzImageListBox() override = default;
};

// A regular file whose lower-cased extension, dot included, is exactly one of the default codec's "*.ext" types:
// what the photo list takes.
bool IsPictureFile(const std::string& AFileName);
