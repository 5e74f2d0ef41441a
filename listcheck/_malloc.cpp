// The checker's global allocation functions: zero-filled blocks from the C
// heap, and a null pointer instead of an exception when the heap is out.
// The checker allocates with new (std::nothrow) and checks every result.
#include <cstdlib>
#include <new>

namespace {

void* zeroed(std::size_t size) { return std::calloc(1, size != 0 ? size : 1); }

}  // namespace

void* operator new(std::size_t size) { return zeroed(size); }
void* operator new[](std::size_t size) { return zeroed(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return zeroed(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return zeroed(size); }

// free ignores a null pointer.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
