#pragma once
// What this process is: its id and the processors it may run on. Neither
// can fail.

namespace portivo {

// This process's id.
long ProcessId();

// The processors this process may run on, as nproc counts them.
int ProcessorCount();

// Backs each 2 MiB of this process's private memory whose every page is in
// use with one huge page, where the kernel can (Linux 6.1 on, huge pages
// not turned off): a fork then copies one page-table entry for it rather
// than 512, and a run forks once for every archive. The process does not
// grow by a page. Quietly does nothing where the kernel cannot.
void PackMemoryForForks();

}  // namespace portivo
