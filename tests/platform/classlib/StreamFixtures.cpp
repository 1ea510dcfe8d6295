/*
 * Describes the fixture classes to the streaming code and keeps the links between nodes.
 * SetParentComponent adds a node to its parent's Kids, GetChildren hands the kids out in that
 * order, and Teardown cuts the links again. Registration makes the classes available for lookup by
 * name.
 */
#include "StreamFixtures.h"

#include <algorithm>

const TClassInfo& TTestStop::StaticClassInfo() { return ClassInfoOf<TTestStop>("TTestStop"); }

void TTestStop::DescribeClass(TClassBuilder<TTestStop>& c) {
  c.Property("Color", &TTestStop::Color, &TTestStop::SetColor);
  c.Property("Offset", &TTestStop::Offset, &TTestStop::SetOffset);
}

void TTestStop::Assign(const TPersistent* Source) {
  // A source of another class, or null, fails the cast and is left to the inherited Assign.
  if (auto* s = dynamic_cast<const TTestStop*>(Source)) {
    FOffset = s->FOffset;
    FColor = s->FColor;
    return;
  }
  TCollectionItem::Assign(Source);
}

const TClassInfo& TTestNode::StaticClassInfo() { return ClassInfoOf<TTestNode>("TTestNode"); }

void TTestNode::DescribeClass(TClassBuilder<TTestNode>& c) {
  c.Property("Position", &TTestNode::Position, &TTestNode::SetPosition);
  // The defaults given here match the initial values of the fields, so an untouched node counts as
  // being at its defaults.
  c.Property("Kind", &TTestNode::Kind, &TTestNode::SetKind).Default(tkCircle);
  c.Property("Corners", &TTestNode::Corners, &TTestNode::SetCorners).Default(TSet<TTestCorner>{});
  c.Property("Text", &TTestNode::Text, &TTestNode::SetText);
  c.Property("Hint", &TTestNode::Hint, &TTestNode::SetHint);
  c.Property("Enabled", &TTestNode::Enabled, &TTestNode::SetEnabled).Default(true);
  c.Property("Opacity", &TTestNode::Opacity, &TTestNode::SetOpacity).Default(1.0);
  c.Property("Count", &TTestNode::Count, &TTestNode::SetCount).Default(0);
  c.Property("Buddy", &TTestNode::Buddy, &TTestNode::SetBuddy);
  c.Property("Lines", &TTestNode::Lines, &TTestNode::SetLines);
  c.Property("Stops", &TTestNode::Stops, &TTestNode::SetStops);
  c.Event("OnClick", &TTestNode::OnClick);
}

void TTestNode::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  // The last argument says whether there is anything to write, so an empty PointText is left out.
  Filer.DefineProperty(
      "Point", [this](TReader& R) { PointText = R.ReadString(); }, [this](TWriter& W) { W.WriteString(PointText); },
      !PointText.empty());
  // ReadRest takes everything left in the stream, so no length is stored with the bytes here.
  Filer.DefineBinaryProperty(
      "Blob", [this](TStream& S) { Blob = S.ReadRest(); }, [this](TStream& S) { S.WriteBytes(Blob); }, !Blob.empty());
}

void TTestNode::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  for (auto* k : Kids) Proc(k);
}

void TTestNode::SetParentComponent(TComponent* Value) {
  // Null or a parent of another class leaves the node unlinked.
  if (auto* p = dynamic_cast<TTestNode*>(Value)) {
    p->Kids.push_back(this);
    FParentNode = p;
  }
}

void TTestNode::Loaded() {
  inherited::Loaded();
  // The log is optional; names are added only while a test has set it.
  if (LoadLog) LoadLog->push_back(Name());
}

void TTestNode::Teardown() {
  // Links are cut in both directions, so neither the parent's Kids nor a kid's FParentNode keeps
  // pointing at this node. The kids themselves are not freed here.
  if (FParentNode) {
    auto& k = FParentNode->Kids;
    k.erase(std::remove(k.begin(), k.end(), this), k.end());
  }
  for (auto* k : Kids) k->FParentNode = nullptr;
  inherited::Teardown();
}

const TClassInfo& TTestWindow::StaticClassInfo() { return ClassInfoOf<TTestWindow>("TTestWindow"); }

void TTestWindow::DescribeClass(TClassBuilder<TTestWindow>& c) { c.Method("NodeClick", &TTestWindow::NodeClick); }

void RegisterStreamFixtureClasses() {
  RegisterClasses({&TTestNode::StaticClassInfo(), &TTestWindow::StaticClassInfo(), &TTestStop::StaticClassInfo()});
}
