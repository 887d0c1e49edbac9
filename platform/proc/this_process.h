#pragma once
// What this process is: its id and the processors it may run on. Neither
// can fail.

namespace portivo {

// This process's id.
long ProcessId();

// The processors this process may run on, as nproc counts them.
int ProcessorCount();

}  // namespace portivo
