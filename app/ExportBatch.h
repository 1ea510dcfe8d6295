#pragma once
// The export dialog's batch: every picture of the host's list shown on its card in turn, rendered at one size and
// written under a name made from a pattern, into one folder or beside each picture. The next picture is decoded
// while one renders, and one is written while the next renders; a stop lets the picture being written finish and
// renders no further.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "ExportHost.h"

class TPictureWrite;

class TExportBatch {
 public:
  // The settings as they are when the batch starts.
  struct TSettings {
    bool ToFolder = false;
    bool ByIndex = false;
    bool ByName = false;
    // Ends in "/" when not empty.
    std::string Dest;
    std::string Prefix, Suffix, Extension, Pattern;
    int32_t Width = 0;
    int32_t Height = 0;
    bool Transparent = false;
  };
  // What the batch asks of the dialog it runs in.
  struct TDialog {
    // The host, nil once it has gone.
    std::function<IExportHost*()> Host;
    // The dialog is still there.
    std::function<bool()> Alive;
    // Esc, "Close" or a close asked the batch to stop.
    std::function<bool()> StopAsked;
    // Before each picture: the name of its file, its number (from 1) and the count of pictures; the event loop runs
    // right after.
    std::function<void(const std::string& FileName, int Number, int Total)> Progress;
  };

  // The list as the host has it now, and the picture selected in it.
  TExportBatch(TSettings ASettings, TDialog ADialog);
  ~TExportBatch();
  TExportBatch(const TExportBatch&) = delete;
  TExportBatch& operator=(const TExportBatch&) = delete;

  // Runs to the end of the list, a stop, or a folder that takes no file; the last picture is written when it returns.
  void Run();
  // Shows the picture chosen before the batch again.
  void RestoreSelection();

  int Total() const { return int(FSources.size()); }
  // Pictures rendered and handed to be written, and of those how many were written.
  int Done() const { return FDone; }
  int Written() const { return FWritten; }
  // The file name of the picture the batch ends with if it stops now: the one being written, or else the last
  // written; empty while none is.
  std::string InHand() const;
  // Pictures that could not be written, and the first of them.
  int Failures() const { return FFailures; }
  const std::string& FirstFailed() const { return FFirstFailed; }
  // The first folder that took no file, and the system's reason; empty when none.
  const std::string& RefusedFolder() const { return FRefusedFolder; }
  const std::string& Refusal() const { return FRefusal; }

 private:
  struct TPending;
  bool Going() const;
  bool Refuses(const std::string& Folder);
  std::string FileName(int Index, std::error_code& Lookup);
  // Shows, renders and hands to a writer the Index-th picture; false when the batch ends there.
  bool Picture(int Index);
  // Takes the outcome of the picture being written; true when the batch ends on its failure.
  bool SettleWrite();
  // Counts a picture that cannot be written; true when the batch ends there (its folder takes no file).
  bool Failed(const std::string& Name, int Index);

  TSettings FSettings;
  TDialog FDialog;
  std::string FDest;
  std::vector<TExportSource> FSources;
  TWeak<TComponent> FSelectedBefore;
  // Folders that take no file fail every picture bound for them: those are not rendered, and the first such folder
  // is named with the system's reason. The last folder that took one is not probed again.
  std::set<std::string> FRefused;
  std::string FRefusedFolder, FRefusal, FWritable;
  std::string FFirstFailed;
  std::string FLastWritten;
  int FDone = 0;
  int FWritten = 0;
  int FFailures = 0;
  // At most one picture is being written, and its outcome is taken before anything else of the batch can fail or
  // end it, so failures are met in the list's order.
  std::unique_ptr<TPending> FPending;
};
