// Reading and freeing many components under one root: a document of N named components (plain components and
// vector objects), read from its binary stream and freed again. Both must stay linear in N.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "classlib/classlib.h"
#include "model/Object.h"
#include "model/Registry.h"

namespace {

// A child with one integer property, so that each component in the plain document is read with a
// name and a value rather than as an empty shell.
class TBenchItem : public TComponent {
  DECLARE_CLASS(TBenchItem, TComponent)
  static void DescribeClass(TClassBuilder<TBenchItem>& c) {
    c.Property("Value", &TBenchItem::Value, &TBenchItem::SetValue).Default(0);
  }

 public:
  using TComponent::TComponent;
  int32_t Value() const { return FValue; }
  void SetValue(int32_t V) { FValue = V; }

 private:
  int32_t FValue = 0;
};

class TBenchRoot : public TComponent {
  DECLARE_CLASS(TBenchRoot, TComponent)

 public:
  using TComponent::TComponent;
  // The stream nests every owned component under the root.
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) override {
    for (int I = 0; I < ComponentCount(); ++I) Proc(Components(I));
  }
};

}  // namespace

const TClassInfo& TBenchItem::StaticClassInfo() { return ClassInfoOf<TBenchItem>("TBenchItem"); }
const TClassInfo& TBenchRoot::StaticClassInfo() { return ClassInfoOf<TBenchRoot>("TBenchRoot"); }

namespace {

// The best seconds of each step, keyed as "components/16000/read". ReadAndFree fills it and main
// looks up the same spelling after the runs, so the two must change together.
std::map<std::string, double> Seconds;

TMemoryStream PlainDocument(int N) {
  RegisterClasses({&TBenchItem::StaticClassInfo(), &TBenchRoot::StaticClassInfo()});
  TBenchRoot* Root = new TBenchRoot(nullptr);
  for (int I = 0; I < N; ++I) {
    // Root owns the item, so the one Free of the root below takes all N with it.
    auto* C = new TBenchItem(Root);
    C->SetName("Item" + std::to_string(I));
    C->SetValue(I);
  }
  TMemoryStream S;
  WriteComponentBinary(S, *Root);
  Root->Free();
  return S;
}

TMemoryStream ObjectDocument(int N) {
  RegisterObjectClasses("Bench", {&TvxObject::StaticClassInfo()});
  TvxObject* Root = new TvxObject(nullptr);
  for (int I = 0; I < N; ++I) {
    auto* C = new TvxObject(Root);
    C->SetName("Item" + std::to_string(I));
    // TBenchRoot hands out what it owns as its children; here each object is given the root as its
    // parent besides its owner.
    C->SetParent(Root);
  }
  TMemoryStream S;
  Root->SaveToBinStream(S);
  Root->Free();
  return S;
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Building the document stays outside the timed loop. Read and Free start at 1e30 so that the
// first pass always replaces them, and each then keeps its own least time, which may come from
// different passes.
void ReadAndFree(benchmark::State& State, bool Objects) {
  const int N = int(State.range(0));
  TMemoryStream Doc = Objects ? ObjectDocument(N) : PlainDocument(N);
  double Read = 1e30, Free = 1e30;
  for (auto _ : State) {
    // Each pass reads the same stream, so it has to start again from the first byte.
    Doc.SetPosition(0);
    const double T0 = Now();
    TComponent* Root = nullptr;
    if (Objects) {
      Root = CreateObjectFromStream(nullptr, Doc);
    } else {
      Root = new TBenchRoot(nullptr);
      ReadComponentBinary(Doc, *Root);
    }
    const double T1 = Now();
    // SkipWithError does not leave the loop's body: the root, if there is one, is still freed
    // below and the times are still stored.
    if (!Root || Root->ComponentCount() != N) State.SkipWithError("the document did not read back whole");
    if (Root) Root->Free();
    const double T2 = Now();
    // The benchmark's own figure is reading and freeing together; the counters below split it.
    State.SetIterationTime(T2 - T0);
    Read = std::min(Read, T1 - T0);
    Free = std::min(Free, T2 - T1);
  }
  State.counters["read_ms"] = Read * 1e3;
  State.counters["free_ms"] = Free * 1e3;
  const std::string Key = std::string(Objects ? "objects" : "components") + "/" + std::to_string(N);
  Seconds[Key + "/read"] = Read;
  Seconds[Key + "/free"] = Free;
}

void BM_ReadAndFreeComponents(benchmark::State& State) { ReadAndFree(State, false); }
void BM_ReadAndFreeObjects(benchmark::State& State) { ReadAndFree(State, true); }

// The two sizes are also spelled out in main's keys; a size changed only here would drop its rows
// from the closing table.
BENCHMARK(BM_ReadAndFreeComponents)->Arg(16000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ReadAndFreeObjects)->Arg(16000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Linear work reads 100,000 in about 6.25 times the time of 16,000.
  for (const char* Kind : {"components", "objects"})
    for (const char* Step : {"read", "free"}) {
      const auto Small = Seconds.find(std::string(Kind) + "/16000/" + Step);
      const auto Large = Seconds.find(std::string(Kind) + "/100000/" + Step);
      // A filter on the command line can leave out a size, and no growth can be told from one
      // alone.
      if (Small == Seconds.end() || Large == Seconds.end()) continue;
      // With 10 ms for 16,000 and 62 ms for 100,000 the growth prints as 6.2x; quadratic work
      // would come near 39x (6.25 squared).
      std::printf("%-10s %-4s 16000: %8.1f ms  100000: %8.1f ms  growth %.1fx (linear: 6.3x)\n", Kind, Step,
                  Small->second * 1e3, Large->second * 1e3, Large->second / Small->second);
    }
  return 0;
}
