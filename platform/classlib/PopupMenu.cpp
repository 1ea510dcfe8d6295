/*
 * Gives TPopupMenu its run-time class information, obtained through ClassInfoOf.
 */
#include "PopupMenu.h"

#include "ClassBuilder.h"

const TClassInfo& TPopupMenu::StaticClassInfo() { return ClassInfoOf<TPopupMenu>("TPopupMenu"); }
