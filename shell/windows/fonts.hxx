// Internal side of the fonts: the font description text, font creation, and what
// tests need to start from a known state.
#pragma once

#include <windows.h>

namespace shell {

// "face,height,charset,weight,italic"; missing or empty fields take these defaults.
struct FontSpecification {
    char face[LF_FACESIZE] = "";  // cut to 31 characters
    int height = -11;
    int charset = 1;
    int weight = 400;
    bool italic = false;
};

FontSpecification font_specification_parse(const char* text);
// The font the description names, with its height x scale / 1000 (scale: factor x 1000); null on failure.
HFONT font_create(const FontSpecification& specification, int scale);

// GetDpiScaling as a scale: truncate(factor x 1000).
int dpi_scale();

}  // namespace shell
