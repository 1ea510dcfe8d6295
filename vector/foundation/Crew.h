#pragma once
// The threads kept for the pixel passes over large pictures: the blur's, the effects' and the bitmaps' own.
#include <cstdint>
#include <functional>

// Pictures of fewer pixels than this are worked on the calling thread alone: waking others costs more than they save.
inline constexpr int64_t BandedPixels = int64_t(1) << 20;

// Runs Work on the calling thread and on up to Helpers kept threads at once, returning when every one that joined
// has finished. Work must end when nothing is left, so that a helper waking late finds nothing to do. One caller at
// a time has the kept threads: another one meanwhile, or a call from inside Work, runs Work on its own thread alone.
// Should Work throw on any thread, the first exception is thrown again on the caller once every thread is done.
void RunOnCrew(unsigned Helpers, const std::function<void()>& Work);

// Calls Work(First, Last) for bands of rows First .. Last - 1 that together cover 0 .. Rows - 1 once. From
// BandedPixels pixels (Rows x RowPixels) on, the bands run at once on the kept threads, as many as the CPUs usable;
// below, one call takes every row. The bands are cut by the number of CPUs: each must write only what its own rows
// decide, so that the result is the same however the rows are shared out. While another caller has the kept threads
// (see RunOnCrew), this one works through its bands alone. Should Work throw, bands not yet begun are skipped and
// the exception reaches the caller once the bands under way have finished.
void ForEachBand(int32_t Rows, int64_t RowPixels, const std::function<void(int32_t First, int32_t Last)>& Work);
