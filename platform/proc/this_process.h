#pragma once
// What this process is: its id and the processors it may run on. Neither
// can fail.

namespace portivo {

// This process's id.
long ProcessId();

// The processors this process may run on, as nproc counts them.
int ProcessorCount();

// Backs this process's densely used private memory with huge pages where
// the kernel can (Linux 6.1 on, huge pages not turned off): a fork then
// copies one page-table entry for each 2 MiB of it rather than 512, and a
// run forks once for every archive. Memory mostly untouched stays as it is,
// so the process grows by at most a few pages in each 2 MiB. Quietly does
// nothing where the kernel cannot.
void PackMemoryForForks();

}  // namespace portivo
