#pragma once
// The engine's pixel passes share their work among as many threads as the CPUs the calling thread may use (its
// affinity mask). A test binary linked with this answers that mask itself while OnCpus runs, so a test sees on any
// machine what a machine of that many CPUs makes: that many threads at once, sharing the CPUs there are. The program
// carries no setting for it.
#include <functional>

namespace testsupport {

// Runs Call while every thread's own affinity mask reads as Count CPUs.
void OnCpus(int Count, const std::function<void()>& Call);

// One CPU: the passes work on the calling thread alone, which gives the pixels their runs on several threads must
// match.
inline void OnOneCpu(const std::function<void()>& Call) { OnCpus(1, Call); }

// This thread's asks for an affinity mask so far.
int AffinityAsks();

}  // namespace testsupport
