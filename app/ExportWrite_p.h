#pragma once
// For tests: picture writes held before they touch their files, so that what the dialog shows while a write runs,
// and how a stop meets it, do not depend on how fast the machine writes.
#include <functional>
#include <string>

namespace exportwrite {

// Every write started from now waits, on its own thread, while Hold answers true for its file's name and whether it
// was told to stop; nil lets writes go at once. Hold is asked again whenever a write is told to stop, at
// ReleaseHeldWrites, and every tenth of a second.
void SetWriteHold(std::function<bool(const std::string& Name, bool Stopped)> Hold);
void ReleaseHeldWrites();

}  // namespace exportwrite
