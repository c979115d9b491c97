#pragma once

#include <cstddef>

// A large file's records, their evaluation and the chart's points are tens
// of megabytes of fresh memory, and faulting that in one small page at a
// time costs more than reading and evaluating the records (on virtual
// machines many times more). Where the system hands out huge pages on
// request (transparent huge pages in "madvise" mode, the common default),
// these blocks ask for them before they are first written. Elsewhere
// nothing changes.

// Advises the whole huge pages inside one block.
void AdviseHugePages(const void* begin, std::size_t bytes);

// Before building large data: blocks of up to 32 MB come from the heap
// (once; freed blocks are kept for the next file instead of being given
// back and faulted in again), and the heap's untouched room asks for huge
// pages.
void PrepareHeapForLargeData();

// Reserves room for n elements and advises the new block as above. Call it
// on an empty vector, before any element is written.
template <class Vector>
void ReserveLarge(Vector& v, std::size_t n)
{
    v.reserve(n);
    AdviseHugePages(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}
