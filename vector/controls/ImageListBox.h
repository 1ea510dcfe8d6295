#pragma once
// The photo list: one item per picture file, whose picture is decoded by a worker thread of its own, started on
// the item's first paint and handing the picture to the main thread synchronously.
#include <memory>
#include <string>

#include "controls/ListBox.h"
#include "foundation/Bitmap.h"

class TvxImage;
namespace plat::ui {
class HandOverToken;
}

// Frees itself when its work is done. Only its decoded bitmap is touched by the worker; the target is touched
// only in the hand-over, on the main thread, and only while it still exists.
class TvxImageThread {
 public:
  // Main thread. Starts a loader for ATarget at once; the target's size is taken now, for the thumbnail.
  static void Start(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail);

  // Loaders started and not yet ended, in any thread.
  static int Running();
  // Main thread. Cancels every pending hand-over (those loaders deliver nothing) and waits up to ATimeoutMs for the
  // loaders to end; true when none is left. Loaders never wait for the main thread once cancelled.
  static bool CancelAll(int ATimeoutMs);

  ~TvxImageThread();

 struct TTargetLink;

 private:
  TvxImageThread(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail);
  static void* Execute(void* AThread);
  static void Unlink(TTargetLink* ALink);
  void Deliver();

  TTargetLink* FTarget;  // main thread only
  const std::string FFileName;
  const bool FThumbnail;
  const float FWidth;
  const float FHeight;
  std::unique_ptr<TvxBitmap> FBitmap;
  std::shared_ptr<plat::ui::HandOverToken> FToken;
};

// Tag is 1 until its first paint starts the loader, TagString the file, TagObject its picture.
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

// Registers the photo lists and their item by name and category.
void RegisterImageListBoxClasses();
