// The main window read from the program's own layout, as the program reads it, for tests to show or drive.
#pragma once

#include <cstdint>
#include <vector>

#include "MainForm.h"
#include "classlib/Stream.h"
#include "lumi_resources.h"

// A new main window with FormCreate run, not shown; null when the program carries no main window layout.
inline TfrmMain* ReadMainForm() {
  const auto layout = resources::FindResource("frmmain");
  if (!layout) return nullptr;
  TMemoryStream stream(std::vector<uint8_t>(layout->begin(), layout->end()));
  auto* form = new TfrmMain(nullptr);
  form->ReadLayout(stream);
  return form;
}
