#pragma once
// Holding the export dialog's picture writes from a test.
#include <chrono>
#include <functional>
#include <string>

#include "ExportWrite_p.h"

// Picture writes held while Hold answers true, for the object's life; a test that fails to let them go is not left
// waiting for ever.
struct THeldWrites {
  explicit THeldWrites(std::function<bool(const std::string& Name, bool Stopped)> Hold) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    exportwrite::SetWriteHold([Hold = std::move(Hold), until](const std::string& Name, bool Stopped) {
      return std::chrono::steady_clock::now() < until && Hold(Name, Stopped);
    });
  }
  ~THeldWrites() { exportwrite::SetWriteHold(nullptr); }
  THeldWrites(const THeldWrites&) = delete;
  THeldWrites& operator=(const THeldWrites&) = delete;
};
