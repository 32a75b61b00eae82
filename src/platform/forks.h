#pragma once
// Threads a process started do not exist in a child it forks: whatever keeps threads asks this
// count before it hands them work or waits for them.

namespace vorel {

// fork() calls that led to this process since the count was first asked for; it is asked for
// before a thread is started, so a change means the threads are the parent's.
unsigned forkCount();

}  // namespace vorel
