#pragma once
// The page behind the plug-in: a browser composites the element's picture over its page,
// so a transparent pixel shows the page. The host does the same for its screenshots and
// its window. Pure functions, any thread.
#include <cstdint>
#include <string>
#include <vector>

struct PageColor {
    bool none = false;  // no page: the plug-in's pixels as they are, alpha included
    uint8_t r = 0x30, g = 0x30, b = 0x30;
};

// "RRGGBB" or "#RRGGBB" (hexadecimal digits), or "none". False for anything else.
bool ParsePageColor(const std::string& text, PageColor* color);

// Every pixel of an RGBA picture drawn over the page with straight alpha: colour * a +
// page * (1 - a), rounded, alpha 255. Nothing changes with a page of none.
void CompositeOverPage(const PageColor& page, std::vector<uint8_t>* rgba);
