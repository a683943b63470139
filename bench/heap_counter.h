// Counts the bytes the program holds on the heap, and their peak, through
// replaced global operators new and delete.
#ifndef QVN_BENCH_HEAP_COUNTER_H_
#define QVN_BENCH_HEAP_COUNTER_H_

#include <cstddef>

namespace qvn {

size_t HeapInUse();
size_t HeapPeak();
// Starts a new peak from what is in use now.
void ResetHeapPeak();

}  // namespace qvn

#endif  // QVN_BENCH_HEAP_COUNTER_H_
