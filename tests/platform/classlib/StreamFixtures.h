/*
 * Declares components whose state can be written to a stream, read back and compared. A node owns
 * its point, lines and stops, but only refers to its buddy, parent and kids. Loading leaves traces
 * that tests can inspect: the parent links, the LoadLog entries and the senders a window records.
 */
#pragma once
// A small tree of components with every kind of published property, named properties and a collection.
#include <memory>
#include <string>
#include <vector>

#include "ClassLibFixtures.h"

// Collection item with two plain values; Assign copies both from another stop.
class TTestStop : public TCollectionItem {
  DECLARE_CLASS(TTestStop, TCollectionItem)
  static void DescribeClass(TClassBuilder<TTestStop>& c);

 public:
  float Offset() const { return FOffset; }
  void SetOffset(float V) { FOffset = V; }
  std::string Color() const { return FColor; }
  void SetColor(const std::string& V) { FColor = V; }
  void Assign(const TPersistent* Source) override;

 private:
  float FOffset = 0;
  std::string FColor;
};

// Hands the item class to the base, so the collection knows that its items are TTestStop.
class TTestStops : public TCollection {
 public:
  TTestStops() : TCollection(TTestStop::StaticClassInfo()) {}
};

class TTestNode : public TComponent {
  DECLARE_CLASS(TTestNode, TComponent)
  static void DescribeClass(TClassBuilder<TTestNode>& c);

 public:
  explicit TTestNode(TComponent* AOwner) : TComponent(AOwner) {}

  TTestPoint* Position() const { return FPosition.get(); }
  // Copies the contents into the node's own point. The object stays the same, so a pointer from
  // Position() remains valid and V stays with the caller.
  void SetPosition(const TTestPoint* V) { FPosition->Assign(V); }
  TTestKind Kind() const { return FKind; }
  void SetKind(TTestKind V) { FKind = V; }
  TSet<TTestCorner> Corners() const { return FCorners; }
  void SetCorners(TSet<TTestCorner> V) { FCorners = V; }
  std::u16string Text() const { return FText; }
  void SetText(const std::u16string& V) { FText = V; }
  std::string Hint() const { return FHint; }
  void SetHint(const std::string& V) { FHint = V; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool V) { FEnabled = V; }
  double Opacity() const { return FOpacity; }
  void SetOpacity(double V) { FOpacity = V; }
  int32_t Count() const { return FCount; }
  void SetCount(int32_t V) { FCount = V; }
  TTestNode* Buddy() const { return FBuddy; }
  // Stores the pointer itself, unlike the setters of Position, Lines and Stops, which copy.
  void SetBuddy(TTestNode* V) { FBuddy = V; }
  TStringList* Lines() const { return FLines.get(); }
  void SetLines(const TStringList* V) { FLines->Assign(V); }
  TTestStops* Stops() const { return FStops.get(); }
  void SetStops(const TTestStops* V) { FStops->Assign(V); }
  TNotifyEvent OnClick;

  // Named properties: one text ("Point"), one binary ("Blob").
  std::string PointText;
  std::vector<uint8_t> Blob;
  void DefineProperties(TFiler& Filer) override;

  // Not owned: nodes enter through SetParentComponent and leave in their own Teardown.
  std::vector<TTestNode*> Kids;
  // Shared by all nodes and owned by whoever sets it, so it must be reset to null before the list
  // goes away.
  static inline std::vector<std::string>* LoadLog = nullptr;  // every Loaded, in order
  void GetChildren(const std::function<void(TComponent*)>& Proc, TComponent* Root) override;
  void SetParentComponent(TComponent* Value) override;
  // True even for a node whose FParentNode is null.
  bool HasParent() const override { return true; }
  void Loaded() override;

 protected:
  void Teardown() override;

 private:
  TTestNode* FParentNode = nullptr;
  // Made together with the node, as are FLines and FStops, because the getters and setters use
  // them without a null check.
  std::unique_ptr<TTestPoint> FPosition = std::make_unique<TTestPoint>();
  TTestKind FKind = tkCircle;
  TSet<TTestCorner> FCorners;
  std::u16string FText;
  std::string FHint;
  bool FEnabled = true;
  double FOpacity = 1;
  int32_t FCount = 0;
  TTestNode* FBuddy = nullptr;
  std::unique_ptr<TStringList> FLines = std::make_unique<TStringList>();
  std::unique_ptr<TTestStops> FStops = std::make_unique<TTestStops>();
};

// Node that also publishes a method, NodeClick, so an event can be tied to it by name.
class TTestWindow : public TTestNode {
  DECLARE_CLASS(TTestWindow, TTestNode)
  static void DescribeClass(TClassBuilder<TTestWindow>& c);

 public:
  using TTestNode::TTestNode;
  // Keeps the senders in call order, repeats included, without owning them.
  void NodeClick(TPersistent* Sender) { Clicked.push_back(Sender); }
  std::vector<TPersistent*> Clicked;
};

// Call before looking these classes up by name in the registry.
void RegisterStreamFixtureClasses();
