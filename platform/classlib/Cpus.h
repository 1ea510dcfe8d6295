#pragma once

// The CPUs the calling thread may run on (its affinity mask, as taskset or a container narrows it), at least 1.
// Worker pools size themselves by it: hardware_concurrency counts every CPU of the machine, and threads beyond the
// ones allowed only queue for them.
int UsableCpuCount();
