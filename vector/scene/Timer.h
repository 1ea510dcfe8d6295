#pragma once
// The class library's timer as layouts hold it: OnTimer every Interval milliseconds while Enabled. Enabling a
// running timer leaves it running as it was (the period does not start again).
#include "foundation/Timer.h"

class TTimer : public TvxTimer {
  DECLARE_CLASS(TTimer, TvxTimer)
  static void DescribeClass(TClassBuilder<TTimer>& c);

 public:
  using TvxTimer::TvxTimer;
};
