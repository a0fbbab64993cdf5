#pragma once
// A zero-filled memory area of its own pages, for the large buffers that hold a
// connection's media (MediaBuffer).
//
// Why not calloc: calloc leaves the pages of a large block untouched only when the
// allocator knows them to be fresh from the kernel. The thread checker's allocator does
// not: it clears every byte of every block and walks its metadata over the whole block
// again at free, so each connection made wrote 40 MB that it may never use. A mapping
// of its own costs a page only once the page is written, whatever the allocator.
//
// Each end of the area touches an inaccessible guard page, so a read or write past
// either end faults at once, in every build (past the end: when the size is a multiple
// of 16; otherwise up to 15 bytes after it stay in the area's last page). data() is
// aligned to 16 bytes.
//
// Threading: none; the owner decides who touches the bytes.
// Failures: an area that could not be mapped (or one of size 0) has a null data() and
// size 0.
#include <cstddef>
#include <cstdint>

class ZeroedPages {
public:
    ZeroedPages() = default;
    explicit ZeroedPages(size_t size);
    ~ZeroedPages();
    ZeroedPages(ZeroedPages&& other) noexcept;
    ZeroedPages& operator=(ZeroedPages&& other) noexcept;
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    uint8_t* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void Release();

    void* mapping_ = nullptr;  // the whole mapping, guard pages included
    size_t mappingSize_ = 0;
    uint8_t* data_ = nullptr;  // the area itself; it ends where the last guard page starts
    size_t size_ = 0;
};
