// The unstable in-place sort of lists and grid rows: a quicksort over raw
// elements that stays inside its range whatever the comparison answers.
// The container comparison is not a strict order (a precision window, NaN,
// kinds that cannot be ordered), so no step may rely on a sentinel; a
// partition that makes no progress, or recursion deeper than twice the
// logarithm, finishes the range with a heap sort, which only uses indices.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>

template <class T, class Less>
void DsSort_Range(T* a, int64_t lo, int64_t hi, Less& less, int depth)
{
    while (hi - lo > 16) {
        if (depth-- <= 0) break;
        const int64_t mid = lo + (hi - lo) / 2;
        if (less(a[mid], a[lo])) std::swap(a[mid], a[lo]);
        if (less(a[hi], a[mid])) std::swap(a[hi], a[mid]);
        if (less(a[mid], a[lo])) std::swap(a[mid], a[lo]);
        const T pivot = a[mid];
        int64_t i = lo;
        int64_t j = hi;
        while (i <= j) {
            while (i <= hi && less(a[i], pivot)) ++i;
            while (j >= lo && less(pivot, a[j])) --j;
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        }
        if (j >= hi || i <= lo) {
            depth = 0;
            break;
        }
        if (j - lo < hi - i) {
            DsSort_Range(a, lo, j, less, depth);
            lo = i;
        } else {
            DsSort_Range(a, i, hi, less, depth);
            hi = j;
        }
    }
    if (hi <= lo) return;
    if (depth <= 0 && hi - lo > 16) {
        std::make_heap(a + lo, a + hi + 1, less);
        std::sort_heap(a + lo, a + hi + 1, less);
        return;
    }
    for (int64_t k = lo + 1; k <= hi; ++k) {
        const T v = a[k];
        int64_t m = k;
        while (m > lo && less(v, a[m - 1])) {
            a[m] = a[m - 1];
            --m;
        }
        a[m] = v;
    }
}

template <class T, class Less>
void DsSort(T* a, int64_t count, Less less)
{
    int depth = 2;
    for (int64_t n = count; n > 1; n >>= 1) depth += 2;
    if (count > 1) DsSort_Range(a, 0, count - 1, less, depth);
}
