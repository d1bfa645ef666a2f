#pragma once
// A hook on this test program's operator new: while an AllocationFailures is alive, the
// allocations of its thread are counted and a chosen one (or every one from it on) fails with
// std::bad_alloc, as running out of memory would there.

#include <cstddef>

namespace files_test {

class AllocationFailures {
public:
    enum class Mode {
        OnlyThat,       // the chosen allocation fails, the later ones succeed
        ThatAndLater,   // memory stays short: every allocation from the chosen one on fails
    };
    // Counts the allocations from now on; the failAt-th of them (from 1) fails, none for 0.
    explicit AllocationFailures(std::size_t failAt = 0, Mode mode = Mode::OnlyThat);
    ~AllocationFailures();
    AllocationFailures(const AllocationFailures&) = delete;
    AllocationFailures& operator=(const AllocationFailures&) = delete;

    std::size_t Count() const;   // the allocations asked for so far, the failed ones included
    std::size_t Failed() const;  // how many of them failed
};

}  // namespace files_test
