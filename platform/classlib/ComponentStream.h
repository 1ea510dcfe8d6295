#pragma once
// Components to and from component streams: the object layer over the neutral stream tree. Writing follows each
// class's published properties (declaration order, stored and default rules), its named properties and its
// GetChildren; reading creates nested components by registered class name, attaches them with
// SetParentComponent before their properties are read, resolves component references after the whole stream,
// and runs Loaded once per component in read order.
#include <exception>
#include <functional>
#include <string>

#include "Component.h"
#include "Stream.h"
#include "StreamTree.h"

struct TReadHooks {
  // May change the name a nested component is given (the root keeps the stream's).
  std::function<void(TComponent* Component, std::string& Name)> OnSetName;
  // Decides whether a property or component error is skipped (Handled = true) or ends the read.
  std::function<void(const std::exception& Error, bool& Handled)> OnError;
  // Owner of the nested components; the root when null.
  TComponent* Owner = nullptr;
};

plat::classlib::StreamNode ComponentToTree(TComponent& Root);
void TreeToComponent(const plat::classlib::StreamNode& Tree, TComponent& Root, const TReadHooks& Hooks = {});

// The binary form ("TPF0"), written at and read from the stream's position. A read leaves the position just
// after the stream's end. A tree nested deeper than readers take raises EWriteError and writes nothing.
void WriteComponentBinary(TStream& Stream, TComponent& Root);
void ReadComponentBinary(TStream& Stream, TComponent& Root, const TReadHooks& Hooks = {});
// The signature and the root's class name, read from the stream's position. Raises EReadError.
std::string ReadRootClassName(TStream& Stream);

// Whole-stream conversions between the binary and the text form, from each stream's position.
void ObjectBinaryToText(TStream& Input, TStream& Output);
void ObjectTextToBinary(TStream& Input, TStream& Output);
