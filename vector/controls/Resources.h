#pragma once
// Style containers: one style tree, kept as component text or streamed with its owner's layout, and the hosts
// that take their styles from it; and the built-in style the program carries as the resource "defaultvxstyle".
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "classlib/classlib.h"
#include "model/Object.h"

class TvxResources : public TComponent {
  DECLARE_CLASS(TvxResources, TComponent)
  static void DescribeClass(TClassBuilder<TvxResources>& c);

 public:
  explicit TvxResources(TComponent* AOwner);

  // The style tree as component text; any change rebuilds Root and re-styles the hosts.
  TStringList& Resource() const { return *FResource; }
  void SetResource(const TStringList& Value) { FResource->Assign(&Value); }
  TvxObject* Root() const { return FRoot; }
  // Takes the tree from the program's embedded resource AName, read as the built-in style is (which is read first
  // if it is not yet), and re-styles the hosts; false, the tree unchanged, when the program has no such resource.
  bool ReadProgramResource(std::string_view AName);

  // A host is listed once, and leaves the list when it is freed.
  void AddScene(IvxScene* AScene);
  void RemoveScene(IvxScene* AScene);
  int SceneCount() const { return static_cast<int>(FScenes.size()); }
  void UpdateScenes();

  void DefineProperties(TFiler& Filer) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 protected:
  ~TvxResources() override;
  void Teardown() override;

 private:
  struct THost {
    IvxScene* Scene;
    TComponent* Component;  // the host's component, whose freeing takes the host off the list
  };
  void ReadResources(TStream& AStream);
  void WriteResources(TStream& AStream);
  void ResourceChanged(TPersistent* Sender);
  // Takes ARoot as the tree, visible at run time, and re-styles the hosts.
  void TakeRoot(TvxObject* ARoot);
  void FreeRoot();

  std::unique_ptr<TStringList> FResource;
  TvxObject* FRoot = nullptr;
  std::vector<THost> FScenes;
};

// The program's embedded resources by name: the bytes of the binary component stream, or none.
using TProgramResourceProc = std::function<std::optional<std::span<const uint8_t>>(std::string_view)>;
// The embedded resources of the program are searched unless another finder is installed; nil restores them.
void SetProgramResourceProc(TProgramResourceProc Proc);

// The built-in style's root; nil until LoadDefaultStyle found and read it.
TvxObject* DefaultStyle();
// Reads the built-in style unless it is there already; a missing resource is looked for again next time, one that
// cannot be read is not.
void LoadDefaultStyle();
// Frees the built-in style at shutdown; the next lookup reads it anew.
void FreeDefaultStyle();
