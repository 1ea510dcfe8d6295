/*
 * Turns a dotted path into an instance and a property record, then reads or writes through that
 * record's getter or setter. FindPropertyPath does the walk and answers an empty target on
 * failure, which Resolve turns into an exception for GetPropValue and SetPropValue.
 * GetBooleanProperty looks up a single name on the object itself and answers false for an unknown
 * one.
 */
#include "Properties.h"

#include "Errors.h"

TPropTarget FindPropertyPath(TPersistent& Obj, std::string_view Path) {
  TPersistent* cur = &Obj;
  while (cur) {
    size_t dot = Path.find('.');
    std::string_view seg = Path.substr(0, dot);
    const TPropInfo* p = cur->ClassInfo().FindProperty(seg);
    if (!p) return {};
    if (dot == std::string_view::npos) return {cur, p};
    if (p->Kind != TPropKind::Object) return {};
    // A nil object ends the loop, so a path that leads through an unset property counts as
    // unknown.
    cur = p->Getter(*cur).AsObject();
    Path.remove_prefix(dot + 1);
  }
  return {};
}

static TPropTarget Resolve(TPersistent& Obj, std::string_view Path) {
  TPropTarget t = FindPropertyPath(Obj, Path);
  if (!t) throw EPropertyError("Unknown property: \"" + std::string(Path) + "\"");
  return t;
}

TVariant GetPropValue(TPersistent& Obj, std::string_view Path) {
  TPropTarget t = Resolve(Obj, Path);
  if (t.Prop->Kind == TPropKind::Method) throw EPropertyError("Property \"" + std::string(Path) + "\" is an event");
  return t.Prop->Getter(*t.Instance);
}

void SetPropValue(TPersistent& Obj, std::string_view Path, const TVariant& Value) {
  TPropTarget t = Resolve(Obj, Path);
  if (t.Prop->Kind == TPropKind::Method || !t.Prop->Setter)
    throw EPropertyError("Property \"" + std::string(Path) + "\" is read-only");
  t.Prop->Setter(*t.Instance, Value);
}

bool GetBooleanProperty(const TPersistent& Obj, std::string_view Name, bool& Value) {
  const TPropInfo* p = Obj.ClassInfo().FindProperty(Name);
  if (!p || p->Kind != TPropKind::Boolean) return false;
  Value = p->Getter(Obj).AsBoolean();
  return true;
}
