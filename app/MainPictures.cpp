// The picture list and the picture on the card. The card shows a copy of the selected picture reduced to the size
// it is shown at, decoded on a thread of its own: a photo decoded on the main thread would stall the window, and
// one drawn at full size would make every repaint of the card slow.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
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
#include "vglayer/ObjectLayer.h"
#include "visual/Rectangle.h"

// Decodes pictures asked for ahead of their use on a thread of its own and keeps them until taken: the detail an
// export needs, the next picture of a batch while this one renders. It keeps few (the oldest go first), so what
// waits costs a picture or two.
class TPictureDecoder {
 public:
  TPictureDecoder() = default;
  ~TPictureDecoder() {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      FStop = true;
      FQueue.clear();
    }
    FChanged.notify_all();
    // A decode under way is finished first.
    if (FThread.joinable()) FThread.join();
  }
  TPictureDecoder(const TPictureDecoder&) = delete;
  TPictureDecoder& operator=(const TPictureDecoder&) = delete;

  // The reduced copy, or nil when the picture cannot be read. Any thread.
  static std::unique_ptr<TvxBitmap> Decode(const TPictureRequest& R) {
    std::unique_ptr<TvxBitmap> picture = DecodeWhole(R);
    if (!picture || !(R.Keep.X < 1 || R.Keep.Y < 1)) return picture;
    picture->CutTo(SaturatingRound<int32_t>(float(picture->Width()) * R.Keep.X),
                   SaturatingRound<int32_t>(float(picture->Height()) * R.Keep.Y));
    return picture;
  }

  static std::unique_ptr<TvxBitmap> DecodeWhole(const TPictureRequest& R) {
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
        // The card's cut is drawn quickly; an export's is scaled with care, since its detail is what it is for.
        canvas->DrawBitmap(&full, R.Crop, MakeRect(0, 0, float(picture->Width()), float(picture->Height())), 1,
                           !R.Detail);
        canvas->EndScene();
      }
      return picture;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }

  // Any thread: decodes R on the thread unless it is decoded, asked for or being decoded already.
  void Want(const TPictureRequest& R) {
    {
      const std::lock_guard<std::mutex> guard(FLock);
      if (Coming(R)) return;
      // What was asked for long ago is no longer wanted.
      if (FQueue.size() >= MostQueued) FQueue.pop_front();
      FQueue.push_back(R);
      StartThread();
    }
    FChanged.notify_all();
  }

  // Drops what was decoded ahead and the requests not begun: a batch stopped or changed leaves pictures nobody
  // takes.
  void Forget() {
    const std::lock_guard<std::mutex> guard(FLock);
    FQueue.clear();
    FDone.clear();
    ++FForgotten;
  }

  // Any thread: the picture decoded for R (a detail also one a little larger or smaller), waiting while it is
  // being decoded; one asked for by nobody before is decoded here, or with AWhileWaiting (the main thread's event
  // loop) on the thread while that runs. Nil when the picture cannot be read.
  std::unique_ptr<TvxBitmap> Take(const TPictureRequest& R, const std::function<void()>& AWhileWaiting = {}) {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      for (auto it = FDone.begin(); it != FDone.end(); ++it)
        if (Serves(it->Request, R)) {
          std::unique_ptr<TvxBitmap> picture = std::move(it->Picture);
          FDone.erase(it);
          return picture;
        }
      if (!Coming(R)) {
        if (!AWhileWaiting || FStop) break;
        FQueue.push_front(R);
        if (!StartThread()) {
          FQueue.pop_front();
          break;
        }
        FChanged.notify_all();
      }
      if (!AWhileWaiting) {
        FChanged.wait(lock);
        continue;
      }
      lock.unlock();
      AWhileWaiting();
      lock.lock();
      FChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    lock.unlock();
    return Decode(R);
  }

 private:
  struct TDone {
    TPictureRequest Request;
    std::unique_ptr<TvxBitmap> Picture;
  };
  static constexpr size_t MostQueued = 4;
  static constexpr size_t MostKept = 2;

  // A detail serves a request for one of nearly its size: a batch asks for the next picture before it knows the
  // size exactly.
  static bool Serves(const TPictureRequest& Have, const TPictureRequest& Want) {
    if (Have.FileName != Want.FileName || Have.Cropped != Want.Cropped || Have.Detail != Want.Detail ||
        Have.Keep.X != Want.Keep.X || Have.Keep.Y != Want.Keep.Y)
      return false;
    if (Have.Cropped && !(Have.Crop.Left == Want.Crop.Left && Have.Crop.Top == Want.Crop.Top &&
                          Have.Crop.Right == Want.Crop.Right && Have.Crop.Bottom == Want.Crop.Bottom))
      return false;
    if (!Have.Detail) return Have.Width == Want.Width && Have.Height == Want.Height;
    const auto near = [](float H, float W) { return H >= W * 0.95f && H <= W * 1.5f; };
    return near(Have.Width, Want.Width) && near(Have.Height, Want.Height);
  }
  // Under the lock.
  bool Coming(const TPictureRequest& R) const {
    if (FBusy && Serves(*FBusy, R)) return true;
    for (const TDone& d : FDone)
      if (Serves(d.Request, R)) return true;
    for (const TPictureRequest& q : FQueue)
      if (Serves(q, R)) return true;
    return false;
  }
  // Under the lock; false when no thread can be had.
  bool StartThread() {
    if (FThread.joinable()) return true;
    try {
      FThread = std::thread(&TPictureDecoder::Run, this);
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }
  void Run() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
      FChanged.wait(lock, [this] { return FStop || !FQueue.empty(); });
      if (FStop) return;
      FBusy = std::move(FQueue.front());
      FQueue.pop_front();
      const uint64_t forgotten = FForgotten;
      lock.unlock();
      std::unique_ptr<TvxBitmap> picture = Decode(*FBusy);
      lock.lock();
      if (forgotten == FForgotten) {
        if (FDone.size() >= MostKept) FDone.erase(FDone.begin());
        FDone.push_back({std::move(*FBusy), std::move(picture)});
      }
      FBusy.reset();
      FChanged.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TPictureRequest> FQueue;
  std::optional<TPictureRequest> FBusy;
  std::vector<TDone> FDone;
  // Counts Forget: a picture decoded across one is not kept.
  uint64_t FForgotten = 0;
  bool FStop = false;
  std::thread FThread;
};

// Decodes the latest picture asked for on one thread and hands it to the main thread; a request made before the
// previous one arrived replaces it, so quickly stepping through the list decodes only what is still wanted.
class TPreviewLoader {
 public:
  // Main thread; given nil when the picture could not be read.
  using TDeliver = std::function<void(std::unique_ptr<TvxBitmap>, const TPictureRequest&)>;

  TPreviewLoader(TDeliver ADeliver, std::shared_ptr<TPictureDecoder> ADecoder)
      : FDeliver(std::move(ADeliver)), FDecoder(std::move(ADecoder)) {}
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
  void Load(TPictureRequest ARequest) {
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
        FDeliver(FDecoder->Take(ARequest), ARequest);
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

 private:
  void Run() {
    for (;;) {
      TPictureRequest request;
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
      // A picture decoded ahead (the next of a batch) is taken as it is.
      std::unique_ptr<TvxBitmap> picture = FDecoder->Take(request);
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
  const std::shared_ptr<TPictureDecoder> FDecoder;
  std::mutex FLock;
  std::condition_variable FWake;
  std::optional<TPictureRequest> FNext;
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
  ++FCardChanges;
  FCardPicture = TPictureRequest{};
  Need<TvxVisualObject>("clickRect").SetVisible(true);
  Need<TvxVisualObject>("btnCrop").SetEnabled(false);
  auto& preview = Need<TvxRectangle>("Preview");
  preview.Fill().SetStyle(vgBrushGradient);
  preview.UpdateEffects();
  Need<TvxVisualObject>("PreviewRoot").Repaint();
  Need<TvxImageListBox>("ImageList").Clear();
}

TPictureDecoder& TfrmMain::Decoder() {
  if (!FDecoder) FDecoder = std::make_shared<TPictureDecoder>();
  return *FDecoder;
}

void TfrmMain::ForgetPrefetched() {
  if (FDecoder) FDecoder->Forget();
}

TPictureRequest TfrmMain::CardRequest(const std::string& FileName, const std::string& CropText) const {
  TPictureRequest request;
  request.FileName = FileName;
  TvxRect picture{};
  if (CropText.empty()) {
    const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
    const TvxPoint size = codec ? codec->GetImageSize(FileName) : TvxPoint{};
    picture = MakeRect(0, 0, ShownSide(size.X), ShownSide(size.Y));
  } else {
    request.Cropped = true;
    request.Crop = StringToRect(CropText);
    picture = MakeRect(0, 0, ShownSide(RectWidth(request.Crop)), ShownSide(RectHeight(request.Crop)));
  }
  TvxRect shown = picture;
  request.Centered = FitRect(shown, Need<TvxVisualObject>("PreviewLayout").GetLocalRect()) <= 1;
  if (request.Centered) shown = picture;
  request.Width = RectWidth(shown);
  request.Height = RectHeight(shown);
  return request;
}

TPictureRequest TfrmMain::DetailRequest(const TPictureRequest& ACard, float ADetail) const {
  TPictureRequest request = ACard;
  request.Detail = true;
  // The card shows its picture at its own size from the fill's top left, which a stroke moves in by half its
  // width: the edge it covers on the right and at the bottom is never seen.
  if (auto* preview = Part<TvxShape>("Preview"); preview && ACard.Width >= 1 && ACard.Height >= 1) {
    const TvxRect local = preview->GetLocalRect(), shown = preview->ShapeRect();
    request.Keep = {std::clamp(1 - (RectWidth(local) - RectWidth(shown)) / ACard.Width, 0.0f, 1.0f),
                    std::clamp(1 - (RectHeight(local) - RectHeight(shown)) / ACard.Height, 0.0f, 1.0f)};
  }
  request.Width = ACard.Width * ADetail;
  request.Height = ACard.Height * ADetail;
  // A thumbnail is never enlarged; a cut is made at the size asked for, so it is held to the crop's own pixels.
  if (ACard.Cropped) {
    const float own = std::min(ShownSide(RectWidth(ACard.Crop)) / std::max(request.Width, 1.0f),
                               ShownSide(RectHeight(ACard.Crop)) / std::max(request.Height, 1.0f));
    if (own < 1) {
      request.Width *= own;
      request.Height *= own;
    }
  }
  // The layer's detail goes in steps of its resolution, so a photo's own pixels mostly lie between two. Reduced by
  // less than a step, every pixel of it would be blurred with its neighbour: it is taken whole instead, a pixel on a
  // pixel of the layer, and what lies beyond the card's edge (less than a step) is cut at the right and bottom.
  const TvxPoint own = OwnPixels(ACard);
  const auto* layer = Part<TdxCustomObjectLayer>("PreviewLayer");
  // Asked for ahead of a batch's picture too, outside the render: the step is the layer's at its own size.
  const float step = layer && layer->Resolution() >= 1 ? FDetailScale / float(layer->Resolution()) : 0;
  // The decoder reduces a photo by its longer side.
  const float ownDetail = own.X >= own.Y ? own.X / ACard.Width : own.Y / ACard.Height;
  if (ownDetail > ADetail && ownDetail < ADetail + step) {
    // Each side as many pixels as the layer gives the card's part: the card's shorter side, rounded to whole pixels,
    // may take a few more of the photo's than its share.
    request.Keep = {std::min(1.0f, request.Keep.X * request.Width / own.X),
                    std::min(1.0f, request.Keep.Y * request.Height / own.Y)};
    request.Width = own.X;
    request.Height = own.Y;
  }
  return request;
}

TvxPoint TfrmMain::OwnPixels(const TPictureRequest& ACard) const {
  if (ACard.Cropped) return {ShownSide(RectWidth(ACard.Crop)), ShownSide(RectHeight(ACard.Crop))};
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  return codec ? codec->GetImageSize(ACard.FileName) : TvxPoint{};
}

void TfrmMain::PrefetchPicture(const std::string& FileName, const std::string& CropText) {
  if (FileName.empty()) return;
  const TPictureRequest card = CardRequest(FileName, CropText);
  if (card.Width < 1 || card.Height < 1) return;
  Decoder().Want(card);
  if (FLastDetail > 1) Decoder().Want(DetailRequest(card, FLastDetail));
}

// The size and placement are worked out here from the picture's header (or its crop); the card changes all at once
// when the reduced copy arrives (ShowPreviewPicture), so it never shows one picture at another's size.
void TfrmMain::ImageListChange(TPersistent*) {
  auto& list = Need<TvxImageListBox>("ImageList");
  const std::string name = list.GetSelectedFileName();
  if (name.empty()) return;
  if (!FBitmap) FBitmap = std::make_unique<TvxBitmap>(1, 1);
  TPictureRequest request = CardRequest(name, list.Selected()->BindingName());
  // Nothing to decode: the card takes the empty size at once and keeps the picture it had.
  if (request.Width < 1 || request.Height < 1) {
    if (FPreviewLoader) FPreviewLoader->Cancel();
    ShowPreviewPicture(nullptr, request);
    return;
  }
  // The loader lives no longer than the window: its destructor joins the thread before the window's parts go.
  if (!FPreviewLoader) {
    Decoder();
    FPreviewLoader = std::make_shared<TPreviewLoader>(
        [this](std::unique_ptr<TvxBitmap> APicture, const TPictureRequest& ARequest) {
          ShowPreviewPicture(std::move(APicture), ARequest);
        },
        FDecoder);
  }
  FPreviewLoader->Load(std::move(request));
}

void TfrmMain::ShowPreviewPicture(std::unique_ptr<TvxBitmap> APicture, const TPictureRequest& ARequest) {
  auto& preview = Need<TvxRectangle>("Preview");
  TvxGlowRect& glow = NeedGlowRect();
  ++FCardChanges;
  FCardPicture = ARequest;
  float width = ARequest.Width, height = ARequest.Height;
  // The card takes the size of the pixels it shows, which the header's size rounds or truncates to.
  if (APicture) {
    width = float(APicture->Width());
    height = float(APicture->Height());
  }
  preview.SetAlign(ARequest.Centered ? vaCenter : vaFit);
  glow.SetAlign(ARequest.Centered ? vaCenter : vaFit);
  // Both sides at once: a fitted card given its new width beside the old height would be fitted at that mixed
  // shape, and its new height would then change nothing.
  SetSize(preview, width, height);
  // A picture that could not be read leaves the last one shown.
  if (APicture) FBitmap = std::move(APicture);
  if (!FBitmap) FBitmap = std::make_unique<TvxBitmap>(1, 1);
  Need<TvxVisualObject>("clickRect").SetVisible(false);
  SetSize(glow, std::max(0.0f, width - 2), std::max(0.0f, height - 2));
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

std::unique_ptr<TvxBitmap> TfrmMain::TakeDetail(const TPictureRequest& ARequest,
                                                const std::function<bool()>& AWhileDecoding) {
  bool more = bool(AWhileDecoding);
  return Decoder().Take(ARequest, [&] {
    if (more) more = AWhileDecoding();
    KeepAnswering();
  });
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
