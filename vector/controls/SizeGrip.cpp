/*
 * Supplies the class information that names the two size grip classes.
 */
#include "controls/SizeGrip.h"

const TClassInfo& TvxSizeGrip::StaticClassInfo() { return ClassInfoOf<TvxSizeGrip>("TvxSizeGrip"); }
const TClassInfo& TvxHudSizeGrip::StaticClassInfo() { return ClassInfoOf<TvxHudSizeGrip>("TvxHudSizeGrip"); }
