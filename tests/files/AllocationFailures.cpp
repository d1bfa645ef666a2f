#include "AllocationFailures.h"

#include <cstdlib>
#include <new>

namespace files_test {
namespace {

// Per thread, so that only the code under test counts; plain values that need no
// allocation of their own.
thread_local bool t_armed = false;
thread_local std::size_t t_count = 0;
thread_local std::size_t t_failAt = 0;
thread_local bool t_failLater = false;
thread_local std::size_t t_failed = 0;

bool NextAllocationFails() {
    if (!t_armed) return false;
    ++t_count;
    const bool fails = t_failAt != 0 && (t_count == t_failAt || (t_failLater && t_count > t_failAt));
    if (fails) ++t_failed;
    return fails;
}

}  // namespace

AllocationFailures::AllocationFailures(std::size_t failAt, Mode mode) {
    t_count = 0;
    t_failed = 0;
    t_failAt = failAt;
    t_failLater = mode == Mode::ThatAndLater;
    t_armed = true;
}

AllocationFailures::~AllocationFailures() { t_armed = false; }

std::size_t AllocationFailures::Count() const { return t_count; }
std::size_t AllocationFailures::Failed() const { return t_failed; }

}  // namespace files_test

// The replaceable forms that the editor's code reaches (the nothrow and array forms included);
// the over-aligned ones are left to the library, as nothing here uses them.
void* operator new(std::size_t size) {
    if (files_test::NextAllocationFails()) throw std::bad_alloc();
    if (size == 0) size = 1;
    for (;;) {
        if (void* block = std::malloc(size)) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return ::operator new(size, std::nothrow); }

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
