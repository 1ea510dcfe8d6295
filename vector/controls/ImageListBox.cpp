#include "controls/ImageListBox.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "classlib/Cpus.h"
#include "ui/HandOver.h"
#include "model/Routines.h"
#include "model/SceneIntf.h"
#include "foundation/Canvas.h"
#include "foundation/NumberText.h"
#include "visual/Image.h"
#include "visual/Text.h"

namespace {

// Case-insensitive, with runs of digits compared by their value; equal names by bytes so the order is total.
bool NaturalLess(const std::string& A, const std::string& B) {
  size_t i = 0, j = 0;
  auto digit = [](char C) { return C >= '0' && C <= '9'; };
  auto lower = [](char C) { return C >= 'A' && C <= 'Z' ? char(C - 'A' + 'a') : C; };
  while (i < A.size() && j < B.size()) {
    if (digit(A[i]) && digit(B[j])) {
      size_t ai = i, bj = j;
      while (ai < A.size() && A[ai] == '0') ++ai;
      while (bj < B.size() && B[bj] == '0') ++bj;
      size_t ae = ai, be = bj;
      while (ae < A.size() && digit(A[ae])) ++ae;
      while (be < B.size() && digit(B[be])) ++be;
      if (ae - ai != be - bj) return ae - ai < be - bj;
      if (const int c = A.compare(ai, ae - ai, B, bj, be - bj); c != 0) return c < 0;
      i = ae;
      j = be;
      continue;
    }
    if (lower(A[i]) != lower(B[j])) return static_cast<unsigned char>(lower(A[i])) < static_cast<unsigned char>(lower(B[j]));
    ++i;
    ++j;
  }
  if ((A.size() - i) != (B.size() - j)) return A.size() - i < B.size() - j;
  return A < B;
}

constexpr size_t LoaderStackSize = 4 * 1024 * 1024;
// Each loader holds a whole decoded picture at a time: many cores must not mean many pictures at once.
constexpr int MostLoaders = 8;

// A loader with nothing to do waits this long for more before it ends: the loads of one scroll after another
// keep the same threads.
constexpr auto LoaderLinger = std::chrono::seconds(2);

// Shared by the main thread and the loaders.
struct TLoaderPool {
  std::mutex Lock;
  std::condition_variable Work;
  std::deque<TvxImageThread*> Queue;
  int Loaders = 0;  // threads that have not yet decided to end
  int Idle = 0;     // of those, the ones waiting for a load
  int Size = std::clamp(UsableCpuCount(), 1, MostLoaders);
  // Counts the cancellations, each of which sends the waiting loaders away.
  unsigned Dismissals = 0;
};

// Never freed: a loader may still be leaving while the program's statics go.
TLoaderPool& Pool() {
  static auto* pool = new TLoaderPool;
  return *pool;
}

std::atomic<int> PendingLoads{0};

// Starts one loader thread; false when the system has none to give.
bool SpawnLoader(void* (*AMain)(void*)) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, LoaderStackSize);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t id;
  const int error = pthread_create(&id, &attr, AMain, nullptr);
  pthread_attr_destroy(&attr);
  return error == 0;
}

}  // namespace

// Watches the target on the main thread, so the hand-over knows whether it still exists.
struct TvxImageThread::TTargetLink final : IvxFreeNotify {
  TvxImage* Target;
  std::shared_ptr<plat::ui::HandOverToken> Token;
  bool Delivering = false;
  void FreeNotify(TvxObject* /*AObject*/) override;
};

namespace {

// Main thread only: the links of loads whose hand-over has not run yet.
std::vector<TvxImageThread::TTargetLink*>& Links() {
  static std::vector<TvxImageThread::TTargetLink*> List;
  return List;
}

void EraseLink(TvxImageThread::TTargetLink* ALink) {
  auto& l = Links();
  l.erase(std::remove(l.begin(), l.end(), ALink), l.end());
}

}  // namespace

void TvxImageThread::TTargetLink::FreeNotify(TvxObject* /*AObject*/) {
  Target = nullptr;
  if (Delivering) return;  // the hand-over under way owns the link
  // Nothing left to deliver to: a queued load is skipped, a running one ends without waiting for the main thread.
  Token->Cancel();
  EraseLink(this);
  delete this;
}

TvxImageThread::TvxImageThread(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail)
    : FTarget(new TTargetLink),
      FFileName(AFileName),
      FThumbnail(AThumbnail),
      FWidth(ATarget->Width()),
      FHeight(ATarget->Height()),
      FToken(std::make_shared<plat::ui::HandOverToken>()) {
  FTarget->Target = ATarget;
  FTarget->Token = FToken;
  ATarget->AddFreeNotify(FTarget);
  Links().push_back(FTarget);
}

TvxImageThread::~TvxImageThread() = default;

void TvxImageThread::Unlink(TTargetLink* ALink) {
  EraseLink(ALink);
  if (ALink->Target) ALink->Target->RemoveFreeNotify(ALink);
  delete ALink;
}

bool TvxImageThread::Start(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail) {
  auto* load = new TvxImageThread(ATarget, AFileName, AThumbnail);
  TLoaderPool& pool = Pool();
  {
    const std::lock_guard<std::mutex> guard(pool.Lock);
    if (size_t(pool.Idle) <= pool.Queue.size() && pool.Loaders < pool.Size &&
        SpawnLoader(&TvxImageThread::LoaderMain))
      ++pool.Loaders;
    // A loader already running takes the load in its turn, even when no further thread could be started.
    if (pool.Size > 0 && pool.Loaders > 0) {
      pool.Queue.push_back(load);
      ++PendingLoads;
      if (pool.Idle > 0) pool.Work.notify_one();
      return true;
    }
  }
  Unlink(load->FTarget);
  delete load;
  return false;
}

void* TvxImageThread::LoaderMain(void* /*AUnused*/) {
  pthread_setname_np(pthread_self(), "thumbload");
  // Lowest priority, so decoding never competes with the main thread; refusal only costs speed.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  TLoaderPool& pool = Pool();
  std::unique_lock<std::mutex> lock(pool.Lock);
  for (;;) {
    if (!pool.Queue.empty()) {
      TvxImageThread* load = pool.Queue.front();
      pool.Queue.pop_front();
      lock.unlock();
      load->Execute();
      --PendingLoads;
      lock.lock();
      continue;
    }
    ++pool.Idle;
    const unsigned dismissals = pool.Dismissals;
    pool.Work.wait_for(lock, LoaderLinger,
                       [&] { return !pool.Queue.empty() || pool.Dismissals != dismissals; });
    --pool.Idle;
    if (pool.Queue.empty()) break;
  }
  --pool.Loaders;
  return nullptr;
}

void TvxImageThread::Execute() {
  const std::unique_ptr<TvxImageThread> self(this);
  // Its target went while the load waited in the queue: nothing to decode for.
  if (FToken->Cancelled()) return;
  try {
    FBitmap = std::make_unique<TvxBitmap>();
    if (FThumbnail)
      FBitmap->LoadThumbnailFromFile(FFileName, FWidth, FHeight, false);
    else
      FBitmap->LoadFromFile(FFileName, 0);
  } catch (...) {
    // A picture too big to hold leaves the item's picture empty, as an unreadable one does.
    FBitmap = std::make_unique<TvxBitmap>();
  }
  plat::ui::HandOverToMainThread(FToken, [this] { Deliver(); });
}

void TvxImageThread::Deliver() {
  // Off the list before the picture repaints, so nothing run from the repaint cancels this link under our feet.
  TTargetLink* link = FTarget;
  FTarget = nullptr;
  EraseLink(link);
  link->Delivering = true;
  if (link->Target) {
    link->Target->Bitmap().Assign(FBitmap.get());
    if (link->Target) link->Target->RemoveFreeNotify(link);
  }
  delete link;
}

int TvxImageThread::Running() { return PendingLoads.load(); }

int TvxImageThread::PoolSize() {
  const std::lock_guard<std::mutex> guard(Pool().Lock);
  return Pool().Size;
}

void TvxImageThread::SetPoolSize(int Value) {
  const std::lock_guard<std::mutex> guard(Pool().Lock);
  Pool().Size = std::max(0, Value);
  // Waiting loaders leave; loaders at work finish what is queued.
  ++Pool().Dismissals;
  Pool().Work.notify_all();
}

bool TvxImageThread::CancelAll(int ATimeoutMs) {
  std::deque<TvxImageThread*> queued;
  {
    const std::lock_guard<std::mutex> guard(Pool().Lock);
    queued.swap(Pool().Queue);
    ++Pool().Dismissals;
    Pool().Work.notify_all();
  }
  // Their links go with the others below.
  for (TvxImageThread* load : queued) {
    delete load;
    --PendingLoads;
  }
  while (!Links().empty()) {
    TTargetLink* link = Links().back();
    link->Token->Cancel();
    Unlink(link);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (PendingLoads.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return PendingLoads.load() == 0;
}

namespace {

// Whether the lower-cased extension, dot included, is exactly one of the codec's "*.ext" patterns.
bool IsPictureType(const std::filesystem::path& AFile) {
  std::string ext = LowerCase(AFile.extension().string());
  if (ext.size() < 2) return false;
  const std::unique_ptr<TvxFilter> codec = CreateDefaultFilter();
  if (!codec) return false;
  std::string types = codec->GetFileTypes();
  while (!types.empty()) {
    const std::string type = GetToken(types, ";");
    if (type.size() > 1 && type[0] == '*' && LowerCase(type.substr(1)) == ext) return true;
  }
  return false;
}

}  // namespace

const TClassInfo& TvxImageListBoxItem::StaticClassInfo() {
  return ClassInfoOf<TvxImageListBoxItem>("TvxImageListBoxItem");
}

TvxImageListBoxItem::TvxImageListBoxItem(TComponent* AOwner) : TvxListBoxItem(AOwner) {}

void TvxImageListBoxItem::ApplyStyle() {
  inherited::ApplyStyle();
  auto* list = dynamic_cast<TvxImageListBox*>(ListBox());
  if (!list) return;
  if (auto* border = dynamic_cast<TvxVisualObject*>(FindResource("textborder")))
    border->SetVisible(list->ShowFileName());
  if (auto* text = dynamic_cast<TvxText*>(FindResource("text")))
    text->SetText(Utf8ToUtf16(std::filesystem::path(TagString()).filename().string()));
}

const TClassInfo& TvxImageListBox::StaticClassInfo() { return ClassInfoOf<TvxImageListBox>("TvxImageListBox"); }

void TvxImageListBox::DescribeClass(TClassBuilder<TvxImageListBox>& c) {
  c.Property("UseThumbnails", &TvxImageListBox::UseThumbnails, &TvxImageListBox::SetUseThumbnails).Default(true);
  c.Property("ShowFileName", &TvxImageListBox::ShowFileName, &TvxImageListBox::SetShowFileName).Default(false);
}

TvxImageListBox::TvxImageListBox(TComponent* AOwner) : TvxListBox(AOwner) {
  InitResource("listboxstyle");
  SetItemHeight(std::trunc(Width()));
}

TvxImageListBoxItem* TvxImageListBox::NewItem(const std::string& AFileName) {
  auto* item = new TvxImageListBoxItem(this);
  // An item refers to no other component of the list: told of every other item coming and going, a list of
  // thousands would take time growing with the square of its count.
  item->IgnoreOwnerNotifications();
  item->SetStored(false);
  item->SetHeight(ItemHeight());
  item->SetParent(this);
  auto* image = new TvxImage(item);
  image->SetStored(false);
  image->SetAlign(vaClient);
  const float bottom = FShowFileName ? 20 : 4;
  image->SetPadding(TvxBounds(MakeRect(4, 4, 4, bottom)));
  image->SetLocked(true);
  image->SetHitTest(false);
  image->SetParent(item);
  item->SetTagString(AFileName);
  item->SetTagObject(image);
  return item;
}

void TvxImageListBox::ItemAdded() {
  Realign();
  if (Count() == 1) SetItemIndex(0);
}

bool IsPictureFile(const std::string& AFileName) {
  std::error_code error;
  return std::filesystem::is_regular_file(AFileName, error) && IsPictureType(AFileName);
}

bool TvxImageListBox::AddPictureItem(const std::string& AFileName) {
  if (!IsPictureFile(AFileName)) return false;
  TvxImageListBoxItem* item = NewItem(AFileName);
  item->SetTag(1);
  item->OnPaint.Bind(this, &TvxImageListBox::ItemPaint);
  return true;
}

void TvxImageListBox::AddFile(const std::string& AFileName) {
  if (AddPictureItem(AFileName)) ItemAdded();
}

void TvxImageListBox::StyleBeforeListing() {
  if (Scene() && StylePending()) ApplyResource();
}

void TvxImageListBox::AddFiles(const std::vector<std::string>& AFileNames) {
  const TWeak<TvxImageListBox> self(this);
  StyleBeforeListing();
  if (!self) return;
  const int before = Count();
  IvxScene* scene = Scene();
  if (scene) scene->BeginUpdate();
  const bool wasLocked = DisableAlign();
  LockRealign();
  for (const std::string& name : AFileNames) AddPictureItem(name);
  if (!wasLocked) UnlockRealign();
  if (scene) scene->EndUpdateNoInvalidate();
  Realign();
  // Selected only once all are listed, as AddFile selects the first: the change handler sees the list whole.
  if (before == 0 && Count() > 0) SetItemIndex(0);
}

void TvxImageListBox::AddBitmap(const std::string& AFileName, TvxBitmap& ABitmap) {
  TvxImageListBoxItem* item = NewItem(AFileName);
  item->SetTag(0);
  auto* image = static_cast<TvxImage*>(item->TagObject());
  const int32_t w = ABitmap.Width(), h = ABitmap.Height();
  if (FUseThumbnails && w > 0 && h > 0) {
    const double side = std::max(0.0, double(Height()));
    const double scale = std::min({1.0, side / w, side / h});
    TvxBitmap thumb(std::max<int32_t>(1, SaturatingRound<int32_t>(w * scale)),
                    std::max<int32_t>(1, SaturatingRound<int32_t>(h * scale)));
    if (TvxCanvas* canvas = thumb.Canvas()) {
      canvas->BeginScene();
      canvas->SetMatrix(IdentityMatrix);
      canvas->DrawBitmap(&ABitmap, MakeRect(0, 0, float(w), float(h)),
                         MakeRect(0, 0, float(thumb.Width()), float(thumb.Height())), 1, false);
      canvas->EndScene();
    }
    image->Bitmap().Assign(&thumb);
  } else {
    image->Bitmap().Assign(&ABitmap);
  }
  ItemAdded();
}

void TvxImageListBox::ItemPaint(TPersistent* Sender, TvxCanvas* /*Canvas*/, const TvxRect& /*ARect*/) {
  auto* item = dynamic_cast<TvxImageListBoxItem*>(Sender);
  if (!item || item->Tag() != 1 || item->TagString().empty()) return;
  auto* image = dynamic_cast<TvxImage*>(item->TagObject());
  // Without a loader to be had the item keeps waiting, and its next paint asks again.
  if (!image || TvxImageThread::Start(image, item->TagString(), FUseThumbnails)) item->SetTag(0);
}

void TvxImageListBox::AddFolder(const std::string& AFolder) {
  const TWeak<TvxImageListBox> self(this);
  StyleBeforeListing();
  if (!self) return;
  std::string folder = AFolder;
  if (folder.empty() || folder.back() != '/') folder += '/';
  IvxScene* scene = Scene();
  if (scene) scene->BeginUpdate();
  // The directory's own order is arbitrary here: list as a file manager does, p2 before p10.
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!it->is_directory(error)) names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end(), [](const std::string& A, const std::string& B) { return NaturalLess(A, B); });
  // Selected only once the folder is listed: the change handler sees it whole and may even free the list. Laid out
  // once, when the folder is listed, not once per item.
  const bool wasLocked = DisableAlign();
  LockRealign();
  for (const std::string& name : names) AddPictureItem(folder + name);
  if (!wasLocked) UnlockRealign();
  if (scene) scene->EndUpdateNoInvalidate();
  Realign();
  if (Count() > 0) SetItemIndex(0);
}

std::string TvxImageListBox::GetSelectedFileName() const {
  return Selected() ? Selected()->TagString() : std::string();
}

TvxImage* TvxImageListBox::GetSelectedImage() const {
  return Selected() ? dynamic_cast<TvxImage*>(Selected()->TagObject()) : nullptr;
}

TvxImage* TvxImageListBox::GetImage(int Index) const {
  TvxListBoxItem* item = ItemByIndex(Index);
  return item ? dynamic_cast<TvxImage*>(item->TagObject()) : nullptr;
}

void TvxImageListBox::SetItemHeight(float Value) {
  if (ItemHeight() == Value || !std::isfinite(Value)) return;
  // The items' content would lay itself out again at each item resized: one layout of the list at the end.
  const TWeak<TvxScrollContent> content(Content());
  const bool wasLocked = DisableAlign(), contentWasLocked = content && content->DisableAlign();
  LockRealign();
  if (content) content->LockRealign();
  inherited::SetItemHeight(Value);
  for (int i = 0; content && i < content->GetChildrenCount(); ++i)
    if (auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i))) item->SetHeight(Value);
  if (content && !contentWasLocked) content->UnlockRealign();
  if (!wasLocked) UnlockRealign();
  Realign();
}

void TvxImageListBox::BeginAutoDrag() {
  if (TvxImage* image = GetSelectedImage())
    if (IvxScene* scene = Scene()) scene->BeginNativeDrag(image);
}

void TvxImageListBox::Clear() {
  if (TvxScrollContent* content = Content())
    for (int i = 0; i < content->GetChildrenCount(); ++i)
      if (auto* item = dynamic_cast<TvxListBoxItem*>(content->GetChild(i))) item->SetTag(0);
  inherited::Clear();
}

const TClassInfo& TvxHorzImageListBox::StaticClassInfo() {
  return ClassInfoOf<TvxHorzImageListBox>("TvxHorzImageListBox");
}

void TvxHorzImageListBox::DescribeClass(TClassBuilder<TvxHorzImageListBox>& c) {
  c.Property("ListStyle", &TvxHorzImageListBox::ListStyle, &TvxHorzImageListBox::SetListStyle)
      .Default(vgListHorizontal);
}

TvxHorzImageListBox::TvxHorzImageListBox(TComponent* AOwner) : TvxImageListBox(AOwner) {
  InitResource("ListBoxStyle");
  SetItemHeight(0);
  SetItemWidth(std::trunc(Height() + 10));
  SetListStyle(vgListHorizontal);
}

const TClassInfo& TvxHudImageListBox::StaticClassInfo() {
  return ClassInfoOf<TvxHudImageListBox>("TvxHudImageListBox");
}

TvxHudImageListBox::TvxHudImageListBox(TComponent* AOwner) : TvxImageListBox(AOwner) {
  InitResource("HudListBoxStyle");
}

const TClassInfo& TvxHudHorzImageListBox::StaticClassInfo() {
  return ClassInfoOf<TvxHudHorzImageListBox>("TvxHudHorzImageListBox");
}

TvxHudHorzImageListBox::TvxHudHorzImageListBox(TComponent* AOwner) : TvxHorzImageListBox(AOwner) {
  InitResource("HudListBoxStyle");
}
