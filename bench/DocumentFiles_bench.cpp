// Reading a project document of 254 MB into its lines, beside reading the same file whole into one buffer (the
// least any reader takes: the file once, nothing split); and a file as large that is no document, refused by its
// start. Each read runs in a process of its own, so its peak resident memory is its own. At the end a table prints
// time and peak memory of each with the ratio to its peer (1: no dearer than reading the file once).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "classlib/Errors.h"
#include "classlib/StringList.h"
#include "file/File.h"

namespace {

constexpr size_t DocumentBytes = size_t(254) << 20;
constexpr size_t MaxDocumentBytes = size_t(256) << 20;

std::filesystem::path DataFolder() {
  const char* build = std::getenv("LUMI_BINARY_DIR");
  const auto dir = std::filesystem::path(build ? build : std::filesystem::temp_directory_path().string()) /
                   "bench-data" / "documents";
  std::filesystem::create_directories(dir);
  return dir;
}

// A document as the program writes one with many picture comments: the settings, then items of hexadecimal text
// of 4 MB each.
std::string Document() {
  const auto path = DataFolder() / "comments.lmtp";
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == DocumentBytes) return path.string();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string head = "background=True\ntransparent=True\nbackcolor=#FF000000\n3d=True\ncount=64\n";
  out << head;
  size_t left = DocumentBytes - head.size();
  std::string hex(4 << 20, '0');
  for (size_t i = 0; i < hex.size(); ++i) hex[i] = "0123456789ABCDEF"[(i * 7919) % 16];
  for (int i = 0; left > 0; ++i) {
    const std::string key = "item" + std::to_string(i) + "=";
    const size_t take = std::min(hex.size(), left - std::min(left, key.size() + 1));
    out << key << std::string_view(hex).substr(0, take) << "\n";
    left -= std::min(left, key.size() + take + 1);
  }
  return path.string();
}

// As large, nothing of it on the disk.
std::string Sparse() {
  const auto path = DataFolder() / "sparse.lmtp";
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  std::filesystem::resize_file(path, DocumentBytes);
  return path.string();
}

struct TRun {
  double Seconds = 0;
  double PeakMB = 0;
  bool Ok = false;
};

// Body in a child process: the time it took, as the child measured it, and the child's peak resident memory.
TRun InChild(bool (*Body)(const std::string&), const std::string& Path) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = Body(Path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bool written = ::write(pipeFds[1], &seconds, sizeof seconds) == ssize_t(sizeof seconds);
    ::_exit(ok && written ? 0 : 1);
  }
  ::close(pipeFds[1]);
  TRun run;
  const bool read = ::read(pipeFds[0], &run.Seconds, sizeof run.Seconds) == ssize_t(sizeof run.Seconds);
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return run;
  run.PeakMB = double(usage.ru_maxrss) / 1024;
  run.Ok = read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

bool LoadLines(const std::string& Path) {
  TStringList lines;
  lines.LoadFromFile(Path, MaxDocumentBytes);
  return lines.Count() > 64;
}

bool LoadRefused(const std::string& Path) {
  TStringList lines;
  try {
    lines.LoadFromFile(Path, MaxDocumentBytes, [](std::string_view Head) {
      if (Head.substr(0, 11) != "background=") throw EReadError("not a project document");
    });
  } catch (const EReadError&) {
    return true;
  }
  return false;
}

bool ReadWhole(const std::string& Path) {
  std::string bytes;
  return plat::file::ReadPlainFile(Path, MaxDocumentBytes, bytes) && bytes.size() == DocumentBytes;
}

std::map<std::string, TRun> Best;

void Measure(benchmark::State& State, const char* Name, bool (*Body)(const std::string&), const std::string& Path) {
  TRun best{1e30, 0, true};
  for (auto _ : State) {
    const TRun run = InChild(Body, Path);
    if (!run.Ok) {
      State.SkipWithError("the read failed");
      return;
    }
    State.SetIterationTime(run.Seconds);
    best.Seconds = std::min(best.Seconds, run.Seconds);
    best.PeakMB = std::max(best.PeakMB, run.PeakMB);
  }
  State.counters["peak_MB"] = best.PeakMB;
  Best[Name] = best;
}

void BM_DocumentLines(benchmark::State& State) { Measure(State, "lines", LoadLines, Document()); }
void BM_DocumentWhole(benchmark::State& State) { Measure(State, "whole", ReadWhole, Document()); }
void BM_NoDocumentRefused(benchmark::State& State) { Measure(State, "refused", LoadRefused, Sparse()); }
void BM_NoDocumentWhole(benchmark::State& State) { Measure(State, "sparse whole", ReadWhole, Sparse()); }

BENCHMARK(BM_DocumentLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DocumentWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NoDocumentRefused)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NoDocumentWhole)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-34s %10s %10s %12s %12s\n", "254 MB", "ms", "peak MB", "time ratio", "memory ratio");
  for (const auto& [ours, peer] : {std::pair{"lines", "whole"}, std::pair{"refused", "sparse whole"}}) {
    const auto o = Best.find(ours), p = Best.find(peer);
    if (o == Best.end() || p == Best.end()) continue;
    std::printf("%-34s %10.0f %10.0f %12.2f %12.2f\n", ours, o->second.Seconds * 1e3, o->second.PeakMB,
                o->second.Seconds / p->second.Seconds, o->second.PeakMB / p->second.PeakMB);
    std::printf("%-34s %10.0f %10.0f\n", peer, p->second.Seconds * 1e3, p->second.PeakMB);
  }
  return 0;
}
