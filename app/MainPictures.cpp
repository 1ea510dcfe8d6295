// The picture list and the picture on the card. The card shows a copy of the selected picture reduced to the size
// it is shown at, decoded on a thread of its own: a photo decoded on the main thread would stall the window, and
// one drawn at full size would make every repaint of the card slow.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "MainForm.h"
#include "PreviewObjects.h"
#include "bitmaps/Bitmap.h"
#include "classlib/Properties.h"
#include "classlib/StrUtils.h"
#include "controls/ImageListBox.h"
#include "foundation/Canvas.h"
#include "foundation/Geometry.h"
#include "foundation/NumberText.h"
#include "scene/Dialogs.h"
#include "ui/EventLoop.h"
#include "ui/HandOver.h"
#include "visual/Rectangle.h"

// Decodes the latest picture asked for on one thread and hands it to the main thread; a request made before the
// previous one arrived replaces it, so quickly stepping through the list decodes only what is still wanted.
class TPreviewLoader {
 public:
  struct TRequest {
    std::string FileName;
    // Cropped pictures are decoded whole and cut; others are decoded as a thumbnail fitting the shown size.
    bool Cropped = false;
    TvxRect Crop{};
    // The size it is shown at, and whether it is centred at its own size rather than fitted.
    float Width = 0;
    float Height = 0;
    bool Centered = false;
  };
  // Main thread; given nil when the picture could not be read.
  using TDeliver = std::function<void(std::unique_ptr<TvxBitmap>, const TRequest&)>;

  explicit TPreviewLoader(TDeliver ADeliver) : FDeliver(std::move(ADeliver)) {}
  ~TPreviewLoader() {
    Cancel();
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FStop = true;
    }
    FWake.notify_one();
    // A decode under way is finished first; it delivers nothing.
    if (FThread.joinable()) FThread.join();
  }
  TPreviewLoader(const TPreviewLoader&) = delete;
  TPreviewLoader& operator=(const TPreviewLoader&) = delete;

  // Main thread.
  void Load(TRequest ARequest) {
    Cancel();
    FToken = std::make_shared<plat::ui::HandOverToken>();
    FPending = true;
    if (!FThread.joinable()) {
      try {
        FThread = std::thread(&TPreviewLoader::Run, this);
      } catch (const std::system_error&) {
        // No thread to be had: the picture is decoded here rather than never.
        FPending = false;
        FToken.reset();
        FDeliver(Reduce(ARequest), ARequest);
        return;
      }
    }
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FNext = std::move(ARequest);
      FNextToken = FToken;
    }
    FWake.notify_one();
  }
  // Main thread: nothing asked for so far is delivered.
  void Cancel() {
    if (FToken) FToken->Cancel();
    FToken.reset();
    FPending = false;
    const std::lock_guard<std::mutex> guard(FLock);
    FNext.reset();
    FNextToken.reset();
  }
  bool Pending() const { return FPending; }

  // Any thread: the reduced copy, or nil when the picture cannot be read.
  static std::unique_ptr<TvxBitmap> Reduce(const TRequest& R) {
    const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
    if (!codec) return nullptr;
    try {
      auto picture = std::make_unique<TvxBitmap>();
      if (!R.Cropped)
        return codec->LoadThumbnailFromFile(R.FileName, R.Width, R.Height, false, *picture) ? std::move(picture)
                                                                                             : nullptr;
      // The cut is as large as it is shown: at most the card's area, whatever the crop text claims.
      picture->SetSize(std::max(1, SaturatingTrunc<int32_t>(R.Width)), std::max(1, SaturatingTrunc<int32_t>(R.Height)));
      TvxBitmap full;
      // An unreadable picture cuts to nothing: the card shows it empty, as the crop asks.
      if (!codec->LoadFromFile(R.FileName, 0, full)) return picture;
      if (TvxCanvas* canvas = picture->Canvas()) {
        canvas->BeginScene();
        canvas->SetMatrix(IdentityMatrix);
        canvas->DrawBitmap(&full, R.Crop,
                           MakeRect(0, 0, float(picture->Width()), float(picture->Height())), 1, true);
        canvas->EndScene();
      }
      return picture;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

 private:
  void Run() {
    for (;;) {
      TRequest request;
      std::shared_ptr<plat::ui::HandOverToken> token;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FStop || FNext.has_value(); });
        if (FStop) return;
        request = std::move(*FNext);
        token = std::move(FNextToken);
        FNext.reset();
      }
      if (!token || token->Cancelled()) continue;
      std::unique_ptr<TvxBitmap> picture = Reduce(request);
      // Runs only while this is still the request the window waits for: a newer one or the window's end
      // cancels the token on the main thread.
      plat::ui::HandOverToMainThread(token, [this, &picture, &request] {
        FToken.reset();
        FPending = false;
        FDeliver(std::move(picture), request);
      });
    }
  }

  const TDeliver FDeliver;
  std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TRequest> FNext;
  std::shared_ptr<plat::ui::HandOverToken> FNextToken;
  bool FStop = false;
  // Main thread only.
  std::shared_ptr<plat::ui::HandOverToken> FToken;
  bool FPending = false;
  std::thread FThread;
};

// Added files waiting to be listed. They are listed a slice at a time from the idle loop, each slice's items styled
// as they come and laid out once at its end, so that hundreds of pictures never hold the window for more than a
// frame. Items listed before keep their places, so a slice's layout places only its own.
struct TPictureQueue {
  std::vector<std::string> Files;
  size_t Next = 0;
  unsigned Idle = 0;
  // A slice is under way: files added meanwhile (by a handler the list runs) join it.
  bool Listing = false;

  ~TPictureQueue() {
    if (Idle) plat::ui::RemoveIdle(Idle);
  }
  void Finish() {
    if (Idle) plat::ui::RemoveIdle(Idle);
    Idle = 0;
    Files.clear();
    Next = 0;
  }
};

namespace {

// What one slice of the list may take of the main loop, and the files listed between looks at the clock: styling
// an item takes about half a millisecond, and a slice's files are listed and styled a few at a time until its time
// is up, however slow the machine.
constexpr double SliceBudgetMs = 15;
constexpr size_t FilesBetweenLooks = 4;

// The types the 3D codec reads, which are the vector codec's.
std::string PictureTypes() {
  if (const std::unique_ptr<TdxFilter> codec = CreateDefault3DFilter()) return codec->GetFileTypes();
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  return codec ? codec->GetFileTypes() : std::string();
}

// A size read from a header or a crop text: what is no size at all shows as nothing.
float ShownSide(float Side) { return std::isfinite(Side) && Side > 0 ? Side : 0; }

void SetSize(TvxVisualObject& AObject, float AWidth, float AHeight) {
  AObject.SetBounds(AObject.Position().X(), AObject.Position().Y(), AWidth, AHeight);
}

}  // namespace

void TfrmMain::Open1Click(TPersistent*) {
  auto& dialog = Need<TOpenDialog>("OpenDialog1");
  dialog.SetFilter("All Images|" + PictureTypes());
  if (!dialog.Execute()) return;
  AddPictures(dialog.Files());
}

void TfrmMain::clickRectDragOver(TPersistent*, const TvxDragObject& Data, TvxPoint, bool& Accept) {
  Accept = !Data.Files.empty() && IsPictureFile(Utf16ToFileName(Data.Files.front()));
}

void TfrmMain::clickRectDragDrop(TPersistent*, const TvxDragObject& Data, TvxPoint) {
  std::vector<std::string> files;
  files.reserve(Data.Files.size());
  // The names' own bytes, escapes and all: a name that is not UTF-8 must still open.
  for (const std::u16string& file : Data.Files) files.push_back(Utf16ToFileName(file));
  AddPictures(files);
}

void TfrmMain::AddPictures(const std::vector<std::string>& AFiles) {
  Need<TvxImageListBox>("ImageList");
  if (!FPictureQueue) FPictureQueue = std::make_shared<TPictureQueue>();
  TPictureQueue& queue = *FPictureQueue;
  queue.Files.insert(queue.Files.end(), AFiles.begin(), AFiles.end());
  // The first slice at once: a few files are listed before the handler returns.
  if (!queue.Idle && !queue.Listing && ListPictureSlice())
    queue.Idle = plat::ui::InstallIdle([this] { return ListPictureSlice(); });
  // Even when every file was skipped, as a user who added something expects the hint gone.
  Need<TvxVisualObject>("clickRect").SetVisible(false);
  Need<TvxVisualObject>("btnCrop").SetEnabled(true);
}

bool TfrmMain::ListPictureSlice() {
  // The queue outlives a handler that closes the window from within the slice.
  const std::shared_ptr<TPictureQueue> keep = FPictureQueue;
  TPictureQueue& queue = *keep;
  auto* list = Part<TvxImageListBox>("ImageList");
  if (!list || queue.Next >= queue.Files.size()) {
    queue.Idle = 0;
    queue.Finish();
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  const TWeak<TvxImageListBox> alive(list);
  queue.Listing = true;
  const bool wasLocked = list->DisableAlign();
  list->LockRealign();
  do {
    const size_t end = std::min(queue.Files.size(), queue.Next + FilesBetweenLooks);
    const std::vector<std::string> files(queue.Files.begin() + ptrdiff_t(queue.Next),
                                         queue.Files.begin() + ptrdiff_t(end));
    queue.Next = end;
    // The first picture of an empty list is selected and shown at once. Items are styled as they come into view.
    list->AddFiles(files);
  } while (alive && queue.Next < queue.Files.size() &&
           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() < SliceBudgetMs);
  queue.Listing = false;
  if (alive) {
    if (!wasLocked) list->UnlockRealign();
    list->Realign();
  }
  // A handler run from the list may have cleared the queue meanwhile.
  if (alive && queue.Next < queue.Files.size()) return true;
  queue.Idle = 0;
  queue.Finish();
  return false;
}

void TfrmMain::Clear1Click(TPersistent*) {
  // A picture still on its way would cover the card's gradient again, and files still to be listed refill it.
  if (FPreviewLoader) FPreviewLoader->Cancel();
  if (FPictureQueue) FPictureQueue->Finish();
  Need<TvxVisualObject>("clickRect").SetVisible(true);
  Need<TvxVisualObject>("btnCrop").SetEnabled(false);
  auto& preview = Need<TvxRectangle>("Preview");
  preview.Fill().SetStyle(vgBrushGradient);
  preview.UpdateEffects();
  Need<TvxVisualObject>("PreviewRoot").Repaint();
  Need<TvxImageListBox>("ImageList").Clear();
}

// The size and placement are worked out here from the picture's header (or its crop); the card changes all at once
// when the reduced copy arrives (ShowPreviewPicture), so it never shows one picture at another's size.
void TfrmMain::ImageListChange(TPersistent*) {
  auto& list = Need<TvxImageListBox>("ImageList");
  const std::string name = list.GetSelectedFileName();
  if (name.empty()) return;
  if (!FBitmap) FBitmap = std::make_unique<TvxBitmap>(1, 1);
  TPreviewLoader::TRequest request;
  request.FileName = name;
  TvxRect picture{};
  if (const std::string crop = list.Selected()->BindingName(); crop.empty()) {
    const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
    const TvxPoint size = codec ? codec->GetImageSize(name) : TvxPoint{};
    picture = MakeRect(0, 0, ShownSide(size.X), ShownSide(size.Y));
  } else {
    request.Cropped = true;
    request.Crop = StringToRect(crop);
    picture = MakeRect(0, 0, ShownSide(RectWidth(request.Crop)), ShownSide(RectHeight(request.Crop)));
  }
  TvxRect shown = picture;
  request.Centered = FitRect(shown, Need<TvxVisualObject>("PreviewLayout").GetLocalRect()) <= 1;
  if (request.Centered) shown = picture;
  request.Width = RectWidth(shown);
  request.Height = RectHeight(shown);
  // Nothing to decode: the card takes the empty size at once and keeps the picture it had.
  if (request.Width < 1 || request.Height < 1) {
    if (FPreviewLoader) FPreviewLoader->Cancel();
    ShowPreviewPicture(nullptr, request.Width, request.Height, request.Centered);
    return;
  }
  // The loader lives no longer than the window: its destructor joins the thread before the window's parts go.
  if (!FPreviewLoader)
    FPreviewLoader = std::make_shared<TPreviewLoader>(
        [this](std::unique_ptr<TvxBitmap> APicture, const TPreviewLoader::TRequest& ARequest) {
          ShowPreviewPicture(std::move(APicture), ARequest.Width, ARequest.Height, ARequest.Centered);
        });
  FPreviewLoader->Load(std::move(request));
}

void TfrmMain::ShowPreviewPicture(std::unique_ptr<TvxBitmap> APicture, float AWidth, float AHeight, bool ACentered) {
  auto& preview = Need<TvxRectangle>("Preview");
  TvxGlowRect& glow = NeedGlowRect();
  // The card takes the size of the pixels it shows, which the header's size rounds or truncates to.
  if (APicture) {
    AWidth = float(APicture->Width());
    AHeight = float(APicture->Height());
  }
  preview.SetAlign(ACentered ? vaCenter : vaFit);
  glow.SetAlign(ACentered ? vaCenter : vaFit);
  // Both sides at once: a fitted card given its new width beside the old height would be fitted at that mixed
  // shape, and its new height would then change nothing.
  SetSize(preview, AWidth, AHeight);
  // A picture that could not be read leaves the last one shown.
  if (APicture) FBitmap = std::move(APicture);
  if (!FBitmap) FBitmap = std::make_unique<TvxBitmap>(1, 1);
  Need<TvxVisualObject>("clickRect").SetVisible(false);
  SetSize(glow, std::max(0.0f, AWidth - 2), std::max(0.0f, AHeight - 2));
  glow.Fill().SetStyle(vgBrushBitmap);
  glow.Fill().Bitmap().SetBitmap(*FBitmap);
  glow.Fill().Bitmap().SetWrapMode(vgWrapTileStretch);
  preview.Fill().SetStyle(vgBrushBitmap);
  preview.Fill().Bitmap().SetBitmap(*FBitmap);
  preview.Fill().Bitmap().SetWrapMode(vgWrapTileOriginal);
  preview.Repaint();
  preview.UpdateEffects();
  Need<TvxVisualObject>("PreviewRoot").Repaint();
}

bool TfrmMain::PicturesPending() const {
  return (FPreviewLoader && FPreviewLoader->Pending()) || (FPictureQueue && FPictureQueue->Idle);
}

bool TfrmMain::WaitForPictures(int ATimeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (PicturesPending() && std::chrono::steady_clock::now() < until)
    if (!plat::ui::IterateMainLoop(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !PicturesPending();
}
