/*
 * Parses the page colour and blends RGBA pictures over it. The two functions share only the
 * PageColor value; its none flag turns the blending off.
 */
#include "PageColor.h"

#include <cctype>

bool ParsePageColor(const std::string& text, PageColor* color)
{
    if (text == "none") {
        *color = PageColor{};
        color->none = true;
        return true;
    }
    // The optional "#" is dropped before the length check, so "#1f0000" and "1f0000" both give red
    // 1 * 16 + 15 = 31. On failure *color is left untouched.
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6) {
        return false;
    }
    uint8_t parts[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(hex[static_cast<size_t>(2 * i + k)])));
            if (c >= '0' && c <= '9') {
                value = value * 16 + (c - '0');
            } else if (c >= 'a' && c <= 'f') {
                value = value * 16 + (c - 'a' + 10);
            } else {
                return false;
            }
        }
        parts[i] = static_cast<uint8_t>(value);
    }
    *color = PageColor{false, parts[0], parts[1], parts[2]};
    return true;
}

void CompositeOverPage(const PageColor& page, std::vector<uint8_t>* rgba)
{
    if (page.none) {
        return;
    }
    const int background[3] = {page.r, page.g, page.b};
    for (size_t i = 0; i + 3 < rgba->size(); i += 4) {
        uint8_t* p = &(*rgba)[i];
        const int a = p[3];
        for (int c = 0; c < 3; ++c) {
            // Adding 127 rounds to nearest: colour 255 at alpha 128 over 48 is (32640 + 6096 +
            // 127) / 255 = 152, where plain division gives 151.
            p[c] = static_cast<uint8_t>((p[c] * a + background[c] * (255 - a) + 127) / 255);
        }
        p[3] = 255;
    }
}
