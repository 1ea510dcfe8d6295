#include "ExportBatch.h"

#include "ExportNames.h"
#include "ExportWrite.h"
#include "foundation/Bitmap.h"

namespace {
// How long the batch waits for a picture to reach the card before rendering what it shows.
constexpr int PictureWaitMs = 60000;
}  // namespace

struct TExportBatch::TPending {
  std::unique_ptr<TPictureWrite> Write;
  int Index = -1;
};

TExportBatch::TExportBatch(TSettings ASettings, TDialog ADialog)
    : FSettings(std::move(ASettings)),
      FDialog(std::move(ADialog)),
      FDest(FSettings.Dest),
      FPending(std::make_unique<TPending>()) {
  if (IExportHost* host = FDialog.Host()) {
    FSources = host->ExportSources();
    FSelectedBefore.Reset(host->SelectedSource());
  }
}

TExportBatch::~TExportBatch() = default;

bool TExportBatch::Going() const { return FDialog.Alive() && FDialog.Host() && !FDialog.StopAsked(); }

void TExportBatch::Run() {
  for (int i = 0; i < Total() && Going(); ++i)
    if (!Picture(i)) break;
  if (FDialog.Alive()) SettleWrite();
}

void TExportBatch::RestoreSelection() {
  IExportHost* host = FDialog.Host();
  if (host && FSelectedBefore && host->SelectedSource() != FSelectedBefore.Get())
    host->ShowSource(FSelectedBefore.Get(), 0);
}

std::string TExportBatch::InHand() const {
  return FPending->Write ? FileNamePart(FPending->Write->Name()) : FLastWritten;
}

bool TExportBatch::Refuses(const std::string& Folder) {
  if (FRefused.count(Folder)) return true;
  if (Folder == FWritable) return false;
  const std::string why = FolderProblem(Folder);
  if (why.empty()) {
    FWritable = Folder;
    return false;
  }
  FRefused.insert(Folder);
  if (FRefusedFolder.empty()) {
    FRefusedFolder = Folder.empty() ? "." : Folder;
    FRefusal = why;
  }
  return true;
}

std::string TExportBatch::FileName(int Index, std::error_code& Lookup) {
  const std::string& path = FSources[size_t(Index)].FileName;
  std::string base;
  if (FSettings.ByName) {
    base = RemoveExtension(FileNamePart(path));
  } else if (FSettings.ByIndex) {
    base = std::to_string(Index);
  } else {
    std::tm time{};
    if (LocalModificationTime(path, time)) base = SanitizeFileName(FormatDateTime(FSettings.Pattern, time));
  }
  const std::string wanted = FDest + FSettings.Prefix + base + FSettings.Suffix + FSettings.Extension;
  std::string name = UniqueFileName(wanted, Lookup);
  // The picture being written has no file of its name yet: a name that comes out the same waits for it.
  if (!Lookup && FPending->Write && name == FPending->Write->Name()) {
    if (SettleWrite()) return {};
    name = UniqueFileName(wanted, Lookup);
  }
  return Lookup ? wanted : name;
}

bool TExportBatch::Picture(int Index) {
  const TExportSource& source = FSources[size_t(Index)];
  const std::string& path = source.FileName;
  if (!FSettings.ToFolder) FDest = FolderPart(path);
  // Into one folder, no later picture escapes a refusal.
  if (Refuses(FDest)) {
    if (SettleWrite()) return false;
    FFailures += FSettings.ToFolder ? Total() - Index : 1;
    return !FSettings.ToFolder;
  }
  std::error_code lookup;
  const std::string name = FileName(Index, lookup);
  if (name.empty()) return false;  // the batch ended on the write it waited for
  if (lookup) return !(SettleWrite() || Failed(name, Index));
  FDialog.Progress(FileNamePart(name), Index + 1, Total());
  if (!Going()) return false;
  // A picture that left the list is not exported: nothing shows it any more.
  if (!source.Item || !FDialog.Host()->ShowSource(source.Item.Get(), PictureWaitMs)) {
    if (!FDialog.Alive()) return false;
    return !(SettleWrite() || Failed(path, Index));
  }
  if (!Going()) return false;
  IExportHost& host = *FDialog.Host();
  // The next picture is decoded while this one renders.
  if (Index + 1 < Total())
    host.PrefetchPicture(FSources[size_t(Index) + 1].FileName, FSources[size_t(Index) + 1].CropText);
  // The card shows the source's picture, as it did when its render started. (Its crop is the item's own: a crop
  // window shown for it gives an uncropped picture its whole area as crop, and a crop made there shows on the card.)
  const auto shows = [&] { return source.Item && FDialog.Host() && FDialog.Host()->CardShows(source); };
  // Each picture is rendered anew: one with nothing visible must not carry the previous picture's pixels.
  TvxBitmap picture(1, 1);
  const uint64_t changes = host.CardChanges();
  // A stop ends the render: the picture being written is the last.
  const bool rendered =
      shows() && host.RenderPictureAnew(FSettings.Width, FSettings.Height, picture, FSettings.Transparent,
                                        FDialog.StopAsked, Index + 1 < Total());
  if (SettleWrite() || !FDialog.Alive() || !FDialog.Host() || FDialog.StopAsked()) return false;
  // The list changed under the render (the card shows another picture, or none): that file is not written.
  if (!rendered || changes != FDialog.Host()->CardChanges() || !shows()) return !Failed(name, Index);
  FPending->Write = std::make_unique<TPictureWrite>(name, picture);
  FPending->Index = Index;
  FDone = Index + 1;
  return true;
}

bool TExportBatch::SettleWrite() {
  if (!FPending->Write) return false;
  const bool written = FPending->Write->Finish();
  const std::string name = FPending->Write->Name();
  FPending->Write.reset();
  if (written) {
    ++FWritten;
    FLastWritten = FileNamePart(name);
  }
  return !written && Failed(name, FPending->Index);
}

bool TExportBatch::Failed(const std::string& Name, int Index) {
  if (FFailures++ == 0) FFirstFailed = Name;
  // The folder may have failed meanwhile (removed, made read-only, filled up); into one folder, no later picture
  // escapes that.
  FWritable.clear();
  if (Refuses(FDest) && FSettings.ToFolder) {
    FFailures += Total() - Index - 1;
    return true;
  }
  return false;
}
