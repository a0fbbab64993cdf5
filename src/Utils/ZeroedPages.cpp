#include "Utils/ZeroedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <limits>
#include <utility>

ZeroedPages::ZeroedPages(size_t size)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    if (size == 0 || size > std::numeric_limits<size_t>::max() - 3 * page) {
        return;
    }
    const size_t areaPages = (size + page - 1) / page;
    const size_t length = (areaPages + 2) * page;
    // Reserved inaccessible as a whole; only the area's own pages are opened. The area
    // ends where the trailing guard page begins (or up to 15 bytes before it, to keep
    // the start aligned as malloc's is), so a size that is not a whole number of pages
    // leaves its slack before the area, not after it.
    void* mapping = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        return;
    }
    uint8_t* firstAreaPage = static_cast<uint8_t*>(mapping) + page;
    if (mprotect(firstAreaPage, areaPages * page, PROT_READ | PROT_WRITE) != 0) {
        munmap(mapping, length);
        return;
    }
    mapping_ = mapping;
    mappingSize_ = length;
    constexpr size_t kAlignment = 16;
    const size_t alignedSize = (size + kAlignment - 1) / kAlignment * kAlignment;
    data_ = firstAreaPage + (areaPages * page - alignedSize);
    size_ = size;
}

ZeroedPages::~ZeroedPages() { Release(); }

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0))
{
}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept
{
    if (this != &other) {
        Release();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ZeroedPages::Release()
{
    if (mapping_) {
        munmap(mapping_, mappingSize_);
    }
    mapping_ = nullptr;
    mappingSize_ = 0;
    data_ = nullptr;
    size_ = 0;
}
