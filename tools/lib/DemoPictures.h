// The demo's pictures, drawn from a description file (demo/pictures.txt) at build time.
//
//   picture ARCHIVE NAME WIDTH HEIGHT     starts a picture; NAME ending in .kg is written as KG,
//                                         in .cur as a cursor, in .hmp as a hit map (each
//                                         pixel's red value is its region number), any other as
//                                         a 24-bit BMP; the ARCHIVE "-" writes a loose file
//                                         beside the archives
//   fill X Y W H COLOUR                   COLOUR is #RRGGBB or #AARRGGBB
//   vgrad X Y W H FROM TO                 vertical gradient (hgrad: horizontal)
//   frame X Y W H THICKNESS COLOUR
//   disc CX CY RADIUS COLOUR
//   text X Y SIZE COLOUR "TEXT"           top-left corner at X, Y
//   ctext X Y W SIZE COLOUR "TEXT"        centred in the W pixels from X
//   button X Y W H FROM TO EDGE SIZE TEXTCOLOUR "TEXT"
//                                         a gradient plate with an edge and centred text
//   pixels X Y COLOUR ROW...              a small bitmap, one word per row from Y down: '#'
//                                         paints the pixel, any other character leaves it
//   repeat N DX DY COMMAND...             the command N times, moved by i × DX, i × DY; in its
//                                         text {i} stands for i, {n} for i + 1 and {a|b|c}
//                                         for the i-th of the words between the bars
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

struct DemoPicture {
    std::string archive;
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;  // the encoded file
    std::vector<uint8_t> rgba;   // the pixels drawn, red, green, blue, alpha row by row
};

bool MakeDemoPictures(std::string_view description, std::vector<DemoPicture>& pictures,
                      std::string& error);

// The text of a command repeated for the i-th time, as drawn: {i}, {n} and {a|b|c} replaced.
std::string ExpandDemoText(std::string text, int i);

}  // namespace tools
