/*
 * Roots the class hierarchy: assignment passes from target to source and ends in an error unless
 * an override steps in, and a token made on first request tells its holders when the object goes.
 */
#include "Persistent.h"

#include "ClassBuilder.h"
#include "Errors.h"

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo* info = [] {
    auto* i = new TClassInfo("TPersistent", nullptr, nullptr, false);
    i->Seal();
    return i;
  }();
  return *info;
}

TPersistent::~TPersistent() {
  if (FAlive) {
    FAlive->Alive = false;
    FAlive->Exists = false;
  }
}

const std::shared_ptr<TAliveToken>& TPersistent::AliveToken() {
  if (!FAlive) {
    FAlive = std::make_shared<TAliveToken>();
    // A token first requested after MarkGoing starts out not alive.
    FAlive->Alive = !FGoing;
  }
  return FAlive;
}

void TPersistent::MarkGoing() {
  FGoing = true;
  if (FAlive) FAlive->Alive = false;
}

void TPersistent::Assign(const TPersistent* Source) {
  if (Source)
    Source->AssignTo(this);
  else
    AssignError(nullptr);
}

// Raised on Dest, so the message names this object as source and Dest as target.
void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  throw EConvertError(
      FormatMessage("Cannot assign a %s to a %s.", {Source ? Source->ClassName() : "nil", ClassName()}));
}

void TPersistent::DefineProperties(TFiler&) {}
