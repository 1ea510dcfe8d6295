#include "controls/ImageListBox.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ui/HandOver.h"
#include "model/Registry.h"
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
std::atomic<int> RunningLoaders{0};

}  // namespace

// Watches the target on the main thread, so the hand-over knows whether it still exists.
struct TvxImageThread::TTargetLink final : IvxFreeNotify {
  TvxImage* Target;
  std::shared_ptr<plat::ui::HandOverToken> Token;
  void FreeNotify(TvxObject* /*AObject*/) override { Target = nullptr; }
};

namespace {

// Main thread only: the links of loaders whose hand-over has not run yet.
std::vector<TvxImageThread::TTargetLink*>& Links() {
  static std::vector<TvxImageThread::TTargetLink*> List;
  return List;
}

}  // namespace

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
  auto& L = Links();
  L.erase(std::remove(L.begin(), L.end(), ALink), L.end());
  if (ALink->Target) ALink->Target->RemoveFreeNotify(ALink);
  delete ALink;
}

void TvxImageThread::Start(TvxImage* ATarget, const std::string& AFileName, bool AThumbnail) {
  auto* Thread = new TvxImageThread(ATarget, AFileName, AThumbnail);
  pthread_attr_t Attr;
  pthread_attr_init(&Attr);
  pthread_attr_setstacksize(&Attr, LoaderStackSize);
  pthread_attr_setdetachstate(&Attr, PTHREAD_CREATE_DETACHED);
  ++RunningLoaders;
  pthread_t Id;
  const int Error = pthread_create(&Id, &Attr, &TvxImageThread::Execute, Thread);
  pthread_attr_destroy(&Attr);
  if (Error != 0) {
    // No thread to be had: the item stays without its picture, as with an unreadable file.
    --RunningLoaders;
    Unlink(Thread->FTarget);
    delete Thread;
  }
}

void* TvxImageThread::Execute(void* AThread) {
  {
    std::unique_ptr<TvxImageThread> Self(static_cast<TvxImageThread*>(AThread));
    pthread_setname_np(pthread_self(), "thumbload");
    // Lowest priority, so decoding never competes with the main thread; refusal only costs speed.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    try {
      Self->FBitmap = std::make_unique<TvxBitmap>();
      if (Self->FThumbnail)
        Self->FBitmap->LoadThumbnailFromFile(Self->FFileName, Self->FWidth, Self->FHeight, false);
      else
        Self->FBitmap->LoadFromFile(Self->FFileName, 0);
    } catch (...) {
      // A picture too big to hold leaves the item's picture empty, as an unreadable one does.
      Self->FBitmap = std::make_unique<TvxBitmap>();
    }
    TvxImageThread* Raw = Self.get();
    plat::ui::HandOverToMainThread(Self->FToken, [Raw] { Raw->Deliver(); });
  }
  --RunningLoaders;
  return nullptr;
}

void TvxImageThread::Deliver() {
  // Off the list before the picture repaints, so nothing run from the repaint cancels this link under our feet.
  TTargetLink* Link = FTarget;
  FTarget = nullptr;
  auto& L = Links();
  L.erase(std::remove(L.begin(), L.end(), Link), L.end());
  if (Link->Target) {
    Link->Target->Bitmap().Assign(FBitmap.get());
    if (Link->Target) Link->Target->RemoveFreeNotify(Link);
  }
  delete Link;
}

int TvxImageThread::Running() { return RunningLoaders.load(); }

bool TvxImageThread::CancelAll(int ATimeoutMs) {
  while (!Links().empty()) {
    TTargetLink* Link = Links().back();
    Link->Token->Cancel();
    Unlink(Link);
  }
  const auto Until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
  while (RunningLoaders.load() > 0 && std::chrono::steady_clock::now() < Until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return RunningLoaders.load() == 0;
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

bool TvxImageListBox::AddPictureItem(const std::string& AFileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(AFileName, error) || !IsPictureType(AFileName)) return false;
  TvxImageListBoxItem* item = NewItem(AFileName);
  item->SetTag(1);
  item->OnPaint.Bind(this, &TvxImageListBox::ItemPaint);
  return true;
}

void TvxImageListBox::AddFile(const std::string& AFileName) {
  if (AddPictureItem(AFileName)) ItemAdded();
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
  item->SetTag(0);
  if (auto* image = dynamic_cast<TvxImage*>(item->TagObject()))
    TvxImageThread::Start(image, item->TagString(), FUseThumbnails);
}

void TvxImageListBox::AddFolder(const std::string& AFolder) {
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
  // Selected only once the folder is listed: the change handler sees it whole and may even free the list.
  for (const std::string& name : names) AddPictureItem(folder + name);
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
  const bool wasLocked = DisableAlign();
  LockRealign();
  inherited::SetItemHeight(Value);
  for (int i = 0; i < Count(); ++i) ItemByIndex(i)->SetHeight(Value);
  if (!wasLocked) UnlockRealign();
  Realign();
}

void TvxImageListBox::BeginAutoDrag() {
  if (TvxImage* image = GetSelectedImage())
    if (IvxScene* scene = Scene()) scene->BeginNativeDrag(image);
}

void TvxImageListBox::Clear() {
  for (int i = 0; i < Count(); ++i) ItemByIndex(i)->SetTag(0);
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

void RegisterImageListBoxClasses() {
  RegisterObjectClasses("Ext. Controls",
                        {&TvxImageListBox::StaticClassInfo(), &TvxHorzImageListBox::StaticClassInfo()});
  RegisterObjectClasses("HUD",
                        {&TvxHudImageListBox::StaticClassInfo(), &TvxHudHorzImageListBox::StaticClassInfo()});
  RegisterObjectClasses("Items", {&TvxImageListBoxItem::StaticClassInfo()});
}
